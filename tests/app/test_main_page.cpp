// The app frame: links, logo, credits, initials, the account menu and its
// placement, the footer, and log out.

#include "pages/korvo_support_screen.h"
#include "app/main_page.h"
#include "database/database.h"
#include "kelt/kelt.h"
#include "pages/auth/login_widget.h"
#include "pages/select_package_screen.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/focus.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/data_protection.h"
#include "utils/preferences.h"
#include "utils/routes.h"
#include "pages/error_vin/error_vin_screen.h"
#include "sardel/ui/toast.h"
#include "widgets/language_dropdown.h"
#include "widgets/menu_item.h"
#include "widgets/nav_button.h"
#include "widgets/page_placeholder.h"

#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include "tests/support/joined_letters.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace korvo;
using korvo::test::waitUntil;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// The frame's timers run on the real clock.
class Frame : public korvo::test::AppFixture
{
protected:
    Frame() : AppFixture(Ground{.manualClock = false}) {}

    void SetUp() override
    {
        AppFixture::SetUp();
        // The home page refreshes the profile and the plans: on loopback only.
        korvo::test::pointDeploymentAt(korvo::test::StandIns{&backend, &middleware});
    }

    void signIn(int credits, const char *name)
    {
        app().setUserEmail(q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann"));
        app().userCredits = credits;
        app().userProfile.name = std::string(name);
        app().notifyListeners();
    }
    MainPage *open(int width = 1280)
    {
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(q("/"), [] { return new MainPage(); });
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(width, 900);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        return page();
    }
    // Opened in Arabic (right to left) or in English, settled.
    MainPage *openIn(bool arabic)
    {
        if (arabic) {
            sardel::Translations::instance().setLocale({q("ar"), q("AR")});
            QApplication::setLayoutDirection(Qt::RightToLeft);
        }
        MainPage *frame = open();
        settle();
        return frame;
    }
    MainPage *page() const { return qobject_cast<MainPage *>(root->navigator()->currentScreen()); }
    // Lets a burst of changes rebuild the frame.
    void settle() { QTest::qWait(1); QCoreApplication::processEvents(); }
    template<class T>
    T *find(const char *name) const
    {
        return page() ? page()->findChild<T *>(q(name)) : nullptr;
    }
    QStringList links() const
    {
        QStringList out;
        if (auto *row = find<QWidget>("pageLinks"))
            for (auto *button : row->findChildren<NavButton *>())
                out << button->objectName();
        return out;
    }

    korvo::test::StandIn backend;
    korvo::test::StandIn middleware;
};

} // namespace

TEST_F(Frame, TheLogoShowsOnlyInWindowsWiderThan800)
{
    open(800);
    settle();
    EXPECT_EQ(find<QLabel>("appLogo"), nullptr);
    root->resize(801, 900);
    settle();
    ASSERT_NE(find<QLabel>("appLogo"), nullptr);
    EXPECT_EQ(find<QLabel>("appLogo")->width(), 240);
    root->resize(800, 900);
    settle();
    EXPECT_EQ(find<QLabel>("appLogo"), nullptr);
}

TEST_F(Frame, SignedOutAndSignedInLinksCreditsAndAvatar)
{
    open();
    settle();
    EXPECT_EQ(links(), (QStringList{q("link_search"), q("link_my_reports"), q("link_upcoming_services")}));
    EXPECT_EQ(find<QWidget>("creditsPill"), nullptr);
    EXPECT_EQ(find<QWidget>("avatar"), nullptr);
    EXPECT_EQ(find<QWidget>("menuButton"), nullptr);
    ASSERT_NE(find<QAbstractButton>("signInButton"), nullptr);
    EXPECT_EQ(find<QAbstractButton>("signInButton")->text(), q("Sign in"));

    signIn(3, "Ann Lee");
    app().setVin(q("1HGCM82633A004352"));
    settle();
    EXPECT_EQ(links(),
              (QStringList{q("link_search"), q("link_my_reports"), q("link_upcoming_services"), q("link_pricing")}));
    EXPECT_EQ(find<QAbstractButton>("signInButton"), nullptr);
    QWidget *pill = find<QWidget>("creditsPill");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->accessibleName(), q("Credits (3)"));
    EXPECT_EQ(find<QWidget>("avatar")->accessibleName(), q("AL"));

    QTest::mouseClick(pill, Qt::LeftButton);
    settle();
    EXPECT_EQ(app().selectedIndex, 4);
    EXPECT_TRUE(app().vin.isEmpty());
    EXPECT_NE(find<SelectPackageScreen>("SelectPackageScreen"), nullptr);
    EXPECT_TRUE(find<NavButton>("link_pricing")->isSelected());
    EXPECT_FALSE(find<NavButton>("link_search")->isSelected());
}

