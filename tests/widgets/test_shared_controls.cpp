// The shared controls: sizes, texts, colours and what a tap does.

#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"
#include "utils/text_styles.h"
#include "widgets/align_container.h"
#include "tests/support/ink.h"
#include "widgets/country_code_picker.h"
#include "widgets/custom_container.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/feature_button.h"
#include "widgets/icon_glyph.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/menu_item.h"
#include "widgets/model_card.h"
#include "widgets/nav_button.h"
#include "widgets/or_divider.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/primary_button.h"
#include "widgets/processing_overlay.h"
#include "widgets/secondary_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace korvo;

namespace {

// Grabs the widget and converts it to ARGB32, so pixel() returns 32-bit values that compare
// directly with QRgb constants.
QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Forces the alpha to opaque, so a pixel compares equal to an opaque qRgb or QColor::rgb(); for
// example 0x80FFFFFF reads as 0xFFFFFFFF.
QRgb at(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// Scans the area row by row and returns on the first exact match. Unlike at, only the target gets
// opaque alpha, so a pixel matches only if it is fully opaque itself.
bool hasColour(const QImage &image, QRgb colour, QRect area = {})
{
    // A default QRect is null, so leaving out the area searches the whole image.
    if (area.isNull())
        area = image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == (colour | 0xFF000000u))
                return true;
    return false;
}

// The theme makes button text white; texts and icons inside button-like rows
// must keep their own colours.
void useThemeButtonText(QWidget &widget)
{
    // Sets white button text and dark window text on the widget, so the colour checks that follow
    // show which colours the labels set for themselves.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0xFF212121));
    widget.setPalette(palette);
}

// Collects the texts of QLabel descendants in findChildren order, using isHidden rather than
// isVisible so labels of a widget that was never shown still count.
QStringList labelTexts(const QWidget &widget)
{
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>())
        if (!label->isHidden())
            texts.append(label->text());
    return texts;
}

// A shown window whose column lays the control out at the given width.
struct Column
{
    // With zero margins the control is as wide as the window, and the stretch below keeps it at
    // its own height at the top.
    explicit Column(QWidget *control, int width = 500, int height = 400)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(control);
        layout->addStretch(1);
        window.resize(width, height);
        window.show();
        // Processes pending events so the layout has placed the control before any size is read.
        QApplication::processEvents();
    }
    QWidget window;
};

// The controls on their own (the icon fonts and their name maps are asset
// files): no shared state, their timers on the real clock.
class SharedControls : public korvo::test::AppFixture
{
protected:
    SharedControls() : AppFixture(Ground{.sharedState = false, .manualClock = false}) {}
};

} // namespace

TEST_F(SharedControls, PrimaryButtonSizesAndText)
{
    // No width or height is given, so the button fills the 500-wide column and takes a height of
    // 70.
    auto *plain = new PrimaryButton([] {}, std::nullopt, std::nullopt, QStringLiteral("Search"));
    Column column(plain, 500);
    EXPECT_EQ(plain->width(), 500);
    EXPECT_EQ(plain->height(), 70);
    EXPECT_EQ(plain->font().pixelSize(), 22);
    EXPECT_EQ(plain->font().weight(), QFont::Medium);

    TextStyle small;
    small.size = 16;
    small.color = Qt::red; // not used: the text is white
    // An explicit 200x50 size and a style: only the style's size is used, the weight stays Medium,
    // and the pixels show white text and no red.
    PrimaryButton styled([] {}, 200, 50, QStringLiteral("Go"), false, small);
    EXPECT_EQ(styled.font().pixelSize(), 16);
    EXPECT_EQ(styled.font().weight(), QFont::Medium);
    EXPECT_EQ(styled.sizeHint(), QSize(200, 50));
    styled.resize(styled.sizeHint());
    const QImage image = picture(styled);
    // The point at x 20, y 25 lies in the fill, away from the centred text.
    EXPECT_EQ(at(image, 20, 25), brandBlue().rgb());
    EXPECT_TRUE(hasColour(image, qRgb(255, 255, 255)));
    EXPECT_FALSE(hasColour(image, qRgb(255, 0, 0)));
}

