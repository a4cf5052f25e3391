// Making the shared controls: a screen rebuild makes a whole screen's worth of
// them at once, on some screens at every keystroke, so this must stay far
// below one 60 Hz frame.

#include "widgets/custom_dropdown.h"
#include "widgets/feature_button.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/menu_item.h"
#include "widgets/model_card.h"
#include "widgets/or_divider.h"
#include "widgets/primary_button.h"
#include "widgets/secondary_button.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace korvo;

namespace {

void ensureApplication()
{
    // The argument count and vector are static because QApplication keeps references to them for
    // its whole life, so they must outlive this function.
    static int argc = 1;
    static char name[] = "bench_shared_controls";
    static char *argv[] = {name, nullptr};
    // Only the first call creates an application; later calls find QApplication::instance() and
    // return at once.
    if (!QApplication::instance()) {
        // Falls back to the offscreen platform only when QT_QPA_PLATFORM is unset or empty, so a
        // caller can still pick a real display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

void BM_BuildScreenOfControls(benchmark::State &state)
{
    ensureApplication();
    const QStringList makes{QStringLiteral("TOYOTA"), QStringLiteral("FORD"), QStringLiteral("HONDA")};
    // Each iteration builds and destroys a whole screen. `screen` is local, and every layout and
    // widget hangs off it, so all of them are deleted at the end of the iteration and that
    // teardown is timed as well.
    for (auto _ : state) {
        QWidget screen;
        auto *column = new QVBoxLayout(&screen);
        column->addWidget(buildKorvoAppbar(&screen, QStringLiteral("Search")));
        // This row has no parent widget of its own; it is owned by `column` once addLayout takes
        // it.
        auto *modes = new QHBoxLayout;
        modes->addWidget(new FeatureButton(QStringLiteral("VIN"), [] {}, true));
        modes->addWidget(new FeatureButton(QStringLiteral("License plate"), [] {}, false));
        column->addLayout(modes);
        column->addWidget(new CustomDropdown(makes, makes.first(), QStringLiteral("Make"), [](const QString &) {}));
        for (int i = 0; i < 4; ++i)
            column->addWidget(new ModelCard(QStringLiteral("CAMRY LE"), QStringLiteral("4"), QStringLiteral("5"), i == 0, [] {}));
        for (const char *icon : {"profile", "order", "help", "chat", "logout"})
            column->addWidget(new MenuItem(QString::fromLatin1(icon), QString::fromLatin1(icon), [] {}));
        column->addWidget(new OrDivider(QStringLiteral("or")));
        column->addWidget(new LineDivider);
        column->addWidget(new PrimaryButton([] {}, std::nullopt, std::nullopt, QStringLiteral("Search")));
        column->addWidget(new SecondaryButton([] {}, QStringLiteral("Sample report"), TextStyle{}));
        // Giving the screen a size and then calling activate() makes the layout compute its
        // geometry now, inside the timed loop, rather than on a later event.
        screen.resize(1200, 900);
        column->activate();
        // Keeps the size hint from being discarded, so the layout query cannot be optimised away.
        benchmark::DoNotOptimize(screen.sizeHint());
    }
}
BENCHMARK(BM_BuildScreenOfControls)->Unit(benchmark::kMicrosecond);

} // namespace