TEST_F(Frame, InitialsOfTheProfileName)
{
    struct Case
    {
        const char *name;
        const char *email;
        const char *initials;
    };
    const Case cases[] = {
        {"ann lee", "x@example.com", "AL"},  {"ann", "x@example.com", "a"},
        {"  Ann Lee Smith ", "", "AL"},       {"", "zoe@example.com", "Z"},
        {"   ", "zoe@example.com", "Z"},      {"Ann  lee", "", "AL"},
        {"", "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MainPage::shortNameFor(q(c.name), q(c.email)), q(c.initials)) << c.name;
}

TEST_F(Frame, HelpInTheFooterAndInTheMenuShowsTheSupportPage)
{
    signIn(1, "Ann Lee");
    MainPage *frame = open();
    settle();
    QTest::mouseClick(find<QAbstractButton>("footerHelp"), Qt::LeftButton);
    settle();
    EXPECT_EQ(app().selectedIndex, 6);
    ASSERT_NE(find<KorvoSupportScreen>("KorvoSupportScreen"), nullptr);

    app().setSelectedIndex(0);
    settle();
    frame->openMenu();
    ASSERT_TRUE(frame->isMenuOpen());
    auto *support = frame->menuPanel()->findChild<MenuItem *>(q("menu_help_and_support"));
    ASSERT_NE(support, nullptr);
    QTest::mouseClick(support, Qt::LeftButton);
    settle();
    EXPECT_EQ(app().selectedIndex, 6);
    EXPECT_FALSE(frame->isMenuOpen());
    EXPECT_EQ(sardel::OverlayLayer::root()->count(), 0);
}

TEST_F(Frame, TheMenuOpensBelowTheArrowAndMirrorsItsPlaceForArabic)
{
    signIn(1, "Ann Lee");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        MainPage *frame = openIn(arabic);
        QWidget *arrow = find<QWidget>("menuButton");
        ASSERT_NE(arrow, nullptr);
        const QPoint arrowLeft = arrow->mapTo(root.get(), QPoint(0, 0));
        frame->openMenu();
        ASSERT_NE(frame->menuPanel(), nullptr);
        const QPoint panel = frame->menuPanel()->mapTo(root.get(), QPoint(0, 0));
        EXPECT_EQ(panel.x(), arabic ? arrowLeft.x() : arrowLeft.x() - 180);
        EXPECT_EQ(panel.y(), arrowLeft.y() + 10 + 40);
        EXPECT_EQ(frame->menuPanel()->width(), 240);
        // A press outside the panel closes it.
        const QPoint outside(5, 600);
        QWidget *under = root->childAt(outside);
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->objectName(), q("accountMenuBarrier"));
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(root.get(), outside));
        settle();
        EXPECT_FALSE(frame->isMenuOpen());
    }
}

TEST_F(Frame, TheOpenMenuFollowsTheArrowAndStaysInsideTheWindow)
{
    signIn(1, "Ann Lee");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        MainPage *frame = openIn(arabic);
        frame->openMenu();
        ASSERT_NE(frame->menuPanel(), nullptr);
        // Narrower and lower, then below the logo's width (the bar is made anew), then back.
        for (const QSize size : {QSize(1200, 650), QSize(1000, 650), QSize(760, 650), QSize(1600, 1000)}) {
            SCOPED_TRACE(size.width());
            root->resize(size);
            settle();
            ASSERT_TRUE(frame->isMenuOpen());
            QWidget *arrow = find<QWidget>("menuButton");
            ASSERT_NE(arrow, nullptr);
            const QPoint arrowLeft = arrow->mapTo(root.get(), QPoint(0, 0));
            const QRect panel(frame->menuPanel()->mapTo(root.get(), QPoint(0, 0)), frame->menuPanel()->size());
            EXPECT_EQ(panel.x(), arabic ? arrowLeft.x() : arrowLeft.x() - 180);
            EXPECT_EQ(panel.y(), arrowLeft.y() + 10 + 40);
            EXPECT_TRUE(root->rect().contains(panel));
        }
        frame->closeMenu();
    }
}

