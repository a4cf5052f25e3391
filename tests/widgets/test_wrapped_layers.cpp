// What floats over the screens keeps its text whole: toasts, snackbars and
// dialogs are as high as their wrapped lines need, in every language, and a
// dialog stands above the busy cover and takes the clicks.

#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "services/toaster.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "widgets/icon_glyph.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/processing_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace korvo;

namespace {

// Converts UTF-8 literals, which both translation keys and the Arabic and Thai strings are passed
// as.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

struct Language
{
    const char *language;
    const char *country;
};

// Each pair is handed to Translations by speak(), covering Latin, Arabic and Thai scripts.
const Language kLanguages[] = {{"en", "US"}, {"fr", "FR"}, {"pt", "PT"}, {"de", "GE"}, {"ar", "AR"}, {"th", "TH"}};

// The label got the height its wrapped text needs at the width it really
// has, and it lies whole inside `box`.
void expectWhole(const QLabel *label, const QWidget *box)
{
    ASSERT_NE(label, nullptr);
    SCOPED_TRACE(label->text().toStdString());
    // Catches a label sized for one line while its text wraps to more at the width it actually
    // got.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's rectangle in the box's coordinates, so containment is tested against the box's
    // own rect starting at 0,0.
    const QRect placed(label->mapTo(box, QPoint(0, 0)), label->size());
    EXPECT_TRUE(box->rect().contains(placed)) << "placed at " << placed.y() << ".." << placed.bottom() << " in "
                                              << box->height();
}

// More than one line at any width these boxes get.
int lines(const QLabel *label)
{
    const QFontMetrics metrics(label->font());
    // The height of 1 << 20 (1048576) leaves wrapping limited by width alone; dividing by
    // lineSpacing gives the line count, rounded down by integer division.
    return metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20), Qt::TextWordWrap, label->text())
               .height()
           / metrics.lineSpacing();
}

// The layers on their own, without the shared state.
class Layers : public korvo::test::AppFixture
{
protected:
    // sharedState false builds the fixture without the shared state, leaving only the layers.
    Layers() : AppFixture(Ground{.sharedState = false}) {}

    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(showRoot(homeOnly(), QSize(1200, 650)));
    }

    static void speak(const Language &language)
    {
        // The locale is set first so that direction() already reflects the new language when the
        // application direction is taken from it.
        sardel::Translations::instance().setLocale({q(language.language), q(language.country)});
        QApplication::setLayoutDirection(sardel::Translations::instance().direction());
    }
    static void settle()
    {
        // Waiting 1 ms lets pending timers and posted layout requests run, and processEvents then
        // delivers what they queued.
        QTest::qWait(1);
        QCoreApplication::processEvents();
    }
};

} // namespace

// For every language it shows three plain toasts plus an error toast with the third text, and
// checks that all four are whole, stacked and gone after 3000 ms.
TEST_F(Layers, ToastsTakeTheHeightOfTheirWrappedLines)
{
    for (const Language &language : kLanguages) {
        SCOPED_TRACE(language.language);
        speak(language);
        const QString texts[] = {
            sardel::tr(q("Tap back again to exit the app.")),
            sardel::tr(q("Generating report in background")) + q(" ") + sardel::tr(q("an_account_with")),
            sardel::tr(q("payment_outcome_unknown")),
        };
        for (const QString &text : texts)
            Toaster::showToast(text);
        Toaster::showToast(sardel::tr(q("payment_outcome_unknown")), q("error"));
        settle();
        const auto toasts = root->toasts()->findChildren<QLabel *>(q("toast"));
        // Exactly four are expected, which holds only if the previous language's toasts were all
        // gone after the clock advance.
        ASSERT_EQ(toasts.size(), 4);
        QRect above;
        for (const QLabel *toast : toasts) {
            expectWhole(toast, root->toasts());
            // Stacked, not overlapping.
            EXPECT_FALSE(toast->geometry().intersects(above));
            above = toast->geometry();
        }
        if (q(language.language) == q("en")) {
            EXPECT_GE(lines(toasts.back()), 2); // the long one wraps, the case that was cut
        }
        clock.advance(3000);
        settle();
        // An empty showing() list here is what keeps the count of four at the next language
        // correct.
        EXPECT_TRUE(root->toasts()->showing().isEmpty());
    }
}

