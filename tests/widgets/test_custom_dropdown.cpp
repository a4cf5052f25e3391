// The searchable drop-down: the field, the popup, its search and the choice.

#include "tests/support/test_support.h"
#include "utils/helpers.h"
#include "widgets/custom_dropdown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace korvo;

namespace {

const QStringList kMakes{QStringLiteral("TOYOTA"), QStringLiteral("Ford"), QStringLiteral("ford motor"),
                         QStringLiteral(""), QStringLiteral("mercedes-BENZ")};

struct Shown
{
    explicit Shown(CustomDropdown *dropdown)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(dropdown);
        layout->addStretch(1);
        window.resize(500, 700);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

} // namespace

TEST(CustomDropdown, FieldShowsLabelAndSelectedTextOnItsFill)
{
    auto *dropdown = new CustomDropdown(kMakes, QStringLiteral("Ford"), QStringLiteral("Make"), {});
    Shown shown(dropdown);
    EXPECT_EQ(dropdown->height(), 70);
    const QImage image = dropdown->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // 0xE3F0F7FF is alpha first: a pale blue at alpha 0xE3 over the white window.
    const QColor fill = image.pixelColor(dropdown->width() / 2, 2);
    const QColor expected = QColor::fromRgba(0xE3F0F7FF);
    const QColor window = shown.window.palette().color(QPalette::Window);
    EXPECT_NEAR(fill.red(), (expected.red() * 0xE3 + window.red() * (255 - 0xE3)) / 255, 2);
    EXPECT_NEAR(fill.blue(), (expected.blue() * 0xE3 + window.blue() * (255 - 0xE3)) / 255, 2);
}

TEST(CustomDropdown, TapOpensASearchablePopupUnderTheField)
{
    QString chosen;
    auto *dropdown =
        new CustomDropdown(kMakes, QString(), QStringLiteral("Make"), [&](const QString &item) { chosen = item; });
    Shown shown(dropdown);
    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->popup(), nullptr);
    EXPECT_TRUE(dropdown->popup()->isVisible());
    // A panel raised inside the window, not a window of its own (which an X
    // server without a compositor may leave black).
    EXPECT_FALSE(dropdown->popup()->isWindow());
    EXPECT_EQ(dropdown->popup()->parentWidget(), &shown.window);
    EXPECT_EQ(dropdown->popup()->mapToGlobal(QPoint(0, 0)), dropdown->mapToGlobal(QPoint(0, dropdown->height())));
    EXPECT_EQ(dropdown->popup()->width(), dropdown->width());
    ASSERT_NE(dropdown->searchBox(), nullptr);
    EXPECT_EQ(dropdown->searchBox()->actions().size(), 1); // the search icon
    EXPECT_EQ(dropdown->shownItems(), kMakes);

    // Without a filter of its own: contains, letter case not counting.
    QTest::keyClicks(dropdown->searchBox(), QStringLiteral("FOR"));
    EXPECT_EQ(dropdown->shownItems(), (QStringList{QStringLiteral("Ford"), QStringLiteral("ford motor")}));