TEST_F(Frame, TheMenuEntriesFollowTheSignInState)
{
    signIn(2, "Ann Lee");
    MainPage *frame = open();
    settle();
    frame->openMenu();
    QStringList names;
    for (auto *item : frame->menuPanel()->findChildren<MenuItem *>())
        names << item->objectName();
    EXPECT_EQ(names, (QStringList{q("menu_account_details"), q("menu_order_history_a"), q("menu_help_and_support"),
                                  q("menu_live_chat"), q("menu_logout")}));
    // Every entry fits in the panel, also after the frame rebuilt with it open.
    settle();
    int entriesHeight = 0;
    for (auto *item : frame->menuPanel()->findChildren<MenuItem *>()) {
        EXPECT_TRUE(item->isVisible());
        entriesHeight += item->height();
    }
    EXPECT_GE(frame->menuPanel()->height(), entriesHeight);
    ASSERT_NE(frame->menuPanel()->findChild<QLabel *>(q("menuEmail")), nullptr);
    EXPECT_EQ(frame->menuPanel()->findChild<QLabel *>(q("menuEmail"))->text(), q("ann@example.com"));

    // Signed out while the menu is open: the sign-in entry takes the place of the account's.
    app().signOut();
    settle();
    ASSERT_TRUE(frame->isMenuOpen());
    names.clear();
    for (auto *item : frame->menuPanel()->findChildren<MenuItem *>())
        names << item->objectName();
    EXPECT_EQ(names, (QStringList{q("menu_help_and_support"), q("menu_live_chat"), q("menu_signin")}));
}

TEST_F(Frame, LogOutEmptiesTheListsSignsOutAndLeavesOnlyTheSignInScreen)
{
    signIn(2, "Ann Lee");
    db().decodeReports.resize(2);
    db().historyReports.resize(1);
    MainPage *frame = open();
    settle();
    frame->openMenu();
    auto *logout = frame->menuPanel()->findChild<MenuItem *>(q("menu_logout"));
    ASSERT_NE(logout, nullptr);
    QTest::mouseClick(logout, Qt::LeftButton);
    settle();
    EXPECT_FALSE(app().isLoggedIn());
    EXPECT_TRUE(db().decodeReports.empty());
    EXPECT_TRUE(db().historyReports.empty());
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_NE(qobject_cast<LoginWidget *>(root->navigator()->currentScreen()), nullptr);
    EXPECT_EQ(sardel::OverlayLayer::root()->count(), 0);
}

namespace {

// The profile as builds before the protection wrote it: the user id in the clear.
class ClearIdUserAdapter final : public kelt::RecordAdapter<User>
{
public:
    int typeId() const override { return User::kTypeId; }
    User readRecord(kelt::Reader &) const override { return {}; }
    void writeRecord(kelt::Writer &writer, const User &user) const override
    {
        writer.writeFieldCount(2);
        writer.writeField(2, user.email);
        writer.writeField(10, user.uid);
    }
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

TEST_F(Frame, TheUserIdIsStoredOnlyProtectedForItsOwnerAndNotAtAllAfterLogOut)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = home.filePath(q("Documents"));
    const QString users = folder + q("/app_users.kelt");
    {
        // An earlier build kept the id in the clear, a new profile at each start,
        // in a file others could read.
        kelt::Store earlier(folder.toStdString());
        earlier.registerAdapter(std::make_shared<ClearIdUserAdapter>());
        User profile;
        profile.email = "ann@example.com";
        profile.uid = "uid-ann-old";
        for (int start = 0; start < 3; ++start)
            earlier.openBox("app_users")->add(kelt::Value::record(profile));
        earlier.closeAll();
        ::chmod(QFile::encodeName(users).constData(), 0644);
    }
    std::shared_ptr<Database> database = korvo::test::await(Database::bootstrap(folder));
    ASSERT_TRUE(database);
    db().setDatabase(database);
    // Read as the earlier build wrote it.
    const std::optional<User> earlier = db().getUser(q("ann@example.com"));
    ASSERT_TRUE(earlier);
    EXPECT_EQ(earlier->uid.value_or(""), "uid-ann-old");