TEST_F(Layers, SnackbarsTakeTheHeightOfTheirWrappedLinesAndCanShowProgress)
{
    sardel::SnackbarLayer *bars = root->snackbars();
    // The 420 width forces the title and message to wrap into more lines than at 1200.
    for (const bool narrow : {false, true}) {
        SCOPED_TRACE(narrow);
        root->resize(narrow ? 420 : 1200, 650);
        for (const Language &language : kLanguages) {
            SCOPED_TRACE(language.language);
            speak(language);
            sardel::SnackbarOptions options;
            options.title = sardel::tr(q("payment_outcome_unknown_title"));
            options.message = sardel::tr(q("payment_outcome_unknown"));
            options.icon = q("!");
            // With no duration the card is removed by clear() below, and an animation of 0 ms
            // leaves it at its final geometry after one settle.
            options.durationMs = std::nullopt;
            options.animationMs = 0;
            options.progress = true;
            bars->show(options);
            settle();
            auto *card = bars->findChild<QWidget *>(q("snackbar"));
            ASSERT_NE(card, nullptr);
            expectWhole(card->findChild<QLabel *>(q("snackbarTitle")), card);
            const auto *message = card->findChild<QLabel *>(q("snackbarMessage"));
            expectWhole(message, card);
            if (q(language.language) == q("en")) {
                EXPECT_GE(lines(message), 2);
            }
            EXPECT_TRUE(bars->rect().contains(card->geometry()));
            // Floating, 16 above the window's bottom edge.
            EXPECT_EQ(card->mapTo(root.get(), QPoint(0, card->height())).y(), root->height() - 16);
            auto *progress = card->findChild<QWidget *>(q("snackbarProgress"));
            ASSERT_NE(progress, nullptr);
            EXPECT_TRUE(progress->isVisible());
            bars->clear();
            // Without this step the old card could still be found by findChild in the next round
            // instead of the new one.
            clock.advance(1); // the closed card goes
            settle();
        }
    }
    // Without the flag, no indicator.
    sardel::SnackbarOptions plain;
    plain.title = q("Saved");
    plain.animationMs = 0;
    bars->show(plain);
    settle();
    ASSERT_NE(bars->findChild<QWidget *>(q("snackbar")), nullptr);
    // The indicator must not exist at all; merely hiding it would not pass.
    EXPECT_EQ(bars->findChild<QWidget *>(q("snackbar"))->findChild<QWidget *>(q("snackbarProgress")), nullptr);
}