TEST_F(SharedControls, PrimaryButtonWhileLoadingShowsTheSpinnerAndTakesPresses)
{
    int presses = 0;
    // A long run of wide letters: if the caption were drawn beside the spinner, it would reach
    // into the area checked below.
    auto *button = new PrimaryButton([&] { ++presses; }, std::nullopt, std::nullopt,
                                     QStringLiteral("WWWWWWWWWWWWWWWWWWWWWW"), true);
    Column column(button, 600);
    ASSERT_TRUE(button->isLoading());
    // A loading button still takes presses, so one click calls the callback once.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);

    const QImage image = picture(*button);
    // A 36x36 square centred on the middle (300, 35) of the 600x70 button.
    const QRect spinner(300 - 18, 35 - 18, 36, 36);
    EXPECT_TRUE(hasColour(image, qRgb(255, 255, 255), spinner)); // the track
    // No text beside the spinner: everything left of it is the plain fill.
    EXPECT_FALSE(hasColour(image, qRgb(255, 255, 255), QRect(20, 10, 240, 50)));
}

TEST_F(SharedControls, SecondaryButtonIsOutlinedFullWidthAndAtLeast70High)
{
    TextStyle style;
    style.size = 18;
    auto *button = new SecondaryButton([] {}, QStringLiteral("Sample report"), style);
    Column column(button, 400);
    EXPECT_EQ(button->width(), 400);
    // A lower bound: 70 is the least height the button takes.
    EXPECT_GE(button->height(), 70);
    EXPECT_EQ(button->font().pixelSize(), 18);
    EXPECT_EQ(button->font().weight(), QFont::Medium);
    EXPECT_EQ(button->textColor(), brandBlue());
    const QImage image = picture(*button);
    // Row 0 has the border colour and row 2 is already inside, so the outline is at most two
    // pixels thick.
    EXPECT_EQ(at(image, 200, 0), brandBlue().rgb()); // the border line
    EXPECT_NE(at(image, 200, 2), brandBlue().rgb());
}