    signIn(2, "Ann Lee");
    app().userProfile.email = "ann@example.com";
    app().setUserCredits(2); // the profile takes the user id
    db().setUser(app());
    const std::optional<User> stored = db().getUser(q("ann@example.com"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->uid.value_or(""), "uid-ann");
    // One profile: the earlier copies went, and no frame keeps their bytes.
    EXPECT_EQ(database->users->size(), 1u);
    EXPECT_FALSE(bytesOf(users).contains("uid-ann"));
    EXPECT_FALSE(Preferences::instance().getString(q("firebase_uid")).value_or(QString()).contains(q("uid-ann")));
    ASSERT_TRUE(Preferences::instance().flush());

    // Readable by their owner only.
    for (const QString &file : {users, folder + q("/app_users.lock"), folder + q("/decoded.kelt"), Preferences::defaultFilePath(),
                                QString::fromStdString(dataprotection::keyFilePath())})
        EXPECT_EQ(modeOf(file), mode_t(0600)) << file.toStdString();
    for (const QString &dir : {QFileInfo(Preferences::defaultFilePath()).absolutePath(),
                               QFileInfo(QString::fromStdString(dataprotection::keyFilePath())).absolutePath()})
        EXPECT_EQ(modeOf(dir), mode_t(0700)) << dir.toStdString();

    MainPage *frame = open();
    settle();
    frame->openMenu();
    auto *logout = frame->menuPanel()->findChild<MenuItem *>(q("menu_logout"));
    ASSERT_NE(logout, nullptr);
    const QByteArray protectedId = bytesOf(users);
    QTest::mouseClick(logout, Qt::LeftButton);
    settle();
    EXPECT_FALSE(app().isLoggedIn());
    EXPECT_FALSE(db().getUser(q("ann@example.com")));
    EXPECT_EQ(database->users->size(), 0u);
    // Not even the protected form is left in the file.
    EXPECT_LT(bytesOf(users).size(), protectedId.size());
    EXPECT_FALSE(bytesOf(users).contains("ann@example.com"));
    EXPECT_EQ(Preferences::instance().getString(q("firebase_uid")).value_or(QString()), QString());
    root.reset();
    sardel::Providers::instance().clear();
}

TEST_F(Frame, TheFooterDropDownTheOpenMenuAndTheLogoLastAcrossRebuilds)
{
    signIn(2, "Ann Lee");
    MainPage *frame = open();
    settle();
    LanguageDropdown *dropdown = frame->languageDropdown();
    ASSERT_NE(dropdown, nullptr);
    ASSERT_TRUE(dropdown->isVisible());
    QComboBox *combo = dropdown->comboBox();
    ASSERT_TRUE(waitUntil([&] { return combo->currentIndex() >= 0; })); // the stored choice read

    // "System Default" chosen as the user does: the footer keeps showing it,
    // through the rebuilds the choice itself and later notifications bring.
    const int systemDefault = combo->findText(kSystemDefault);
    ASSERT_GE(systemDefault, 0);
    combo->showPopup();
    QListWidget *list = dropdown->openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(systemDefault)).center());
    ASSERT_TRUE(waitUntil([&] { return dropdown->openList() == nullptr; }));
    settle();
    app().notifyListeners();
    settle();
    EXPECT_EQ(frame->languageDropdown(), dropdown);
    EXPECT_EQ(dropdown->comboBox(), combo);
    EXPECT_EQ(combo->currentText(), kSystemDefault);
    EXPECT_TRUE(combo->isVisible());

