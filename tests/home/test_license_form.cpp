// The home page in plate mode: the plate field's input rules, the length and
// state rules of "Check records", the plate lookup that starts without
// waiting, the state list, the fresh start of every plate form and the
// offline notice.

#include "tests/home/home_support.h"

#include "tests/support/ink.h"
#include "utils/data_and_patterns.h"
#include "utils/palette.h"

#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>

using namespace korvo;
using namespace korvo::test;

namespace {

class LicenseFormTest : public HomeTest
{
protected:
    void openPlateMode()
    {
        open();
        click("lcnbtn");
        ASSERT_NE(licenseForm(), nullptr);
    }
    QLineEdit *plateField() const { return licenseForm()->field(); }
    QComboBox *picker() const { return licenseForm()->statesDropDown()->comboBox(); }
    // Opens the list and clicks the state in it, as the user does.
    void chooseState(const QString &name)
    {
        click(picker());
        auto *list = root->overlay()->findChild<QListWidget *>(q("dropdownList"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->scrollToItem(found[0]);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        settle();
        EXPECT_EQ(root->overlay()->count(), 0);
    }
    void checkPlate() { click("checkPlateButton"); }
    // The plate box's border: red while the plate is not valid.
    bool redBorder() const
    {
        QWidget *box = find("licenseBox");
        if (!box)
            return false;
        const QColor edge = box->grab().toImage().pixelColor(box->width() / 2, 0);
        return edge.red() > 200 && edge.green() < 80 && edge.blue() < 80;
    }
};

} // namespace

TEST_F(LicenseFormTest, TheFieldKeepsLettersAndDigitsUpperCasedUpTo10)
{
    openPlateMode();
    EXPECT_EQ(plateField()->objectName(), q("licensefield"));
    type(plateField(), q("ab-12 c*d"));
    EXPECT_EQ(plateField()->text(), q("AB12CD"));
    EXPECT_EQ(app().licensePlate, q("AB12CD"));
    type(plateField(), q("3456x")); // the 11th character is refused
    EXPECT_EQ(plateField()->text(), q("AB12CD3456"));

    plateField()->clear();
    QApplication::clipboard()->setText(q("xy 987-65 4321"));
    plateField()->setFocus();
    QTest::keyClick(plateField(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(plateField()->text(), q("XY98765432"));
}

TEST_F(LicenseFormTest, CheckRecordsByLengthAndState)
{
    struct Case
    {
        const char *plate;
        const char *state;
        const char *plateMessage;
        const char *stateMessage;
        bool starts;
    };
    const Case cases[] = {
        {"", "New York", "Please enter license plate", "<none>", false},
        {"AB12", "New York", "License plate must have 5-8 characters", "<none>", false},
        {"AB12CD345", "New York", "License plate must have 5-8 characters", "<none>", false},
        {"AB12CD3456", "New York", "License plate must have 5-8 characters", "<none>", false},
        {"AB12C", "", "<none>", "Select state", false},
        {"AB", "", "License plate must have 5-8 characters", "Select state", false},
        {"AB12CD", "New York", "<none>", "<none>", true},
        {"AB12CD34", "New York", "<none>", "<none>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.plate) + " / " + c.state);
        freshState();
        openPlateMode();
        type(plateField(), q(c.plate));
        if (c.state[0])
            chooseState(q(c.state));
        checkPlate();
        EXPECT_EQ(textOf("plateMessage"), q(c.plateMessage));
        EXPECT_EQ(textOf("stateMessage"), q(c.stateMessage));
        EXPECT_EQ(redBorder(), c.plateMessage != std::string("<none>"));
        EXPECT_EQ(searching(), c.starts);
        const QByteArray target = "//api/license-plate-decode?plate=" + QByteArray(c.plate) + "&state=NY";
        EXPECT_EQ(waitUntil([&] { return requestsTo(backend, target) == 1; }, c.starts ? 3000 : 100), c.starts);
        if (c.starts) {
            EXPECT_TRUE(app().loading);
            EXPECT_FALSE(app().isSampleReport);
        }
    }
}

TEST_F(LicenseFormTest, TheFirstEditTakesTheMessageAwayAndTheBorderStaysRedUntilTheNextCheck)
{
    openPlateMode();
    type(plateField(), q("AB1"));
    chooseState(q("Ohio"));
    checkPlate();
    EXPECT_EQ(textOf("plateMessage"), q("License plate must have 5-8 characters"));
    type(plateField(), q("2"));
    EXPECT_EQ(licenseForm()->message(), QString());
    EXPECT_TRUE(textOf("plateMessage").isEmpty());
    EXPECT_TRUE(redBorder());
    type(plateField(), q("C"));
    checkPlate();
    EXPECT_FALSE(redBorder());
    EXPECT_TRUE(searching());
}

TEST_F(LicenseFormTest, EveryPlateFormStartsWithoutPlateAndState)
{
    open();
    app().setLicensePlate(q("OLD123"));
    app().setSelectedState(q("Ohio"));
    click("lcnbtn");
    EXPECT_TRUE(app().licensePlate.isEmpty());
    EXPECT_TRUE(app().selectedState.isEmpty());
    EXPECT_TRUE(app().selectedStateCode.isEmpty());
    EXPECT_TRUE(plateField()->text().isEmpty());
    EXPECT_EQ(picker()->currentIndex(), -1);
    EXPECT_EQ(picker()->placeholderText(), q("Select state"));

    // Back to VIN mode and again to plate mode: a new form.
    type(plateField(), q("AB12CD"));
    chooseState(q("Texas"));
    click("vinbtn");
    EXPECT_EQ(licenseForm(), nullptr);
    click("lcnbtn");
    EXPECT_TRUE(plateField()->text().isEmpty());
    EXPECT_EQ(picker()->currentIndex(), -1);
}

TEST_F(LicenseFormTest, ThePickerListsTheStatesAndChoosingOneKeepsItsCode)
{
    openPlateMode();
    QStringList names;
    for (const auto &state : usaStates())
        names << QString::fromStdString(state.at("name").get<std::string>());
    EXPECT_EQ(licenseForm()->statesDropDown()->entries(), names);
    ASSERT_EQ(picker()->count(), int(names.size()));
    EXPECT_EQ(picker()->itemText(0), q("Alabama"));
    EXPECT_EQ(picker()->objectName(), q("dropdown"));

    // A tap beside the opened list closes it without a choice.
    click(picker());
    ASSERT_EQ(root->overlay()->count(), 1);
    QTest::mouseClick(root->overlay()->childAt(QPoint(5, 5)), Qt::LeftButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(root->overlay()->count(), 0);
    EXPECT_TRUE(app().selectedState.isEmpty());

    chooseState(q("New York"));
    EXPECT_EQ(app().selectedState, q("New York"));
    EXPECT_EQ(app().selectedStateCode, q("NY"));
    EXPECT_EQ(picker()->currentText(), q("New York"));

    // Deleting the whole plate empties the state too; the picker shows its hint
    // at its next rebuild and the check asks for a state.
    type(plateField(), q("AB12C"));
    plateField()->selectAll();
    QTest::keyClick(plateField(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(app().selectedState.isEmpty());
    type(plateField(), q("AB12C"));
    EXPECT_EQ(picker()->currentIndex(), -1);
    checkPlate();
    EXPECT_EQ(textOf("stateMessage"), q("Select state"));
    EXPECT_FALSE(searching());
}

TEST_F(LicenseFormTest, TheOpenStateListFollowsTheWindowShrinkingAndGrowing)
{
    openPlateMode();
    click(picker());
    auto *list = root->overlay()->findChild<QListWidget *>(q("dropdownList"));
    ASSERT_NE(list, nullptr);
    const int fullHeight = list->height();

    // The smallest window: the list ends at the window's edge, its lower border
    // in sight, and scrolls what no longer shows.
    resizeWindow(1200, 650);
    ASSERT_EQ(root->overlay()->count(), 1);
    list = root->overlay()->findChild<QListWidget *>(q("dropdownList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(root->rect().contains(placeInWindow(list))) << placeInWindow(list).bottom();
    EXPECT_LT(list->height(), fullHeight);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(list->width(), picker()->width() + 2);

    resizeWindow(1280, 1000);
    ASSERT_EQ(root->overlay()->count(), 1);
    EXPECT_EQ(list->height(), fullHeight);
    EXPECT_TRUE(root->rect().contains(placeInWindow(list)));
}

TEST_F(LicenseFormTest, OfflineTheCheckShowsTheOfflineNoticeAndStartsNothing)
{
    openPlateMode();
    type(plateField(), q("AB12CD"));
    chooseState(q("New York"));
    app().isOnline = false;
    checkPlate();
    ASSERT_TRUE(root->snackbars()->current().has_value());
    EXPECT_EQ(root->snackbars()->current()->title, q("No Internet connection"));
    // A second check while the notice shows queues no other.
    checkPlate();
    EXPECT_EQ(root->snackbars()->queued(), 0);
    EXPECT_FALSE(searching());
    EXPECT_EQ(requestsTo(backend, "//api/license-plate-decode"), 0u);
}

// The state hint starts 16 px from the border on its reading side, and the
// arrow sits 8 px from the other border, in both directions.
TEST_F(LicenseFormTest, ThePickersPaddingIsMirroredRightToLeft)
{
    openPlateMode();
    QComboBox *combo = picker();
    ASSERT_EQ(combo->currentIndex(), -1);
    const auto gaps = [combo](Qt::LayoutDirection direction) {
        combo->setLayoutDirection(direction);
        const QImage image = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect hint = test::inkBounds(image, test::near(QColor(0xFF9E9E9E), 12));
        const QRect arrow = test::inkBounds(image, test::near(darkGrey(), 12));
        const int last = image.width() - 1;
        // {leading gap of the hint, trailing gap of the arrow}
        return direction == Qt::RightToLeft ? std::pair{last - hint.right(), arrow.left()}
                                            : std::pair{hint.left(), last - arrow.right()};
    };
    const auto [hintLtr, arrowLtr] = gaps(Qt::LeftToRight);
    const auto [hintRtl, arrowRtl] = gaps(Qt::RightToLeft);
    combo->setLayoutDirection(Qt::LeftToRight);
    EXPECT_GE(hintLtr, 16);
    EXPECT_LE(hintLtr, 20);
    EXPECT_NEAR(hintRtl, hintLtr, 2);
    EXPECT_NEAR(arrowRtl, arrowLtr, 2);
}