TEST_F(SharedControls, FeatureButtonsShareTheRowAndShowTheSelectedOne)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    int taps = 0;
    auto *vin = new FeatureButton(QStringLiteral("VIN"), [&] { ++taps; }, true);
    auto *plate = new FeatureButton(QStringLiteral("License plate"), [] {}, false);
    layout->addWidget(vin);
    layout->addWidget(plate);
    row.resize(600, 100);
    row.show();
    QApplication::processEvents();
    // With zero spacing and margins, the 600-wide row splits evenly into two buttons of 300.
    EXPECT_EQ(vin->width(), 300);
    EXPECT_EQ(plate->width(), 300);
    // The unselected one keeps the arrow's place.
    EXPECT_EQ(vin->height(), 80);
    EXPECT_EQ(plate->height(), 80);

    const struct
    {
        FeatureButton *button;
        QRgb fill;
        QRgb text;
        bool arrow;
    } cases[] = {{vin, 0xFF4D4D4D, 0xFFFFFFFF, true}, {plate, 0xFFFFFFFF, darkerGrey().rgb(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        const QImage image = picture(*c.button);
        EXPECT_EQ(at(image, 12, 35), c.fill);
        EXPECT_TRUE(hasColour(image, c.text, QRect(20, 10, 260, 50)));
        // Row 74 lies in the lower band that both buttons keep, since both are 80 high, and only
        // the selected one paints it.
        EXPECT_EQ(at(image, 150, 74) == 0xFF4D4D4D, c.arrow);
    }

    QTest::mouseClick(vin, Qt::LeftButton, {}, QPoint(150, 35));
    // (20, 76) is in that lower band, away from the arrow, so only the first click reaches the
    // callback.
    QTest::mouseClick(vin, Qt::LeftButton, {}, QPoint(20, 76)); // beside the arrow: not the button
    EXPECT_EQ(taps, 1);
}

TEST_F(SharedControls, FeatureButtonShrinksALongTextToOneLine)
{
    FeatureButton button(QStringLiteral("A very long caption for a narrow button"), [] {}, false);
    button.resize(150, 80);
    // fittedTextSize drops below kTextSize when 150 px cannot hold the caption on one line, and
    // returns to kTextSize at 2000 px.
    EXPECT_LT(button.fittedTextSize(), FeatureButton::kTextSize);
    button.resize(2000, 80);
    EXPECT_EQ(button.fittedTextSize(), FeatureButton::kTextSize);
}

TEST_F(SharedControls, NavButtonColours)
{
    // An AppRoot with its own primary colour must exist, because the selected button is checked
    // against that colour.
    sardel::AppRootSettings settings;
    settings.theme.primary = QColor(0xFF00AA00);
    sardel::AppRoot root(settings);
    NavButton selected(true, QStringLiteral("Search"), [] {});
    NavButton other(false, QStringLiteral("Search"), [] {});
    EXPECT_EQ(selected.font().pixelSize(), 16);
    for (NavButton *button : {&selected, &other})
        button->resize(button->sizeHint());
    EXPECT_TRUE(hasColour(picture(selected), 0xFF00AA00));
    EXPECT_TRUE(hasColour(picture(other), 0xFF000000));
    EXPECT_FALSE(hasColour(picture(other), 0xFF00AA00));
}

TEST_F(SharedControls, MenuItemShowsTheChatIconOrThePicture)
{
    // A temporary asset root holding a red 28x28 SVG under images/svg and a link to the real fonts
    // directory; initForTests then points asset lookups at it.
    QTemporaryDir assets;
    ASSERT_TRUE(QDir(assets.path()).mkpath(QStringLiteral("images/svg")));
    QFile svg(assets.filePath(QStringLiteral("images/svg/profile.svg")));
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28" viewBox="0 0 28 28">)"
              R"(<rect width="28" height="28" fill="#ff0000"/></svg>)");
    svg.close();
    // The icon fonts come from the real assets.
    ASSERT_TRUE(QFile::link(QString::fromStdString((korvo::test::sourceDir() / "assets" / "fonts").string()),
                            assets.filePath(QStringLiteral("fonts"))));
    sardel::AppHost::initForTests(nullptr, nullptr, assets.path());

    int taps = 0;
    // The key livechat gives an icon label with the chat glyph and no picture; profile gives the
    // SVG path and no icon label.
    MenuItem chat(QStringLiteral("Live Chat"), QStringLiteral("livechat"), [&] { ++taps; });
    ASSERT_NE(chat.iconLabel(), nullptr);
    EXPECT_EQ(chat.iconLabel()->text(), IconGlyph{glyphs::chat()}.text());
    EXPECT_EQ(chat.iconLabel()->palette().color(QPalette::WindowText), brandBlue());
    EXPECT_TRUE(chat.pictureName().isEmpty());
    EXPECT_EQ(chat.titleLabel()->text(), QStringLiteral("Live Chat"));

    auto *profile = new MenuItem(QStringLiteral("Account details"), QStringLiteral("profile"), [] {});
    EXPECT_EQ(profile->iconLabel(), nullptr);
    EXPECT_EQ(profile->pictureName(), QStringLiteral("images/svg/profile.svg"));
    Column column(profile, 240);
    auto *svgPicture = profile->findChild<SvgPicture *>();
    ASSERT_NE(svgPicture, nullptr);
    EXPECT_TRUE(svgPicture->isValid());
    EXPECT_EQ(svgPicture->size(), QSize(28, 28));
    const QImage image = picture(*profile);
    const QPoint centre = svgPicture->geometry().center();
    // The red fill at the centre of the SvgPicture shows the file written above was loaded and
    // painted.
    EXPECT_EQ(at(image, centre.x(), centre.y()), qRgb(255, 0, 0));

    chat.resize(240, 48);
    // The palette override comes before the grab, so brandBlue on the icon and 0xFF212121 on the
    // title show the labels keep their own colours rather than white.
    useThemeButtonText(chat);
    const QImage chatImage = picture(chat);
    EXPECT_TRUE(hasColour(chatImage, brandBlue().rgb(), chat.iconLabel()->geometry()));
    EXPECT_TRUE(hasColour(chatImage, 0xFF212121, chat.titleLabel()->geometry()));
    // A click on the title reaches the item's callback once.
    QTest::mouseClick(&chat, Qt::LeftButton, {}, chat.titleLabel()->geometry().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(SharedControls, ModelCardShowsWhatItKnows)
{
    // Empty doors and passengers leave only the radio and the capitalised name; unselected shows
    // radioOff in 0xFF9E9E9E.
    ModelCard bare(QStringLiteral("CAMRY LE"), QString(), QString(), false, [] {});
    EXPECT_EQ(labelTexts(bare), (QStringList{IconGlyph{glyphs::radioOff()}.text(), QStringLiteral("Camry le")}));
    EXPECT_EQ(bare.radio()->palette().color(QPalette::WindowText), QColor(0xFF9E9E9E));
    EXPECT_EQ(bare.nameLabel()->font().pixelSize(), 20);
    EXPECT_EQ(bare.nameLabel()->font().weight(), QFont::Bold);

    int taps = 0;
    // Filled doors and passengers add two caption and value pairs, and selected shows radioOn in
    // 0xFF4CAF50.
    ModelCard full(QStringLiteral("civic"), QStringLiteral("4"), QStringLiteral("5"), true, [&] { ++taps; });
    // English has no entries for these keys: the keys themselves show.
    EXPECT_EQ(labelTexts(full), (QStringList{IconGlyph{glyphs::radioOn()}.text(), QStringLiteral("Civic"),
                                             QStringLiteral("Doors: "), QStringLiteral("4"),
                                             QStringLiteral("Passengers: "), QStringLiteral("5")}));
    EXPECT_EQ(full.radio()->palette().color(QPalette::WindowText), QColor(0xFF4CAF50));
    // Every label other than the radio and the name is a detail label at 17 px in brandBlue.
    for (const QLabel *label : full.findChildren<QLabel *>())
        if (label != full.radio() && label != full.nameLabel()) {
            EXPECT_EQ(label->font().pixelSize(), 17);
            EXPECT_EQ(label->palette().color(QPalette::WindowText), brandBlue());
        }
    full.resize(full.sizeHint());
    useThemeButtonText(full);
    const QImage image = picture(full);
    EXPECT_TRUE(hasColour(image, 0xFF4CAF50, full.radio()->geometry()));
    EXPECT_TRUE(hasColour(image, brandBlue().rgb()));
    EXPECT_TRUE(hasColour(image, 0xFF212121, full.nameLabel()->geometry()));
    QTest::mouseClick(&full, Qt::LeftButton, {}, full.nameLabel()->geometry().center());
    EXPECT_EQ(taps, 1);
}

TEST_F(SharedControls, OrDividerAlwaysShowsTheTranslatedOr)
{
    // The given text is ignored: each of these, including empty text, shows OR.
    for (const char *given : {"or", "and", ""}) {
        OrDivider divider(QString::fromLatin1(given));
        EXPECT_EQ(divider.shownText(), QStringLiteral("OR")) << given;
    }
    OrDivider divider(QStringLiteral("or"));
    EXPECT_EQ(divider.font().pixelSize(), 18);
    EXPECT_EQ(divider.font().weight(), QFont::Medium);
    divider.resize(300, divider.sizeHint().height());
    const QImage image = picture(divider);
    // The line is two pixels thick and centred vertically on rows middle and middle + 1, sampled
    // near both ends of the 300-wide divider.
    const int middle = (divider.height() - 2) / 2;
    EXPECT_EQ(at(image, 5, middle), 0xFFC0C0C0);
    EXPECT_EQ(at(image, 5, middle + 1), 0xFFC0C0C0);
    EXPECT_EQ(at(image, 294, middle), 0xFFC0C0C0);
}

TEST_F(SharedControls, LineDividerLeavesSpaceAboveAndBelow)
{
    LineDivider divider;
    divider.resize(100, divider.height());
    // 10 pixels above, a 1-pixel line, then 20 below, so only row 10 has the line colour.
    EXPECT_EQ(divider.height(), 10 + 1 + 20);
    const QImage image = picture(divider);
    EXPECT_EQ(at(image, 50, 10), 0xFF9E9E9E);
    EXPECT_NE(at(image, 50, 9), 0xFF9E9E9E);
    EXPECT_NE(at(image, 50, 11), 0xFF9E9E9E);
}

TEST_F(SharedControls, CustomContainerIsAtMost800WideWithItsTitleOnTheBorder)
{
    auto *child = new QLabel(QStringLiteral("inside"));
    auto *box = new CustomContainer(QStringLiteral("Vehicle"), child, QColor(0xFFFAFAFA));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    window.resize(1200, 700);
    window.show();
    QApplication::processEvents();

    // In a 1200-wide window the box is capped at 800.
    EXPECT_EQ(box->width(), 800);
    const QRect border = box->boxRect();
    EXPECT_EQ(box->titleLabel()->font().pixelSize(), 27);
    EXPECT_EQ(box->titleLabel()->font().weight(), QFont::DemiBold);
    // The title is centred horizontally, and its vertical centre sits on the border's top row to
    // within a pixel.
    EXPECT_NEAR(box->titleLabel()->geometry().center().x(), box->width() / 2, 1);
    EXPECT_NEAR(box->titleLabel()->geometry().center().y(), border.top(), 1);
    // The child is inset by the 1-pixel border plus 40 of padding on the left, top and right.
    EXPECT_EQ(child->geometry().left(), border.left() + 1 + 40);
    EXPECT_EQ(child->geometry().top(), border.top() + 1 + 40);
    EXPECT_EQ(child->geometry().right(), border.right() - 1 - 40);

    const QImage image = picture(*box);
    // The bottom border row has the line colour and 5 rows above it is the fill; on the top row
    // the title's strip covers the line, while x 30 is clear of it.
    EXPECT_EQ(at(image, 400, border.bottom()), lightDarkGrey().rgb());
    EXPECT_EQ(at(image, 400, border.bottom() - 5), 0xFFFAFAFA);
    // Behind the title the line is covered by the strip.
    EXPECT_NE(at(image, box->titleLabel()->geometry().left() + 3, border.top()), lightDarkGrey().rgb());
    EXPECT_EQ(at(image, 30, border.top()), lightDarkGrey().rgb());
}

TEST_F(SharedControls, AlignContainerCentresItsChildAtTheTop)
{
    auto *child = new QLabel(QStringLiteral("content"));
    auto *aligned = new AlignContainer(child);
    Column wide(aligned, 1200, 800);
    // At 1200 wide the box is 860, centred and at the top, and the child is inset 15 on each side.
    EXPECT_EQ(aligned->box()->width(), 860);
    EXPECT_EQ(aligned->box()->x(), (aligned->width() - 860) / 2);
    EXPECT_EQ(aligned->box()->y(), 0);
    EXPECT_EQ(child->x(), 15);
    EXPECT_EQ(child->width(), 860 - 30);

    auto *other = new QLabel(QStringLiteral("content"));
    // The second margins argument puts the box at y 20; with the first all zero, the box takes the
    // full 500 and the child sits at x 0.
    auto *spaced = new AlignContainer(other, QMargins(0, 0, 0, 0), QMargins(0, 20, 0, 0));
    Column narrow(spaced, 500, 400);
    EXPECT_EQ(spaced->box()->width(), 500);
    EXPECT_EQ(spaced->box()->y(), 20);
    EXPECT_EQ(other->x(), 0);
}

TEST_F(SharedControls, PlatformAwareDialogShowsIconMessageAndAction)
{
    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new QLabel(QStringLiteral("home")); });
    sardel::AppRoot root(settings);
    root.resize(1200, 800);
    root.show();
    sardel::Navigator *navigator = root.navigator();

    // The OK action closes the dialog with true, which the route's completed signal then carries.
    auto *ok = new PrimaryButton([navigator] { navigator->closeDialog(true); }, 100, 40, QStringLiteral("OK"));
    auto *dialog = new PlatformAwareDialog(QStringLiteral("Offline"), QStringLiteral("You're currently offline"), ok,
                                           IconGlyph{0xF5AA}, QColor(0xFFD32F2F));
    // showDialog returns the Route whose completed signal delivers the close value.
    sardel::Route *route = navigator->showDialog(dialog);
    QApplication::processEvents();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Offline"));
    EXPECT_EQ(dialog->iconLabel()->font().pixelSize(), 60);
    EXPECT_EQ(dialog->iconLabel()->palette().color(QPalette::WindowText), QColor(0xFFD32F2F));
    // geometry().bottom() is the icon's last row, so after subtracting 1 the gap to the message is
    // 10 pixels.
    EXPECT_EQ(dialog->messageLabel()->y() - dialog->iconLabel()->geometry().bottom() - 1, 10);
    EXPECT_LT(dialog->contentArea()->height(), 180); // as small as it fits
    EXPECT_EQ(dialog->action(), ok);

    QVariant answer;
    QObject::connect(route, &sardel::Route::completed, route, [&](const QVariant &value) { answer = value; });
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(answer.toBool());
    EXPECT_FALSE(navigator->hasDialog());

    // With the final argument false the content area is 180 high, while the dialog above, built
    // with the default, stays under 180.
    PlatformAwareDialog spread(QStringLiteral("t"), QStringLiteral("m"), nullptr, IconGlyph{0xF5AA}, Qt::black, false);
    spread.adjustSize();
    EXPECT_EQ(spread.contentArea()->height(), 180);
}

TEST_F(SharedControls, ProcessingOverlayCoversTheWholeWindow)
{
    QWidget window;
    // A white, auto-filled window gives the half-opacity check a known base colour.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto *layout = new QVBoxLayout(&window);
    auto *screen = new QWidget;
    layout->addWidget(screen);
    // Built on an inner screen, yet its cover is parented to the top window, fills its whole rect
    // and follows resizes.
    auto *overlay = new ProcessingOverlay(QStringLiteral("Processing..."), screen);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();

    QWidget *cover = overlay->cover();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->parentWidget(), &window);
    EXPECT_EQ(cover->geometry(), window.rect());
    window.resize(1000, 700);
    QApplication::processEvents();
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 1000, 700));

    const QImage image = picture(window);
    const QColor corner = image.pixelColor(5, 5);
    EXPECT_NEAR(corner.red(), 127, 2); // white under black at half opacity
    EXPECT_TRUE(hasColour(image, 0xFFFFFFFF, QRect(480, 310, 40, 40)));       // the circle
    EXPECT_TRUE(hasColour(image, 0xFFFFFFFF, QRect(300, 360, 400, 30)));      // the caption
    EXPECT_FALSE(hasColour(image, 0xFFFFFFFF, QRect(0, 0, 1000, 300)));       // nothing else shows through

    // QPointer becomes null when its object is destroyed, so this shows deleting the overlay also
    // deletes the cover.
    QPointer<QWidget> gone(cover);
    delete overlay;
    EXPECT_TRUE(gone.isNull());
}