    // An open list stays open while a background answer rebuilds the frame
    // around the same drop-down.
    combo->showPopup();
    list = dropdown->openList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    app().setUserCredits(5);
    settle();
    ASSERT_NE(find<QWidget>("creditsPill"), nullptr); // the frame did rebuild
    EXPECT_EQ(dropdown->openList(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(frame->languageDropdown(), dropdown);
    EXPECT_EQ(dropdown->comboBox(), combo);
    EXPECT_EQ(combo->currentText(), kSystemDefault);
    combo->hidePopup();
    settle();

    // The logo is read once; the open menu keeps its entries until what they
    // show changes.
    QLabel *logo = find<QLabel>("appLogo");
    ASSERT_NE(logo, nullptr);
    frame->openMenu();
    settle();
    const QList<MenuItem *> entries = frame->menuPanel()->findChildren<MenuItem *>();
    ASSERT_FALSE(entries.isEmpty());
    app().setUserCredits(6);
    app().notifyListeners();
    settle();
    EXPECT_EQ(find<QLabel>("appLogo"), logo);
    ASSERT_TRUE(frame->isMenuOpen());
    EXPECT_EQ(frame->menuPanel()->findChildren<MenuItem *>(), entries);
    app().setUserEmail(q("ann.lee@example.com"));
    settle();
    EXPECT_EQ(frame->menuPanel()->findChild<QLabel *>(q("menuEmail"))->text(), q("ann.lee@example.com"));
    frame->closeMenu();
}

// The back key and the mouse's back button are back presses on the frame
// (a second one leaves); the keyboard's back sequence, Alt+Left, means
// "back" on every screen and on the frame does nothing.
TEST_F(Frame, TheBackKeyAndTheMouseBackButtonAreBackPressesButAltLeftNeverLeaves)
{
    const std::function<void(QWidget *)> presses[] = {
        [](QWidget *window) { QTest::keyClick(window, Qt::Key_Back); },
        [](QWidget *window) { QTest::mouseClick(window, Qt::BackButton, {}, QPoint(600, 400)); },
    };
    for (std::size_t i = 0; i < std::size(presses); ++i) {
        SCOPED_TRACE(i);
        open();
        settle();
        presses[i](root.get());
        EXPECT_EQ(root->toasts()->showing(), QStringList{q("Tap back again to exit the app")});
        // An ordinary key is no back press, nor is a bare Backspace, which some
        // platforms list among their back sequences: it edits text.
        QTest::keyClick(root.get(), Qt::Key_Left);
        QTest::keyClick(root.get(), Qt::Key_Backspace);
        EXPECT_EQ(root->toasts()->showing().size(), 1);
    }
    open();
    settle();
    ASSERT_TRUE(QKeySequence::keyBindings(QKeySequence::Back).contains(QKeySequence(Qt::ALT | Qt::Key_Left)));
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(root.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->navigator()->depth(), 1);
}

// Long translations of the menu's entries wrap inside the 240-wide panel: every
// entry is as high as its wrapped title needs, and the panel holds them all.
TEST_F(Frame, EveryMenuEntryIsWholeInLanguagesWithLongTitles)
{
    signIn(1, "Ann Lee");
    for (const char *language : {"fr", "pt", "th", "de"}) {
        SCOPED_TRACE(language);
        sardel::Translations::instance().setLocale({q(language), QString()});
        MainPage *frame = open();
        settle();
        frame->openMenu();
        settle();
        QWidget *panel = frame->menuPanel();
        ASSERT_NE(panel, nullptr);
        for (MenuItem *item : panel->findChildren<MenuItem *>()) {
            SCOPED_TRACE(item->titleLabel()->text().toStdString());
            QLabel *title = item->titleLabel();
            EXPECT_GE(title->height(), title->heightForWidth(title->width()));
            EXPECT_TRUE(panel->rect().contains(item->geometry()));
        }
        frame->closeMenu();
    }
}

// The app state opens the frame, the sign-in and the incorrect-VIN screens by
// name; the names must make those screens, and an unknown one nothing at all.
TEST_F(Frame, TheNamedRoutesMakeTheirScreensAndAnUnknownNameLeavesTheStack)
{
    open();
    sardel::Navigator *navigator = root->navigator();

    std::unique_ptr<QWidget> frame(sardel::Navigator::makeRoute(route::kFrame));
    EXPECT_NE(qobject_cast<MainPage *>(frame.get()), nullptr);
    std::unique_ptr<QWidget> incorrect(sardel::Navigator::makeRoute(route::kIncorrectVin));
    EXPECT_NE(qobject_cast<ErrorVinScreen *>(incorrect.get()), nullptr);

    EXPECT_EQ(sardel::Navigator::makeRoute("no-such-screen"), nullptr);
    EXPECT_EQ(navigator->replaceNamed("no-such-screen"), nullptr);
    EXPECT_EQ(navigator->pushNamedAndRemoveAll("no-such-screen"), nullptr);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_NE(page(), nullptr);

    // After a failed account sync the state puts the sign-in in the frame's place;
    // once signed in, the frame is the only screen again.
    ASSERT_NE(navigator->replaceNamed(route::kSignInThenFrame), nullptr);
    auto *signIn = qobject_cast<LoginWidget *>(navigator->currentScreen());
    ASSERT_NE(signIn, nullptr);
    EXPECT_EQ(navigator->depth(), 1);
    ASSERT_NE(navigator->pushNamedAndRemoveAll(route::kFrame), nullptr);
    EXPECT_TRUE(korvo::test::waitUntil([&] { return page() != nullptr && navigator->depth() == 1; }));
}

// Every page of the frame, the open menu with it, shows its Arabic texts with
// their letters joined, none in a light or letter-spaced face.
TEST_F(Frame, EveryPageKeepsItsArabicLettersJoined)
{
    signIn(3, "Ann Lee");
    MainPage *frame = openIn(true);
    ASSERT_NE(frame, nullptr);
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        app().setSelectedIndex(index);
        settle();
        frame->openMenu();
        settle();
        EXPECT_EQ(korvo::test::joinedTextsPulledApart(root.get()), QStringList());
        frame->closeMenu();
    }
}

// The footer's language list opens as a panel inside the window, whichever
// item is current (Thai's is the last, which opens it upwards over the page),
// and closes on Escape.
TEST_F(Frame, TheFooterLanguageListOpensInsideTheWindow)
{
    for (const QString &stored : {q("English"), q("ภาษาไทย")}) {
        SCOPED_TRACE(stored.toStdString());
        Preferences::instance().setString(q("lang"), stored);
        MainPage *frame = open();
        settle();
        LanguageDropdown *dropdown = frame->languageDropdown();
        ASSERT_NE(dropdown, nullptr);
        QComboBox *combo = dropdown->comboBox();
        ASSERT_TRUE(waitUntil([&] { return combo->currentIndex() >= 0; }));
        combo->showPopup();
        QListWidget *list = dropdown->openList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->window(), root.get());
        EXPECT_EQ(list->count(), LanguageDropdown::items().size());
        EXPECT_EQ(list->currentItem()->text(), stored);
        const QRect panel(list->parentWidget()->mapTo(root.get(), QPoint(0, 0)), list->parentWidget()->size());
        EXPECT_TRUE(root->rect().contains(panel));
        EXPECT_GE(panel.height(), list->sizeHintForRow(0) * 3);
        // The footer is at the window's bottom: the list stands above the box.
        EXPECT_LE(panel.bottom(), combo->mapTo(root.get(), QPoint(0, 0)).y());
        QTest::keyClick(list, Qt::Key_Escape);
        EXPECT_EQ(dropdown->openList(), nullptr);
        EXPECT_EQ(combo->currentText(), stored);
        root.reset();
    }
}

