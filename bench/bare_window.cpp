// The yardstick of the start-up bench: the least a Qt Widgets program does
// to put a window on the screen, a 1280x900 window with one label on the
// splash blue. bench_startup times its first frame beside the program's.

#include <QApplication>
#include <QLabel>
#include <QPalette>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Korvo"));
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setAlignment(Qt::AlignCenter);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x00, 0x71, 0xBC));
    palette.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(1280, 900);
    window.show();
    return app.exec();
}
