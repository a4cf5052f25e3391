// The home page in VIN mode: the length rules of Check VIN and their messages,
// the lookup that starts without waiting, the classic-vehicle question, the
// sample VIN, the credits line, the counter, the help overlay and the clear
// icon, and the field across the frame's rebuilds and a return to the page.

#include "tests/home/home_support.h"

#include "config/config.h"
#include "widgets/vin_chars_count.h"

#include <QClipboard>
#include <QToolButton>

using namespace korvo;
using namespace korvo::test;

namespace {

const QString kVin = q("1HGCM82633A004352");

class VinFormTest : public HomeTest
{
protected:
    QToolButton *icon() const { return find<QToolButton>("vinFieldIcon"); }
    bool iconShowsHelp() const { return icon() && icon()->property("showsHelp").toBool(); }
    VinCharsCount *counter() const
    {
        auto *count = find<VinCharsCount>("vinCharsCount");
        return count && count->isVisibleTo(home()) ? count : nullptr;
    }
    QWidget *dialog() const { return root->findChild<QWidget *>(q("classicDialog")); }
};

} // namespace

TEST_F(VinFormTest, TheFieldKeepsLettersAndDigitsUpperCasedUpTo17)
{
    open();
    QLineEdit *field = vinForm()->field();
    EXPECT_EQ(field->objectName(), q("vinfield"));
    type(field, q("1hg-cm 826"));
    EXPECT_EQ(field->text(), q("1HGCM826"));
    EXPECT_EQ(app().vin, q("1HGCM826"));
    type(field, q("33a0043529")); // the 18th character is refused
    EXPECT_EQ(field->text(), kVin);
    EXPECT_TRUE(field->hasFocus()); // the frame rebuilt at every key and the typing went on
    // A tap on the page beside the controls takes the focus away.
    QWidget *page = find("homeContent");
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(10, page->height() - 10));
    settle();
    EXPECT_FALSE(field->hasFocus());

    // A long paste keeps its first 17 characters, the cursor after them.
    field->clear();
    QApplication::clipboard()->setText(q("5gakrbkd0hj216562-extra-characters"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(field->text(), q("5GAKRBKD0HJ216562"));
    EXPECT_EQ(field->cursorPosition(), 17);
}

TEST_F(VinFormTest, CheckVinByLength)
{
    struct Case
    {
        const char *vin;
        const char *message;
        bool classic;
    };
    const Case cases[] = {
        {"", "Please enter VIN number.", false},
        {"ABCD", "Please enter a valid VIN.", false},
        {"1HGCM82633A0043", "Oops! looks like you're missing some characters.", false},
        {"1HGCM82633A00435", "Oops! looks like you're missing some characters.", false},
        // Only a VIN put in from the shared state can be this long.
        {"1HGCM82633A0043521", "VIN Number must contain 17 characters - 18", false},
        {"ABCDE", "<none>", true},
        {"1HGCM82633A004", "<none>", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vin);
        freshState();
        open();
        app().setVin(q(c.vin));
        settle();
        EXPECT_EQ(vinForm()->field()->text(), q(c.vin));
        checkVin();
        EXPECT_EQ(textOf("vinErrorMessage"), q(c.message));
        EXPECT_EQ(dialog() != nullptr, c.classic);
        EXPECT_FALSE(searching());
        EXPECT_EQ(requestsTo(middleware, ""), 0u);
        if (!c.classic) {
            EXPECT_EQ(counter(), nullptr); // hidden while a message shows
            // The first edit takes the message away.
            type(vinForm()->field(), q("X"));
            EXPECT_EQ(textOf("vinErrorMessage"), q("<none>"));
            EXPECT_NE(counter(), nullptr);
        }
    }
}

TEST_F(VinFormTest, AFullVinStartsTheLookupAndOpensTheSearchingScreenAtOnce)
{
    open();
    app().setLicensePlate(q("ABC123"));
    app().setSelectedState(q("Ohio"));
    typeVin(kVin);
    checkVin();
    // The middleware never answers: the screen opened before the lookup's outcome.
    EXPECT_TRUE(searching());
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(app().loading);
    EXPECT_TRUE(app().licensePlate.isEmpty());
    EXPECT_TRUE(app().selectedState.isEmpty());
    EXPECT_FALSE(app().isSampleReport);
    EXPECT_TRUE(waitUntil([&] { return requestsTo(middleware, "/api/vindecipher/vin-decode/" + kVin.toUtf8()) == 1; }));
}

TEST_F(VinFormTest, TheClassicQuestion)
{
    struct Case
    {
        const char *name;
        const char *press; // the answer button, or nothing for a tap beside the dialog
        bool searchingScreen;
        bool decodeStarted;
    };
    const Case cases[] = {
        {"yes", "classicYes", true, true},
        {"no", "classicNo", false, true},
        {"tap outside", nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        open();
        app().setLicensePlate(q("ABC123"));
        typeVin(q("ab12c"));
        checkVin();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_TRUE(vinForm()->isClassic());
        EXPECT_TRUE(app().licensePlate.isEmpty());
        EXPECT_EQ(dialog()->findChild<QLabel *>(q("classicTitle"))->text(), q("Classic Vehicle"));
        EXPECT_EQ(dialog()->findChild<QLabel *>(q("classicQuestion"))->text(),
                  q("Is this vehicle a classic (Older than 1981)?"));
        if (c.press) {
            click(dialog()->findChild<QAbstractButton *>(q(c.press)));
        } else {
            QWidget *barrier = dialog()->parentWidget();
            QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
            settle();
        }
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(searching(), c.searchingScreen);
        const bool asked = waitUntil([&] { return requestsTo(backend, "//api/classicdecode?vin=AB12C") == 1; }, 300);
        EXPECT_EQ(asked, c.decodeStarted);
        EXPECT_EQ(requestsTo(middleware, ""), 0u); // no ordinary lookup
    }
}

// At the window's smallest size, in languages whose question wraps, the
// dialog keeps its title, question and answers whole and apart.
TEST_F(VinFormTest, TheClassicQuestionIsWholeAtTheSmallestWindowInEveryLanguage)
{
    for (const char *language : {"en", "fr", "pt", "de", "es", "th", "zh", "ar"}) {
        SCOPED_TRACE(language);
        freshState();
        open(QByteArray(language) == "ar");
        sardel::Translations::instance().setLocale({q(language), QString()});
        root->resize(1200, 650);
        typeVin(q("ab12c"));
        checkVin();
        QWidget *shown = dialog();
        ASSERT_NE(shown, nullptr);
        settle();
        const auto rectOf = [&](const char *name) {
            QWidget *part = shown->findChild<QWidget *>(q(name));
            return part ? QRect(part->mapTo(shown, QPoint(0, 0)), part->size()) : QRect();
        };
        for (const char *name : {"classicTitle", "classicQuestion"}) {
            auto *label = shown->findChild<QLabel *>(q(name));
            ASSERT_NE(label, nullptr);
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
        }
        const QRect title = rectOf("classicTitle");
        const QRect question = rectOf("classicQuestion");
        const QRect yes = rectOf("classicYes");
        EXPECT_GE(question.top() - title.bottom(), 12);
        EXPECT_GE(yes.top() - question.bottom(), 12);
        EXPECT_TRUE(shown->rect().contains(rectOf("classicNo")));
        EXPECT_GE(yes.height(), 70);
        EXPECT_TRUE(shown->parentWidget()->rect().contains(shown->geometry()));
    }
}

TEST_F(VinFormTest, OfflineTheClassicPathShowsTheOfflineNoticeUnlessASnackbarShows)
{
    open();
    app().isOnline = false;
    typeVin(q("AB12C"));
    checkVin();
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(root->snackbars()->current().has_value());
    EXPECT_EQ(root->snackbars()->current()->title, q("No Internet connection"));

    // With a snackbar already showing the question is asked all the same.
    checkVin();
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(root->snackbars()->queued(), 0);
}

TEST_F(VinFormTest, TheSampleVinFillsTheFieldAndOpensTheSearchingScreenWithoutValidation)
{
    open();
    app().setLicensePlate(q("ABC123"));
    typeVin(q("AB"));
    click("try_sample_vin");
    EXPECT_EQ(vinForm()->field()->text(), q("5GAKRBKD0HJ216562")); // the deployment's "sample_vin"
    EXPECT_EQ(app().vin, q("5GAKRBKD0HJ216562"));
    EXPECT_TRUE(app().isSampleReport);
    EXPECT_TRUE(app().licensePlate.isEmpty());
    EXPECT_TRUE(app().loading); // the sample waits a second before it shows
    EXPECT_TRUE(searching());
    EXPECT_EQ(vinForm()->errorMessage(), QString());
    clock.advance(1000);
    ASSERT_TRUE(app().showingVehicle.has_value());
    EXPECT_FALSE(app().loading);
    EXPECT_EQ(requestsTo(middleware, ""), 0u);
}

// The sample VIN is the one the built-in sample report is made for, whether
// the deployment file leaves "sample_vin" out or names another VIN.
TEST_F(VinFormTest, TheSampleVinDoesNotComeFromTheDeploymentFile)
{
    for (const char *setting : {"", "1HGCM82633A004352"}) {
        SCOPED_TRACE(setting);
        auto deployment = nlohmann::ordered_json::parse(deploymentFor(StandIns{&backend, &middleware}));
        if (*setting)
            deployment["config"]["sample_vin"] = setting;
        else
            deployment["config"].erase("sample_vin");
        writeDeploymentFile(deployment.dump());
        reloadConfig();
        open();
        click("try_sample_vin");
        EXPECT_EQ(vinForm()->field()->text(), q("5GAKRBKD0HJ216562"));
        EXPECT_EQ(app().vin, q("5GAKRBKD0HJ216562"));
        EXPECT_TRUE(app().isSampleReport);
        clock.advance(1000);
        ASSERT_TRUE(app().showingVehicle.has_value());
        EXPECT_EQ(app().showingVehicle->vin, "5GAKRBKD0HJ216562");
        root.reset();
    }
}

TEST_F(VinFormTest, TheCreditsLine)
{
    struct Case
    {
        std::optional<int> credits;
        const char *line;
    };
    const Case cases[] = {{std::nullopt, "<none>"}, {0, "<none>"}, {3, "You have 3 Credit(s) left"}};
    for (bool plate : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(plate ? "plate " : "vin ") + std::to_string(c.credits.value_or(-1)));
            freshState();
            User profile;
            if (c.credits)
                profile.credits = *c.credits;
            app().setUserProfile(profile);
            open();
            if (plate)
                click("lcnbtn");
            EXPECT_EQ(textOf("creditsLine"), q(c.line));
        }
    }
}

