// Typing in the VIN field (KORVO_BENCH_OWN_MAIN): the app frame with the home
// page, shown on the offscreen platform, offline so nothing leaves the
// machine. Each key is posted to the field, then the loop runs until the
// field's paint event has run with the new text; in between, the shared VIN
// changes, which rebuilds the frame, the page's form and the field's row. A
// 17-character VIN is typed and cleared again key by key, over and over; the
// bench prints the median, the 90th percentile and the slowest key. The goal
// is one 60 Hz frame (16 ms).
//
//   bench_vin_typing [--cycles N | N]      (default 30 cycles of 34 keys)

#include "app/main_page.h"
#include "pages/home.h"
#include "pages/search/vin_form.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/app_fonts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString kVin = QStringLiteral("1HGCM82633A004352");
constexpr int kKeyTimeoutMs = 2000;

// Notes when the field has painted, and with which text.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QLineEdit *field)
        : m_field(field)
    {
        field->installEventFilter(this);
    }
    bool painted(const QString &text) const { return m_painted && m_text == text; }
    void reset() { m_painted = false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::Paint) {
            m_painted = true;
            m_text = m_field->text();
        }
        return false;
    }

private:
    QLineEdit *m_field;
    bool m_painted = false;
    QString m_text;
};

int parseCycles(const QStringList &args)
{
    int cycles = 30;
    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args[i] == QStringLiteral("--cycles") && i + 1 < args.size() ? args[++i] : args[i];
        bool ok = false;
        cycles = arg.toInt(&ok);
        if (!ok)
            return -1;
    }
    return cycles;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int cycles = parseCycles(application.arguments());
    if (cycles < 1) {
        std::fprintf(stderr, "usage: bench_vin_typing [--cycles N | N]\n");
        return 2;
    }

    const QString assets = QStringLiteral(KORVO_SOURCE_DIR "/assets");
    sardel::AppHost::initForTests(nullptr, nullptr, assets);
    korvo::loadAppFonts(assets + QStringLiteral("/fonts/montserrat"));
    auto &texts = sardel::Translations::instance();
    texts.setTables(korvo::LocalizationService::keys());
    texts.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    auto &providers = sardel::Providers::instance();
    providers.add<korvo::AppProvider>("AppProvider", [] { return std::make_unique<korvo::AppProvider>(); });
    providers.add<korvo::DBProvider>("DBProvider", [] { return std::make_unique<korvo::DBProvider>(); });
    // Offline: the page's refreshes send nothing.
    providers.lookup<korvo::AppProvider>().isOnline = false;

    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new korvo::MainPage(); });
    auto root = std::make_unique<sardel::AppRoot>(settings);
    root->resize(1280, 900);
    root->show();
    root->activateWindow();
    QElapsedTimer waited;
    waited.start();
    while (!root->isActiveWindow() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    auto *home = root->findChild<korvo::Home *>();
    QLineEdit *field = home && home->vinForm() ? home->vinForm()->field() : nullptr;
    if (!root->isActiveWindow() || !field) {
        std::fprintf(stderr, "bench_vin_typing: the home page did not come up\n");
        return 1;
    }
    field->setFocus();
    PaintWatch watch(field);

    std::vector<double> ms;
    ms.reserve(std::size_t(cycles) * 2 * kVin.size());
    QElapsedTimer clock;
    auto press = [&](int key, const QString &text, const QString &expected) {
        watch.reset();
        clock.start();
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        while (!watch.painted(expected)) {
            if (clock.elapsed() > kKeyTimeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        // What the key left for later (deleting the old contents) belongs to it too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int i = 0; i < kVin.size(); ++i) {
            const QString key = kVin.mid(i, 1);
            if (!press(key.at(0).unicode(), key.toLower(), kVin.left(i + 1))) {
                std::fprintf(stderr, "bench_vin_typing: the field did not show \"%s\"\n", qPrintable(kVin.left(i + 1)));
                return 1;
            }
        }
        for (int i = int(kVin.size()) - 1; i >= 0; --i) {
            if (!press(Qt::Key_Backspace, QString(), kVin.left(i))) {
                std::fprintf(stderr, "bench_vin_typing: the field did not show \"%s\"\n", qPrintable(kVin.left(i)));
                return 1;
            }
        }
    }
    if (QApplication::focusWidget() != field) {
        std::fprintf(stderr, "bench_vin_typing: the field lost the keyboard focus\n");
        return 1;
    }
    std::printf("keys %zu  median %.2f ms  p90 %.2f ms  max %.2f ms  (goal: under 16 ms)\n", ms.size(),
                percentile(ms, 0.5), percentile(ms, 0.9), *std::max_element(ms.begin(), ms.end()));
    root.reset();
    return 0;
}
