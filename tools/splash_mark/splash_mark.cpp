// Writes the splash picture's mark file at build time: the part of the canvas
// that holds the mark, which the splash screen reads instead of the canvas.
//
//   korvo-splash-mark PICTURE MARK

#include "app/splash_picture.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvo-splash-mark PICTURE MARK\n");
        return 2;
    }
    QString why;
    if (!korvo::writeSplashMark(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), &why)) {
        std::fprintf(stderr, "korvo-splash-mark: %s\n", qPrintable(why));
        return 1;
    }
    return 0;
}