TEST_F(VinFormTest, TheCounterShowsFromTheFirstCharacterAndTurnsBlackWithATickAt17)
{
    open();
    EXPECT_EQ(counter(), nullptr);
    typeVin(q("1HGCM82633A0"));
    ASSERT_NE(counter(), nullptr);
    EXPECT_EQ(counter()->text(), q("Characters: (12)"));
    EXPECT_NE(counter()->textColour(), QColor(Qt::black));
    EXPECT_FALSE(counter()->showsTick());
    typeVin(q("04352"));
    ASSERT_NE(counter(), nullptr);
    EXPECT_EQ(counter()->text(), q("Characters: (17)"));
    EXPECT_EQ(counter()->textColour(), QColor(Qt::black));
    EXPECT_TRUE(counter()->showsTick());
}

TEST_F(VinFormTest, TheHelpOverlayOpensUnderTheFieldAndATapClosesIt)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        freshState();
        open(arabic);
        ASSERT_TRUE(iconShowsHelp());
        click(icon());
        VinTextField *field = vinField();
        ASSERT_TRUE(field->isOverlayShown());
        QWidget *panel = field->overlayPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        // The panel as wide as the field, its help part right under it.
        QWidget *box = field->fieldBox();
        const QPoint boxCorner = box->mapTo(root.get(), QPoint(0, 0));
        const QPoint panelCorner = panel->mapTo(root.get(), QPoint(0, 0));
        EXPECT_EQ(panel->width(), box->width());
        EXPECT_EQ(panelCorner.x(), boxCorner.x());
        EXPECT_EQ(panelCorner.y() + VinTextField::kArrowSize, boxCorner.y() + box->height());
        EXPECT_EQ(panel->findChildren<QWidget *>(q("vinHelpRow")).size(), 4);
        if (!arabic) {
            EXPECT_EQ(panel->findChild<QLabel *>(q("vinHelpTitle"))->text(),
                      q("You can find the VIN number in several places such as:"));
        }

        // A tap anywhere closes it: beside the panel, then on the panel itself.
        QWidget *tint = root->childAt(QPoint(5, 5));
        ASSERT_NE(tint, nullptr);
        EXPECT_EQ(tint->objectName(), q("vinHelpTint"));
        click(tint);
        EXPECT_FALSE(field->isOverlayShown());
        EXPECT_EQ(root->overlay()->count(), 0);
        click(icon());
        ASSERT_TRUE(field->isOverlayShown());
        click(field->overlayPanel()->findChild<QLabel *>(q("vinHelpTitle")));
        EXPECT_FALSE(field->isOverlayShown());
        EXPECT_EQ(root->overlay()->count(), 0);
    }
}

