// The About, help and privacy pages: signing in from the About page, the help
// page's mail button with and without a mail program, the privacy page's
// loading text and links, and the frame's pages and footer link to them.

#include "tests/account/account_support.h"

#include "app/main_page.h"
#include "pages/about/about_screen.h"
#include "pages/about/help_screen.h"
#include "pages/about/privacy_policy_screen.h"
#include "pages/account/account_settings_screen.h"
#include "pages/auth/login_widget.h"
#include "pages/korvo_support_screen.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "sardel/ui/toast.h"
#include "services/localization_service.h"
#include "widgets/language_dropdown.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvo::test {
namespace {

// Fixture for the About, help and privacy pages: every test starts signed in through signIn(3), on
// top of the account fixture's own setup.
class AboutPages : public AccountTest
{
protected:
    void SetUp() override
    {
        // The base setup runs first, so signIn acts on the fixture that AccountTest has already
        // prepared.
        AccountTest::SetUp();
        signIn(3);
    }

    // Builds a fresh page of type T, pushes it on the navigator and settles before handing it
    // back. The returned pointer is only for inspection: this helper never deletes the page.
    template<class T>
    T *open()
    {
        auto *page = new T;
        navigator()->push(page);
        settle();
        return page;
    }
};

// Choosing "System Default" on the About page switches to the system's
// language and rebuilds the page; its drop-down still shows the choice.
TEST_F(AboutPages, TheLanguageDropDownKeepsSystemDefaultAcrossTheRebuild)
{
    // Forces the reported system locale to German, so choosing System Default should give the
    // language "de" that is checked after the rebuild.
    LocalizationService::setSystemLocaleNameForTests(QStringLiteral("de-DE"));
    AboutScreen *about = open<AboutScreen>();
    LanguageDropdown *dropdown = about->languageDropdown();
    ASSERT_NE(dropdown, nullptr);
    // The drop-down must hold a selected value before the test changes it, so that its own first
    // selection does not arrive after the test's choice.
    ASSERT_TRUE(waitUntil([&] { return dropdown->selectedValue().has_value(); }));
    QComboBox *combo = dropdown->comboBox();
    const int index = combo->findText(kSystemDefault);
    ASSERT_GE(index, 0);
    // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for user
    // choices, so the test emits it by hand to act as a user pick.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
    settle();
    // A second settle lets anything queued during the first one, such as the page rebuild, run as
    // well.
    settle();
    EXPECT_EQ(sardel::Translations::instance().locale().language, QStringLiteral("de"));
    // Exactly one drop-down after the rebuild, and the same pointer is still visible and still
    // shows System Default: a rebuild that added a second drop-down, or lost the choice, fails
    // here.
    EXPECT_EQ(about->findChildren<LanguageDropdown *>().size(), 1);
    EXPECT_TRUE(dropdown->isVisible());
    EXPECT_EQ(dropdown->selectedValue(), kSystemDefault);
    EXPECT_EQ(combo->currentText(), kSystemDefault);
    LocalizationService::setSystemLocaleNameForTests(QString());
}

// The policy's scroll-bar handle can be told from its track.
TEST_F(AboutPages, ThePolicysScrollBarHandleStandsOutFromItsTrack)
{
    auto *policy = open<PrivacyPolicyScreen>();
    auto *browser = policy->findChild<QTextBrowser *>(QStringLiteral("policyText"));
    ASSERT_NE(browser, nullptr);
    // The handle only exists once the text is long enough to scroll, which is when the maximum is
    // above zero.
    ASSERT_TRUE(waitUntil([&] { return browser->isVisible() && browser->verticalScrollBar()->maximum() > 0; }));
    QScrollBar *bar = browser->verticalScrollBar();
    // The option mirrors the bar's range, position and steps, so the style computes the handle
    // rectangle where it really draws it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_TRUE(handle.isValid());
    // At least 10 pixels of bare track must remain below the handle, so the track sample point
    // cannot land on the handle.
    ASSERT_LT(handle.bottom() + 10, bar->height());
    const QImage image = bar->grab().toImage();
    const int handleGrey = qGray(image.pixel(handle.center()));
    // The track is sampled at the bar's horizontal middle, halfway between the handle's bottom and
    // the bar's bottom: with a handle ending at 100 and a bar 400 high, y is 250.
    const int trackGrey = qGray(image.pixel(bar->width() / 2, (handle.bottom() + bar->height()) / 2));
    // qGray gives 0 to 255; a difference of 40 or more counts as distinct. Both greys are printed
    // on failure.
    EXPECT_GE(std::abs(handleGrey - trackGrey), 40) << handleGrey << " / " << trackGrey;
}

TEST_F(AboutPages, LoginOnlineEndsOnTheSignInScreenAlone)
{
    // Index 7 is set beforehand to check that the sign-in navigation resets it only later.
    app().setSelectedIndex(7);
    AboutScreen *about = open<AboutScreen>();
    click(about, "loginEntry");
    settle();
    EXPECT_NE(qobject_cast<LoginWidget *>(current()), nullptr);
    // The sign-in screen replaces the whole stack, leaving depth 1.
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(app().selectedIndex, 7);
    // The index still reads 7 right after the navigation and becomes 0 only once the test clock
    // has moved on by 300.
    clock.advance(300);
    EXPECT_EQ(app().selectedIndex, 0);
}

TEST_F(AboutPages, LoginOfflineShowsOnlyTheOfflineNotice)
{
    // Offline, the login entry leaves the About page current and only posts the notice.
    app().isOnline = false;
    AboutScreen *about = open<AboutScreen>();
    click(about, "loginEntry");
    settle();
    EXPECT_EQ(current(), about);
    EXPECT_EQ(snackbarText(), QStringLiteral("No Internet connection | You're currently offline"));
}

TEST_F(AboutPages, EntriesOpenThePrivacyAndHelpPages)
{
    AboutScreen *about = open<AboutScreen>();
    click(about, "privacyEntry");
    settle();
    EXPECT_NE(qobject_cast<PrivacyPolicyScreen *>(current()), nullptr);
    // Going back between entries makes each click start from the About page again.
    navigator()->goBack();
    settle();
    click(about, "helpEntry");
    settle();
    EXPECT_NE(qobject_cast<HelpScreen *>(current()), nullptr);
    navigator()->goBack();
    settle();
    click(about, "shareEntry");
    settle();
    // The share entry does not navigate: the About page stays current.
    EXPECT_EQ(current(), about);
}

TEST_F(AboutPages, HelpShowsTheAddressAndTheVersion)
{
    HelpScreen *help = open<HelpScreen>();
    // The version arrives after the page opens, so the test waits for it before reading the
    // version line.
    ASSERT_TRUE(waitUntil([&] { return help->version().has_value(); }));
    settle();
    EXPECT_EQ(textOf(help, "helpTitle"), QStringLiteral("We are here to help"));
    EXPECT_EQ(textOf(help, "versionLine"), QStringLiteral("Korvo ") + *help->version());
    EXPECT_FALSE(help->version()->isEmpty());
    // The link built here keeps the blank in the subject; the launcher log in the next test sees
    // it as %20.
    EXPECT_EQ(HelpScreen::mailLink(QStringLiteral("a@b.invalid")), QStringLiteral("mailto:a@b.invalid?subject=Need help"));
}

TEST_F(AboutPages, HelpOpensTheMailProgramOrCopiesTheAddress)
{
    // Launcher calls are recorded in urlLauncherLog(), which the checks below read.
    withUrlLauncher();
    for (const bool mailProgram : {true, false}) {
        SCOPED_TRACE(mailProgram);
        // The log is reset each round, so calls from the previous round do not count.
        urlLauncherLog() = UrlLauncherLog{};
        // The launcher's canLaunch answer decides which branch the help page takes.
        urlLauncherLog().canLaunch = mailProgram;
        // A known clipboard value shows whether the page copied the address or left the clipboard
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        HelpScreen *help = open<HelpScreen>();
        click(help, "mailButton");
        const std::string link = "mailto:support@korvo.invalid?subject=Need%20help";
        if (mailProgram) {
            // With a mail program there are two calls, canLaunch then launch, and the second
            // carries the link.
            ASSERT_TRUE(waitUntil([] { return urlLauncherLog().calls.size() == 2; }));
            EXPECT_EQ(urlLauncherLog().calls[1], "launch " + link);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        } else {
            ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Email copied successfully")); }));
            // Without one, canLaunch is the only call and the address goes to the clipboard with a
            // toast.
            EXPECT_EQ(urlLauncherLog().calls, std::vector<std::string>{"canLaunch " + link});
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@korvo.invalid"));
        }
        // Replacing the stack with a plain label lets the next round open a new help page from
        // scratch.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

namespace {

// A desktop of the test's own for the real URL-opening plug-in: no session, no
// program for any scheme until the test adds one, no browser to fall back to.
class TestDesktop
{
public:
    TestDesktop()
    {
        // An empty directory used as both XDG data and config dirs hides every system-wide handler
        // and setting from the opener.
        QDir().mkpath(m_dir.path() + QStringLiteral("/empty"));
        const QByteArray empty = QFile::encodeName(m_dir.path() + QStringLiteral("/empty"));
        set("XDG_DATA_DIRS", empty);
        set("XDG_CONFIG_DIRS", empty);
        set("BROWSER", "false");
        // The generic opener hands a link to a program only with a display.
        set("DISPLAY", qgetenv("DISPLAY").isEmpty() ? QByteArray(":0") : qgetenv("DISPLAY"));
        // Unsetting each session variable leaves no desktop environment to detect; set() saves
        // every old value first.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "WAYLAND_DISPLAY"})
            set(name, std::nullopt);
    }
    ~TestDesktop()
    {
        // Restoring in reverse order means a name set twice ends with the value saved before the
        // first change.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                qputenv(it->first.c_str(), *it->second);
            else
                qunsetenv(it->first.c_str());
        }
        QFile::remove(m_entry);
    }
    // Copying is refused: two copies would each restore the environment and remove the entry file.
    TestDesktop(const TestDesktop &) = delete;
    TestDesktop &operator=(const TestDesktop &) = delete;

    // A program for the scheme that notes the link it gets and ends with `exitCode`.
    void addHandler(const QString &scheme, int exitCode)
    {
        // The script writes its first argument, the link, to received() and exits with exitCode;
        // with exitCode 1 its last line is "exit 1".
        const QString script = m_dir.path() + QStringLiteral("/handler");
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + QFile::encodeName(received()) + "'\nexit "
                   + QByteArray::number(exitCode) + "\n");
        file.close();
        // Owner read, write and execute bits, so the desktop entry's Exec can run the script.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The entry goes in the user's writable data location under applications, which the
        // overridden XDG_DATA_DIRS does not hide; the destructor removes it.
        m_entry = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                  + QStringLiteral("/applications/korvo-test-handler.desktop");
        QDir().mkpath(QFileInfo(m_entry).absolutePath());
        QFile entry(m_entry);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        // MimeType x-scheme-handler/<scheme> is how an XDG desktop entry claims a URL scheme, and
        // %u passes the link as the first argument.
        entry.write("[Desktop Entry]\nType=Application\nName=Handler\nExec=" + QFile::encodeName(script)
                    + " %u\nMimeType=x-scheme-handler/" + scheme.toUtf8() + ";\n");
    }

    QString received() const { return m_dir.path() + QStringLiteral("/received"); }
    // An empty array means the handler never ran, since received() only exists once it has written
    // the link.
    QByteArray receivedLink() const
    {
        QFile file(received());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void set(const char *name, std::optional<QByteArray> value)
    {
        // A name that was unset is saved as nullopt, so the destructor can unset it again rather
        // than set it to an empty value.
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QString m_entry;
    // Saved names and prior values in the order set() was called; the destructor walks it
    // backwards.
    std::vector<std::pair<std::string, std::optional<QByteArray>>> m_saved;
};

} // namespace

// The real plug-in asks the desktop: without a mail program, or with one that
// fails, the help page copies the address; with one, the link reaches it.
TEST_F(AboutPages, HelpAsksTheDesktopForAMailProgramThroughThePlugin)
{
    // The real plug-in is registered on the test messenger and kept alive by the unique_ptr until
    // the test ends.
    const std::unique_ptr<QObject> launcher = url_launcher::registerOn(&messenger);
    initHost(&messenger);
    // The link as the handler script receives it, with the blank encoded as %20.
    const QByteArray link = "mailto:support@korvo.invalid?subject=Need%20help";
    struct Case
    {
        const char *name;
        std::optional<int> handlerExit;
        bool opened;
    };
    for (const Case &c : {Case{"no mail program", std::nullopt, false}, Case{"a mail program that fails", 1, false},
                          Case{"a mail program", 0, true}}) {
        SCOPED_TRACE(c.name);
        // A fresh desktop for each case: its destructor restores the environment and removes the
        // entry before the next round.
        TestDesktop desktop;
        if (c.handlerExit)
            desktop.addHandler(QStringLiteral("mailto"), *c.handlerExit);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        HelpScreen *help = open<HelpScreen>();
        click(help, "mailButton");
        if (c.opened) {
            ASSERT_TRUE(waitUntil([&] { return desktop.receivedLink() == link; }));
            settle();
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return QGuiApplication::clipboard()->text() == QStringLiteral("support@korvo.invalid"); }));
            EXPECT_TRUE(toasts().contains(QStringLiteral("Email copied successfully")));
            // A failing handler still received the link before the page fell back to copying; with
            // no handler nothing was written.
            EXPECT_EQ(desktop.receivedLink(), c.handlerExit ? link : QByteArray());
        }
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AboutPages, PrivacyShowsLoadingUntilTheAssetIsParsedInEveryLanguage)
{
    for (const auto &[language, country] : {std::pair{"en", "US"}, std::pair{"ar", "AR"}, std::pair{"th", "TH"}}) {
        SCOPED_TRACE(language);
        // The locale is set before the page is built, so the page starts in that language.
        sardel::Translations::instance().setLocale({QString::fromLatin1(language), QString::fromLatin1(country)});
        auto *page = new PrivacyPolicyScreen;
        // No settle after the push, so the checks below see the page before its asset is read.
        navigator()->push(page);
        // Shown before the asset is read: "Loading" stands alone.
        EXPECT_FALSE(page->isLoaded());
        EXPECT_EQ(textOf(page, "policyLoading"), QStringLiteral("Loading"));
        ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
        settle();
        EXPECT_EQ(textOf(page, "policyLoading"), QStringLiteral("<absent>"));
        auto *text = page->findChild<QTextBrowser *>(QStringLiteral("policyText"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isVisible());
        EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Korvo Privacy Policy")));
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AboutPages, PolicyLinksOpenOnlyWebAndMailAddresses)
{
    withUrlLauncher();
    auto *page = open<PrivacyPolicyScreen>();
    ASSERT_TRUE(waitUntil([&] { return page->isLoaded(); }));
    auto *text = page->findChild<QTextBrowser *>(QStringLiteral("policyText"));
    ASSERT_NE(text, nullptr);
    // A web link, a mail link, a file link and an empty link, emitted as if each were clicked in
    // the text.
    for (const char *link : {"https://www.korvo.invalid/privacy", "mailto:privacy@korvo.invalid", "file:///etc/passwd", ""})
        Q_EMIT text->anchorClicked(QUrl(QString::fromLatin1(link)));
    // Web links are launched directly, mail links are checked with canLaunch first, and the file
    // and empty links lead to no call.
    const std::vector<std::string> expected = {"launch https://www.korvo.invalid/privacy",
                                               "canLaunch mailto:privacy@korvo.invalid",
                                               "launch mailto:privacy@korvo.invalid"};
    // Waiting for at least three calls and then settling lets any extra call appear before the
    // exact comparison.
    ASSERT_TRUE(waitUntil([&] { return urlLauncherLog().calls.size() >= expected.size(); }));
    settle();
    EXPECT_EQ(urlLauncherLog().calls, expected);
}

TEST_F(AboutPages, TheFrameShowsTheAccountSupportAndAboutPages)
{
    auto *frame = new MainPage;
    navigator()->push(frame);
    settle();
    // Indices 3, 6 and 7 select the account, support and About pages, in the order of the branches
    // below.
    for (const int index : {3, 6, 7}) {
        app().setSelectedIndex(index);
        settle();
        QWidget *page = nullptr;
        if (index == 3)
            page = frame->findChild<AccountSettingsScreen *>();
        else if (index == 6)
            page = frame->findChild<KorvoSupportScreen *>();
        else
            page = frame->findChild<AboutScreen *>();
        ASSERT_NE(page, nullptr) << index;
        EXPECT_TRUE(page->isVisible()) << index;
        // Inside the frame the support page shows no app bar of its own.
        if (auto *support = qobject_cast<KorvoSupportScreen *>(page)) {
            EXPECT_FALSE(support->showAppBar());
        }
    }
    // The footer's privacy link opens the privacy page as the current page.
    click(frame, "footerPrivacy");
    settle();
    EXPECT_NE(qobject_cast<PrivacyPolicyScreen *>(current()), nullptr);
}

} // namespace
} // namespace korvo::test
