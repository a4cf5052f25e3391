// A rebuild of a screen-sized view: about 60 widgets made anew, a kept text
// field with the keyboard focus moved into the new content, the old content
// deleted; with and without painting the window afterwards. Screens rebuild on
// every keystroke, so this has to stay well inside a 16 ms frame.
//
//   ./bench/bench_view_rebuild --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "sardel/ui/view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QVBoxLayout>

namespace {

void ensureApplication()
{
    static QApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_view_rebuild";
        static char *argv[] = {name, nullptr};
        // Left for the process's end: Qt's own teardown after main is not safe.
        return new QApplication(argc, argv);
    }();
    (void)app;
}

class LookupView final : public sardel::View
{
public:
    LookupView() { field = keep(new QLineEdit); }
    QLineEdit *field;
    int widgets = 0;

protected:
    QWidget *build() override
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QLabel(QStringLiteral("Enter a VIN")));
        column->addWidget(field);
        auto *buttons = new QHBoxLayout;
        for (const char *text : {"Decode", "Scan", "Plate"})
            buttons->addWidget(new QPushButton(QString::fromLatin1(text)));
        column->addLayout(buttons);
        int made = 5;
        for (int row = 0; row < 18; ++row) {
            auto *line = new QWidget;
            auto *cells = new QHBoxLayout(line);
            cells->addWidget(new QLabel(QStringLiteral("Fact %1").arg(row)));
            cells->addWidget(new QLabel(QStringLiteral("Value %1").arg(row)), 1);
            column->addWidget(line);
            made += 3;
        }
        widgets = made;
        return content;
    }
};

void rebuildBench(benchmark::State &state, bool paint)
{
    ensureApplication();
    LookupView view;
    view.resize(1200, 800);
    view.show();
    view.activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!view.isActiveWindow() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!view.isActiveWindow()) {
        state.SkipWithError("the window did not become active");
        return;
    }
    view.field->setFocus();
    view.field->setText(QStringLiteral("1HGCM82633A0"));
    for (auto _ : state) {
        view.rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (paint)
            view.repaint();
    }
    if (QApplication::focusWidget() != view.field)
        state.SkipWithError("the field lost the focus");
    state.counters["widgets"] = view.widgets;
}

void BM_Rebuild(benchmark::State &state)
{
    rebuildBench(state, false);
}

void BM_RebuildAndPaint(benchmark::State &state)
{
    rebuildBench(state, true);
}

} // namespace

BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildAndPaint)->Unit(benchmark::kMillisecond);