TEST_F(VinFormTest, TheHelpOverlayFollowsTheWindowShrinkingAndGrowingWhileOpen)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        freshState();
        open(arabic);
        click(icon());
        VinTextField *field = vinField();
        ASSERT_TRUE(field->isOverlayShown());
        const int fullHeight = VinTextField::kArrowSize + VinTextField::kPanelHeight;
        EXPECT_EQ(field->overlayPanel()->height(), fullHeight);

        // The smallest window: the panel gets no lower than the window's edge,
        // and what it holds shrinks with it instead of hanging out below.
        resizeWindow(1200, 650);
        ASSERT_TRUE(field->isOverlayShown());
        QWidget *panel = field->overlayPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(root->rect().contains(placeInWindow(panel))) << placeInWindow(panel).bottom();
        EXPECT_LT(panel->height(), fullHeight);
        auto *help = panel->findChild<QWidget *>(q("vinHelpPanel"));
        ASSERT_NE(help, nullptr);
        EXPECT_LE(help->geometry().bottom(), panel->rect().bottom());
        const QPoint boxCorner = field->fieldBox()->mapTo(root.get(), QPoint(0, 0));
        EXPECT_EQ(placeInWindow(panel).top() + VinTextField::kArrowSize, boxCorner.y() + field->fieldBox()->height());

        // Grown again, it has its whole height back.
        resizeWindow(1280, 1000);
        ASSERT_TRUE(field->isOverlayShown());
        EXPECT_EQ(field->overlayPanel()->height(), fullHeight);
        EXPECT_TRUE(root->rect().contains(placeInWindow(field->overlayPanel())));
    }
}