// By keyboard the frame reads in the order it is built: the page's own
// controls (the VIN field first, where the focus starts) before the footer,
// the state picker between the plate and its check button; Enter in a
// lookup field checks it as the button does.
TEST_F(Frame, TabGoesInBuildOrderAndEnterInALookupFieldChecksIt)
{
    open();
    settle();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    auto *vin = find<QLineEdit>("vinfield");
    ASSERT_NE(vin, nullptr);
    EXPECT_TRUE(vin->hasFocus());
    const QList<QWidget *> order = sardel::focus::tabOrder(page());
    auto at = [&order, this](const char *name) { return order.indexOf(find<QWidget>(name)); };
    EXPECT_GE(at("vinfield"), 0);
    EXPECT_LT(at("vinfield"), at("footerHelp"));
    EXPECT_LT(at("lcnbtn"), at("vinfield"));

    QTest::keyClick(vin, Qt::Key_Return);
    settle();
    EXPECT_EQ(find<QLabel>("vinErrorMessage")->text(), q("Please enter VIN number."));

    // Tab from the mode switch goes on to the plate form's own controls.
    QTest::mouseClick(find<QWidget>("lcnbtn"), Qt::LeftButton);
    settle();
    const QList<QWidget *> plateOrder = sardel::focus::tabOrder(page());
    auto plateAt = [&plateOrder, this](const char *name) { return plateOrder.indexOf(find<QWidget>(name)); };
    EXPECT_GE(plateAt("dropdown"), 0);
    EXPECT_LT(plateAt("licensefield"), plateAt("dropdown"));
    EXPECT_LT(plateAt("dropdown"), plateAt("checkPlateButton"));
    EXPECT_LT(plateAt("checkPlateButton"), plateAt("footerHelp"));
    auto *plate = find<QLineEdit>("licensefield");
    plate->setFocus();
    QTest::keyClick(plate, Qt::Key_Return);
    settle();
    EXPECT_EQ(find<QLabel>("plateMessage")->text(), q("Please enter license plate"));
}

// A press on the mode switch rebuilds the page: the focus stays on the
// switch's button of the same name, not at the top of the window.
TEST_F(Frame, TheModeSwitchKeepsTheFocusAcrossItsRebuild)
{
    open();
    settle();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    for (const char *mode : {"lcnbtn", "vinbtn"}) {
        SCOPED_TRACE(mode);
        QWidget *button = find<QWidget>(mode);
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
        settle();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused->objectName(), q(mode));
        EXPECT_TRUE(focused->isVisible());
    }
}