    QListWidget *list = dropdown->list();
    QListWidgetItem *row = list->findItems(QStringLiteral("ford motor"), Qt::MatchExactly).value(0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    EXPECT_EQ(chosen, QStringLiteral("ford motor"));
    EXPECT_EQ(dropdown->selectedText(), QStringLiteral("ford motor"));
    EXPECT_TRUE(test::waitUntil([&] { return dropdown->popup() == nullptr; }));
}

TEST(CustomDropdown, GivenFilterAndCapitalisation)
{
    QStringList seen;
    QString chosen;
    // The classic picker's kind of filter: contains, letter case counting.
    auto *dropdown = new CustomDropdown(
        kMakes, QStringLiteral("TOYOTA"), QStringLiteral("Make"), [&](const QString &item) { chosen = item; },
        [&](const QString &item, const QString &query) {
            seen.append(query);
            return item.contains(query);
        },
        true);
    Shown shown(dropdown);
    EXPECT_EQ(dropdown->displayText(QStringLiteral("TOYOTA")), QStringLiteral("Toyota"));
    dropdown->openPopup();
    // Shown capitalised, a blank item as it is.
    EXPECT_EQ(dropdown->shownItems(), (QStringList{QStringLiteral("Toyota"), QStringLiteral("Ford"),
                                                   QStringLiteral("Ford motor"), QString(),
                                                   QStringLiteral("Mercedes-benz")}));
    QTest::keyClicks(dropdown->searchBox(), QStringLiteral("f"));
    EXPECT_TRUE(seen.contains(QStringLiteral("f")));
    // "Ford" has no lower-case f; the filter sees the items as given, not as shown.
    EXPECT_EQ(dropdown->shownItems(), (QStringList{QStringLiteral("Ford motor")}));
    QTest::keyClick(dropdown->searchBox(), Qt::Key_Return);
    EXPECT_EQ(chosen, QStringLiteral("ford motor")); // the item itself, not its shown form
}

TEST(CustomDropdown, PopupIsAtMost350High)
{
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(QStringLiteral("Model %1").arg(i));
    auto *dropdown = new CustomDropdown(many, QString(), QStringLiteral("Model"), {});
    Shown shown(dropdown);
    dropdown->openPopup();
    EXPECT_EQ(dropdown->popup()->height(), 350);
    QTest::keyClicks(dropdown->searchBox(), QStringLiteral("Model 199"));
    EXPECT_EQ(dropdown->shownItems(), (QStringList{QStringLiteral("Model 199")}));
    EXPECT_LT(dropdown->popup()->height(), 350);
}

TEST(CustomDropdown, PopupFollowsTheFieldAndStaysInsideTheWindow)
{
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("Series %1").arg(i));
    auto *dropdown = new CustomDropdown(many, QString(), QStringLiteral("Series"), {});
    dropdown->setSearchable(false);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *above = new QWidget;
    layout->addWidget(above);
    layout->addWidget(dropdown);
    layout->addStretch(1);
    above->setFixedHeight(100);
    window.setGeometry(100, 100, 500, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    dropdown->openPopup();
    ASSERT_NE(dropdown->popup(), nullptr);

    const auto check = [&](const char *when, bool expectBelow, int expectHeight) {
        SCOPED_TRACE(when);
        QCoreApplication::processEvents();
        ASSERT_NE(dropdown->popup(), nullptr);
        const QRect popup(dropdown->popup()->mapToGlobal(QPoint(0, 0)), dropdown->popup()->size());
        const QRect bounds(window.mapToGlobal(QPoint(0, 0)), window.size());
        const QRect field(dropdown->mapToGlobal(QPoint(0, 0)), dropdown->size());
        EXPECT_TRUE(bounds.contains(popup));
        EXPECT_EQ(popup.left(), field.left());
        EXPECT_EQ(popup.width(), field.width());
        if (expectBelow)
            EXPECT_EQ(popup.top(), field.bottom() + 1);
        else
            EXPECT_EQ(popup.bottom(), field.top() - 1);
        EXPECT_EQ(popup.height(), expectHeight);
    };
    check("opened", true, 350);
    // Lower than the list: it keeps to the room under the field.
    window.resize(400, 300);
    check("window lower and narrower", true, 300 - 170);
    window.move(160, 130);
    check("window moved", true, 300 - 170);
    // The field low in the window: the list opens upwards, over it.
    above->setFixedHeight(420);
    window.resize(400, 520);
    check("field near the bottom", false, 350);
    // The field's screen goes: so does its list.
    window.hide();
    EXPECT_TRUE(test::waitUntil([&] { return dropdown->popup() == nullptr; }));
}

// The list closes as a menu does: a press elsewhere in the window, Escape
// (the keys going back to the field), or a second tap on the field.
TEST(CustomDropdown, APressElsewhereEscapeOrTheFieldClosesTheList)
{
    auto *dropdown = new CustomDropdown(kMakes, QString(), QStringLiteral("Make"), {});
    Shown shown(dropdown);
    auto *elsewhere = new QWidget(&shown.window);
    elsewhere->setGeometry(0, 600, 500, 100);
    elsewhere->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    const auto closed = [&] { return test::waitUntil([&] { return dropdown->popup() == nullptr; }); };

    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->popup(), nullptr);
    // Inside, on the search box or the list's margin: it stays open.
    QTest::mouseClick(dropdown->searchBox(), Qt::LeftButton);
    QTest::mouseClick(dropdown->popup(), Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::processEvents();
    ASSERT_NE(dropdown->popup(), nullptr);
    EXPECT_TRUE(dropdown->popup()->isVisible());
    QTest::mouseClick(elsewhere, Qt::LeftButton);
    EXPECT_TRUE(closed());

    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->searchBox(), nullptr);
    EXPECT_TRUE(dropdown->searchBox()->hasFocus());
    QTest::keyClick(dropdown->searchBox(), Qt::Key_Escape);
    EXPECT_TRUE(closed());
    EXPECT_TRUE(dropdown->hasFocus());

    QTest::mouseClick(dropdown, Qt::LeftButton);
    ASSERT_NE(dropdown->popup(), nullptr);
    QTest::mouseClick(dropdown, Qt::LeftButton);
    EXPECT_TRUE(closed());
    QTest::mouseClick(dropdown, Qt::LeftButton); // and the next tap opens it again
    EXPECT_NE(dropdown->popup(), nullptr);
}

TEST(Capitalize, FirstCharacterUpperRestLower)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {{"CAMRY LE", "Camry le"}, {"civic", "Civic"}, {"", ""}, {"   ", "   "}, {"x", "X"}, {"4RUNNER", "4runner"}};
    for (const auto &c : cases)
        EXPECT_EQ(capitalize(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