TEST_F(Layers, DialogsTakeTheHeightOfTheirContent)
{
    struct Case
    {
        const char *title;
        const char *message;
        bool standardLook;
    };
    const Case cases[] = {
        {"whoops", "whoops_missing_nums", true},
        {"failed", "payment_outcome_unknown", true},
        {"payment_outcome_unknown_title", "payment_outcome_unknown", true},
        {"payment_outcome_unknown_title", "whoops_missing_nums", false},
    };
    // 2 widths, 6 languages and 4 cases give 48 dialogs, each closed before the next one opens.
    for (const QSize window : {QSize(1200, 650), QSize(420, 650)}) {
        root->resize(window);
        for (const Language &language : kLanguages) {
            speak(language);
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(language.language) + " " + c.message + " " + std::to_string(window.width())
                             + (c.standardLook ? "" : " spread"));
                // The button pointer is kept so its placement can be checked after the dialog has
                // laid it out.
                auto *action = new QPushButton(q("Go back"));
                auto *dialog = new PlatformAwareDialog(sardel::tr(q(c.title)), sardel::tr(q(c.message)), action,
                                                       IconGlyph{glyphs::named("alert-circle")}, QColor(0xFFD32F2F),
                                                       c.standardLook);
                navigator()->showDialog(dialog);
                settle();
                expectWhole(dialog->titleLabel(), dialog);
                expectWhole(dialog->messageLabel(), dialog);
                // The icon whole, at its own height.
                QLabel *icon = dialog->iconLabel();
                EXPECT_GE(icon->height(), icon->sizeHint().height());
                EXPECT_TRUE(dialog->rect().contains(QRect(icon->mapTo(dialog, QPoint(0, 0)), icon->size())));
                // The icon must end above where the message begins, so the two are stacked and do
                // not overlap.
                EXPECT_LE(icon->geometry().bottom(), dialog->messageLabel()->geometry().top());
                EXPECT_TRUE(dialog->rect().contains(QRect(action->mapTo(dialog, QPoint(0, 0)), action->size())));
                EXPECT_GE(action->height(), action->sizeHint().height());
                // Centred in the window and inside it.
                EXPECT_TRUE(root->rect().contains(QRect(dialog->mapTo(root.get(), QPoint(0, 0)), dialog->size())));
                // At 420 wide the dialog must shrink to fit rather than keep a wider preferred
                // width.
                EXPECT_LE(dialog->width(), window.width());
                navigator()->closeDialog();
                settle();
            }
        }
    }
}

TEST_F(Layers, ADialogStandsAboveTheBusyCoverAndTakesTheClick)
{
    // The cover comes before the dialog (a request fails while it shows) or
    // after it (the screen rebuilds with a new cover while the dialog is open).
    for (const bool coverFirst : {true, false}) {
        SCOPED_TRACE(coverFirst);
        auto *screen = new QWidget;
        navigator()->push(screen);
        settle();
        ProcessingOverlay *overlay = nullptr;
        auto cover = [&] {
            // The overlay is a child of the screen, so it covers the route content while the
            // dialog is shown by the navigator.
            overlay = new ProcessingOverlay(q("Loading"), screen);
            overlay->show();
            settle();
        };
        if (coverFirst)
            cover();

        bool clicked = false;
        auto *goBack = new QPushButton(q("Go back"));
        QObject::connect(goBack, &QPushButton::clicked, goBack, [&] { clicked = true; });
        navigator()->showDialog(new PlatformAwareDialog(q("Error"), q("Email validation error ocurred."), goBack,
                                                        IconGlyph{glyphs::named("alert-circle")}, QColor(0xFFD32F2F)),
                            false);
        settle();
        if (!coverFirst)
            cover();
        // The overlay is set in either order, since cover() runs either before or after the dialog
        // appears.
        ASSERT_NE(overlay->cover(), nullptr);
        EXPECT_TRUE(overlay->cover()->isVisible());

        // A real click at the button's place, through the window.
        const QPoint at = goBack->mapTo(root.get(), goBack->rect().center());
        // childAt returns the topmost widget at that point, so finding the button or one of its
        // children proves nothing is stacked above it.
        QWidget *under = root->childAt(at);
        EXPECT_TRUE(under == goBack || goBack->isAncestorOf(under))
            << (under ? under->metaObject()->className() : "nothing");
        // The click goes to the window handle, so it reaches whatever is on top at that point and
        // never calls the button directly.
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(clicked);
        // Outside the dialog the cover still takes the screen.
        EXPECT_EQ(root->childAt(QPoint(5, 5)), navigator()->topRoute()->content());

        navigator()->closeDialog();
        settle();
        // With the dialog gone, the cover lies over the screen.
        EXPECT_EQ(root->childAt(QPoint(5, 5)), overlay->cover());
        // Popping removes the screen and its overlay before the next round pushes a new screen.
        navigator()->pop();
        settle();
    }
}