TEST_F(SharedControls, AppBarBackArrowFollowsTheStack)
{
    sardel::AppRootSettings settings;
    QPointer<QWidget> firstBar;
    // The home route's factory builds a screen holding an app bar and keeps a weak pointer to it
    // for the checks below.
    settings.routes.emplace_back(QStringLiteral("/"), [&firstBar] {
        auto *screen = new QWidget;
        auto *layout = new QVBoxLayout(screen);
        firstBar = buildKorvoAppbar(screen, QStringLiteral("Home"));
        layout->addWidget(firstBar);
        return screen;
    });
    sardel::AppRoot root(settings);
    root.resize(1200, 800);
    root.show();
    QApplication::processEvents();
    sardel::Navigator *navigator = root.navigator();

    auto *first = qobject_cast<KorvoAppBar *>(firstBar.data());
    ASSERT_NE(first, nullptr);
    // At depth 1 there is nothing to pop, so the back button is hidden.
    EXPECT_FALSE(first->backButton()->isVisible());
    EXPECT_EQ(first->titleLabel()->text(), QStringLiteral("Home"));
    EXPECT_EQ(first->titleLabel()->font().pixelSize(), 16);
    EXPECT_EQ(first->titleLabel()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(first->titleLabel()->palette().color(QPalette::WindowText), brandBlue());
    EXPECT_NEAR(first->titleLabel()->geometry().center().x(), first->width() / 2, 1);

    auto *screen = new QWidget;
    auto *layout = new QVBoxLayout(screen);
    auto *second = qobject_cast<KorvoAppBar *>(buildKorvoAppbar(screen, QStringLiteral("Details")));
    layout->addWidget(second);
    // After the push the second bar shows the arrowLeft glyph, and clicking it pops back to depth
    // 1.
    navigator->push(screen);
    QApplication::processEvents();
    ASSERT_TRUE(second->backButton()->isVisible());
    EXPECT_EQ(second->backButton()->codePoint(), glyphs::arrowLeft());
    QTest::mouseClick(second->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigator->depth(), 1);

    int closes = 0;
    // A parentless bar with its own close callback shows chevronLeft and calls that callback
    // instead of popping, so the depth stays 1.
    auto *own = qobject_cast<KorvoAppBar *>(buildKorvoAppbar(nullptr, QStringLiteral("Help"), [&] { ++closes; }));
    // Owns the parentless bar so it is deleted at the end of the test.
    std::unique_ptr<QWidget> holder(own);
    own->resize(800, 56);
    own->show();
    ASSERT_TRUE(own->backButton()->isVisible());
    EXPECT_EQ(own->backButton()->codePoint(), glyphs::chevronLeft());
    QTest::mouseClick(own->backButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(SharedControls, RightToLeftMirrorsTheRows)
{
    // The direction is application-wide and is set back to LeftToRight below, after the mirrored
    // checks.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    auto *item = new MenuItem(QStringLiteral("Live Chat"), QStringLiteral("chat"), [] {});
    Column column(item, 240);
    EXPECT_GT(item->iconLabel()->x(), item->titleLabel()->x());

    KorvoAppBar bar(nullptr, QStringLiteral("Help"), [] {});
    bar.resize(800, 56);
    bar.show();
    // In an 800-wide right-to-left bar the back button sits past x 700, at the right end.
    EXPECT_GT(bar.backButton()->x(), 700);

    // The same widgets flip back without being rebuilt once the events are processed.
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    EXPECT_LT(item->iconLabel()->x(), item->titleLabel()->x());
    EXPECT_LT(bar.backButton()->x(), 100);
}

namespace {

// The pixels in which two pictures of one size differ.
int differingPixels(const QImage &a, const QImage &b)
{
    // Counts positions whose full ARGB values differ; b is read with a's size, so it must be at
    // least as large as a.
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

} // namespace

// A title longer than the 240-wide menu takes a second line instead of
// losing its end ("Informations du compte", "Histórico de encomendas").
TEST_F(SharedControls, MenuItemWrapsALongTitle)
{
    const QString longTitle = QStringLiteral("Informations du compte et historique des commandes");
    auto *item = new MenuItem(longTitle, QStringLiteral("profile"), [] {});
    auto *short_ = new MenuItem(QStringLiteral("Aide"), QStringLiteral("help"), [] {});
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(item);
    layout->addWidget(short_);
    window.setFixedWidth(240);
    // totalHeightForWidth gives the height the layout needs at 240 wide, including a wrapped
    // title.
    window.resize(240, layout->totalHeightForWidth(240));
    window.show();
    QApplication::processEvents();
    QLabel *title = item->titleLabel();
    // The label's height divided by the line spacing gives its line count, so 2 or more means the
    // title wrapped.
    const int lines = title->height() / title->fontMetrics().lineSpacing();
    EXPECT_GE(lines, 2);
    EXPECT_GT(item->height(), short_->height());
}

// Texts painted into boxes of fixed size (the upgrade button, the language
// hint): wrapped where they may break, smaller if need be, never wider or
// higher than the box.
TEST_F(SharedControls, FontFittingKeepsTheWholeTextInsideTheBox)
{
    TextStyle style;
    style.size = 18;
    style.weight = QFont::DemiBold;
    const QFont font = InterText::fontFor(style);
    const struct
    {
        const char *text;
        QRect box;
        bool smaller;
    } cases[] = {
        {"Upgrade", QRect(0, 0, 200, 40), false},
        {"Passez à Premium dès aujourd'hui, et encore plus", QRect(0, 0, 200, 40), true},
        {"Select language", QRect(0, 0, 60, 20), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The same centre and wrap flags are used for fitting and for measuring, so the measured
        // rect is what would be painted.
        const int flags = Qt::AlignCenter | Qt::TextWordWrap;
        const QString text = QString::fromUtf8(c.text);
        const QFont fitted = fontFitting(font, c.box, flags, text);
        const QRect needed = QFontMetrics(fitted).boundingRect(c.box, flags, text);
        EXPECT_LE(needed.width(), c.box.width());
        EXPECT_LE(needed.height(), c.box.height());
        // Only texts that overflow at 18 px get a smaller font; Upgrade fits in 200x40 and keeps
        // its size.
        EXPECT_EQ(fitted.pixelSize() < font.pixelSize(), c.smaller);
    }
}

// A dial code reads "+44" in every language: the right-to-left picker draws
// the same ink as the left-to-right one, only elsewhere in its box.
TEST_F(SharedControls, DialCodeKeepsItsPlusInFront)
{
    const auto ink = [](Qt::LayoutDirection direction) {
        CountryCodePicker picker(QStringLiteral("+44"), {});
        picker.setLayoutDirection(direction);
        picker.resize(picker.sizeHint());
        const QImage image = picker.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The dial code is black; the arrow beside it dark grey.
        const QRect bounds = test::inkBounds(image, test::near(Qt::black, 30));
        return image.copy(bounds);
    };
    const QImage leftToRight = ink(Qt::LeftToRight);
    const QImage rightToLeft = ink(Qt::RightToLeft);
    ASSERT_FALSE(leftToRight.isNull());
    // The same text in both directions gives crops of equal size; only the letter order can
    // differ.
    ASSERT_EQ(rightToLeft.size(), leftToRight.size());
    // The same letters in the same order: "44+" would differ in most of its ink.
    EXPECT_LT(differingPixels(leftToRight, rightToLeft), leftToRight.width() * leftToRight.height() / 10);
}

// In a right-to-left window the VIN stands at the right of its field, and the
// empty part on its left comes after it in reading order: a click there puts
// the cursor after the VIN's last character.
TEST_F(SharedControls, AClickBesideARightToLeftVinPutsTheCursorAtItsEnd)
{
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft);
        // The application direction is set before each field is created, so every pass builds its
        // field in that direction.
        QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        auto *field = new LookupLineEdit(QStringLiteral("Enter VIN"));
        Column column(field, 700);
        field->setText(QStringLiteral("1FTFW1ET5DFC10000"));
        // The cursor starts at 5, so a jump to 17 can only come from the click.
        field->setCursorPosition(5);
        QApplication::processEvents();
        // The empty part of the field: left of the text in a right-to-left window.
        const int emptyX = rightToLeft ? 10 : field->width() - 10;
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(emptyX, field->height() / 2));
        // 17 is the VIN's length, so the cursor sits after its last character.
        EXPECT_EQ(field->cursorPosition(), 17);
        // A click on the text itself still lands between its characters.
        field->setCursorPosition(17);
        const int inText = rightToLeft ? field->width() - 30 : 30;
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(inText, field->height() / 2));
        EXPECT_LT(field->cursorPosition(), 17);
        // Strictly between 0 and 17: the click landed inside the text, not at either end.
        EXPECT_GT(field->cursorPosition(), 0);
    }
}