TEST_F(VinFormTest, WithTextTheIconClearsTheFieldAndTheSharedVin)
{
    open();
    typeVin(q("1HGCM8"));
    EXPECT_FALSE(iconShowsHelp());
    click(icon());
    EXPECT_TRUE(vinForm()->field()->text().isEmpty());
    EXPECT_TRUE(app().vin.isEmpty());
    EXPECT_TRUE(iconShowsHelp());
    EXPECT_EQ(root->overlay()->count(), 0);
}

TEST_F(VinFormTest, ThePageStaysAcrossFrameRebuildsAndComingBackShowsTheSharedVin)
{
    open();
    Home *page = home();
    typeVin(q("1HGCM82633A00435"));
    EXPECT_EQ(home(), page);

    app().setSelectedIndex(1);
    settle();
    EXPECT_EQ(home(), nullptr);
    app().setSelectedIndex(0);
    settle();
    ASSERT_NE(vinForm(), nullptr);
    EXPECT_EQ(vinForm()->field()->text(), q("1HGCM82633A00435"));
    EXPECT_FALSE(iconShowsHelp());

    // A VIN longer than 15 characters is kept in its VIN form: the field shows
    // the stored form once the user is no longer typing in it.
    type(vinForm()->field(), q("O"));
    EXPECT_EQ(vinForm()->field()->text(), q("1HGCM82633A00435O"));
    vinForm()->field()->clearFocus();
    app().notifyListeners();
    settle();
    EXPECT_EQ(vinForm()->field()->text(), q("1HGCM82633A004350"));
}

// Enter in the field checks the VIN as the button does: a short VIN asks the
// classic question, which holds the focus until it is answered.
TEST_F(VinFormTest, EnterInTheFieldAsksTheClassicQuestionAndTheDialogStays)
{
    open();
    typeVin(q("1HGCM82633A0"));
    // The key goes down in the field and comes up wherever the focus is then.
    QTest::keyPress(vinForm()->field(), Qt::Key_Return);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    QTest::qWait(200);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(root->navigator()->depth(), 2);
    EXPECT_TRUE(dialog()->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settle();
    EXPECT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isAncestorOf(QApplication::focusWidget()));
}
