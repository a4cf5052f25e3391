// The account page: what its rows show and when they can be edited, the
// phone field's input rules, the profile update it sends, and the deletion
// flow with its confirmation, against the stand-in back end.

#include "tests/account/account_support.h"

#include "pages/account/account_settings_screen.h"
#include "pages/account/delete_account_sheet.h"
#include "pages/auth/login_widget.h"
#include "utils/helpers.h"
#include "utils/preferences.h"
#include "widgets/custom_container.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

namespace korvo::test {
namespace {

// Request targets the tests count and inspect through requestsTo; each must match what the page
// sends.
const QByteArray kUpdate = "//api/update-profile";
const QByteArray kSearchPage = "//api/search-page";
const QByteArray kDelete = "/api/delete_account";
const QByteArray kOrders = "//api/total-orders";

class AccountSettings : public AccountTest
{
protected:
    // The profile values set here are what the row checks expect, such as "2025-06-01 09:30:00"
    // shown as "06-01-2025".
    void SetUp() override
    {
        AccountTest::SetUp();
        signIn(3);
        app().userProfile.name = "Ann Lee";
        app().userProfile.phone = "5555550123";
        app().userProfile.accountGenerated = "2025-06-01 09:30:00";
        // Orders answer with an empty object, enough for the fetch that opening the page makes.
        backend.on("GET", kOrders, answer(Json{{"orders", Json::object()}}));
        backend.on("POST", kSearchPage, answer(searchPage(3)));
        // A successful update by default; tests that need a delay or a failure register their own
        // answer for the same target.
        backend.on("POST", kUpdate, answer(Json{{"status", "success"}}));
    }

    // Pushes a new account page and settles, so its rows are laid out before the test reads them.
    AccountSettingsScreen *open()
    {
        auto *page = new AccountSettingsScreen;
        navigator()->push(page);
        settle();
        return page;
    }

    // Rows are found by object name; a missing row gives null.
    static AccountDetailRow *row(QWidget *page, const char *name)
    {
        return page->findChild<AccountDetailRow *>(QString::fromLatin1(name));
    }
    static QString shown(QWidget *page, const char *name)
    {
        AccountDetailRow *r = row(page, name);
        // A missing row reads as "<absent>", so a comparison fails with a readable value instead
        // of a crash.
        return r ? textOf(r, "rowValue") : QStringLiteral("<absent>");
    }
    static QPushButton *link(QWidget *page, const char *name)
    {
        AccountDetailRow *r = row(page, name);
        // The Edit or Save link of a row; callers dereference it directly, so the row must exist.
        return r ? r->findChild<QPushButton *>(QStringLiteral("rowLink")) : nullptr;
    }
    static QLineEdit *field(QWidget *page, const char *name)
    {
        AccountDetailRow *r = row(page, name);
        return r ? r->findChild<QLineEdit *>(QStringLiteral("rowField")) : nullptr;
    }
    // Opens the confirmation sheet from the page's button.
    DeleteAccountSheet *pressDelete(QWidget *page)
    {
        click(page, "deleteAccountButton");
        settle();
        // The sheet is searched for under the window root rather than the page, because it opens
        // over the window.
        return root->findChild<DeleteAccountSheet *>();
    }
    // Counts every request sent to the target so far; backend.clear() resets it between rounds.
    std::size_t sentTo(const QByteArray &target) const { return requestsTo(backend, target).size(); }
};

TEST_F(AccountSettings, RowsShowTheProfile)
{
    AccountSettingsScreen *page = open();
    EXPECT_EQ(shown(page, "emailRow"), kEmail);
    EXPECT_EQ(shown(page, "nameRow"), QStringLiteral("Ann Lee"));
    EXPECT_EQ(shown(page, "phoneRow"), QStringLiteral("5555550123"));
    // The stored date and time become month-day-year with the time dropped.
    EXPECT_EQ(shown(page, "joinedRow"), QStringLiteral("06-01-2025"));
    EXPECT_EQ(textOf(row(page, "joinedRow"), "rowLabel"), QStringLiteral("Member since:"));
    // The e-mail and the date are never edited.
    EXPECT_FALSE(link(page, "emailRow")->isVisible());
    EXPECT_FALSE(link(page, "joinedRow")->isVisible());
    EXPECT_TRUE(link(page, "nameRow")->isVisible());
    EXPECT_EQ(link(page, "nameRow")->text(), QStringLiteral("Edit"));
    // Opening fetches the orders for the order-history page.
    EXPECT_TRUE(waitUntil([&] { return sentTo(kOrders) == 1; }));
}

// The title crosses the box's border on the page's own colour, as the order
// history's does: nothing of another colour stands above the border.
TEST_F(AccountSettings, TheTitleStandsOnThePageColour)
{
    AccountSettingsScreen *page = open();
    auto *box = page->findChild<CustomContainer *>(QStringLiteral("accountDetails"));
    ASSERT_NE(box, nullptr);
    QLabel *title = box->titleLabel();
    ASSERT_TRUE(title->isVisible());
    const QImage picture = page->grab().toImage();
    // The title's top row at its side padding, which holds no text, and the
    // page beside the box at the same height.
    const QPoint strip = title->mapTo(page, QPoint(2, 1));
    // Five pixels to the left of the box's edge at the same height, on the page outside the box.
    const QPoint beside = box->mapTo(page, QPoint(0, 1)) - QPoint(5, 0);
    ASSERT_GE(beside.x(), 0);
    // Equal colours mean the title's background is the page's own colour, not the box's.
    EXPECT_EQ(picture.pixelColor(strip), picture.pixelColor(beside));
}

TEST_F(AccountSettings, DateOfJoiningAndMissingName)
{
    // The clock is fixed so that a date that cannot be read has a known fallback.
    clock.setDateTime(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)));
    struct Case
    {
        std::optional<std::string> created;
        QString shownDate;
    };
    // No date shows an empty row; an unreadable date shows the clock's day, 03-05-2026.
    const Case cases[] = {
        {std::nullopt, QString()},
        {std::string("not a date"), QStringLiteral("03-05-2026")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.created.value_or("<none>"));
        app().userProfile.accountGenerated = c.created;
        // Without a name the row is empty, and the edit field shows "Not Available" as its
        // placeholder.
        app().userProfile.name = std::nullopt;
        AccountSettingsScreen *page = open();
        EXPECT_EQ(shown(page, "joinedRow"), c.shownDate);
        EXPECT_EQ(shown(page, "nameRow"), QString());
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        ASSERT_TRUE(field(page, "nameRow")->isVisible());
        EXPECT_EQ(field(page, "nameRow")->placeholderText(), QStringLiteral("Not Available"));
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AccountSettings, NoRowOffersEditSignedOutOrOffline)
{
    for (const bool online : {true, false}) {
        for (const bool signedIn : {true, false}) {
            // Only the online and signed-in case is skipped, leaving three cases in which no row
            // may offer a link.
            if (online && signedIn)
                continue;
            SCOPED_TRACE(testing::Message() << "online " << online << ", signed in " << signedIn);
            app().isOnline = online;
            app().userProfile.email = signedIn ? kEmail.toStdString() : std::string();
            AccountSettingsScreen *page = open();
            for (const char *name : {"emailRow", "nameRow", "phoneRow", "joinedRow"})
                EXPECT_FALSE(link(page, name)->isVisible()) << name;
            navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
            settle();
        }
    }
}

// At the window's smallest size the frame leaves the page about 500 pixels;
// Thai's taller lines need more. The field being edited keeps its height and
// the page scrolls to its deletion link instead of squeezing the rows.
TEST_F(AccountSettings, AShortWindowScrollsThePageInsteadOfSqueezingTheRows)
{
    for (const char *language : {"en", "th", "de", "zh"}) {
        SCOPED_TRACE(language);
        sardel::Translations::instance().setLocale({QString::fromLatin1(language), QString()});
        // A 500 pixel high window, so the page's content is taller than the space it has.
        root->resize(1200, 500);
        QWidget *page = open();
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        settle();
        QLineEdit *name = field(page, "nameRow");
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(name->isVisible());
        // The field being edited keeps at least its hinted height instead of shrinking to fit.
        EXPECT_GE(name->height(), name->sizeHint().height());
        for (const char *rowName : {"emailRow", "nameRow", "phoneRow", "joinedRow"}) {
            AccountDetailRow *r = row(page, rowName);
            EXPECT_GE(r->height(), r->minimumSizeHint().height()) << rowName;
        }
        auto *scroll = page->findChild<QScrollArea *>(QStringLiteral("accountScroll"));
        ASSERT_NE(scroll, nullptr);
        QWidget *content = scroll->widget();
        EXPECT_GE(content->height(), content->minimumSizeHint().height());
        QWidget *remove = page->findChild<QWidget *>(QStringLiteral("deleteAccountButton"));
        // The bottom of the delete button lies within the scrolled content, so scrolling reaches
        // it.
        EXPECT_LE(remove->mapTo(content, QPoint(0, remove->height())).y(), content->height());
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
    // The locale goes back to English (US) for the tests that follow.
    sardel::Translations::instance().setLocale({QStringLiteral("en"), QStringLiteral("US")});
}

TEST_F(AccountSettings, PhoneFieldTakesDigitsOnlyUpToSixteen)
{
    AccountSettingsScreen *page = open();
    QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
    QLineEdit *phone = field(page, "phoneRow");
    ASSERT_TRUE(phone->isVisible());
    phone->clear();
    // Letters, the dash and the blank are dropped as typed: "12ab3-4 5" becomes "12345".
    QTest::keyClicks(phone, QStringLiteral("12ab3-4 5"));
    EXPECT_EQ(phone->text(), QStringLiteral("12345"));
    // Five digits plus twelve would make seventeen; only the first sixteen are kept.
    QTest::keyClicks(phone, QStringLiteral("678901234567"));
    EXPECT_EQ(phone->text(), QStringLiteral("1234567890123456"));
    // A digit typed in the middle of a full number is refused too.
    phone->setCursorPosition(3);
    QTest::keyClicks(phone, QStringLiteral("9"));
    EXPECT_EQ(phone->text(), QStringLiteral("1234567890123456"));
}

TEST_F(AccountSettings, AStoredPhoneWithOtherCharactersCanBeEdited)
{
    struct Case
    {
        const char *stored;
        Qt::Key key;
        QString typed;
        QString after;
    };
    // The back end sends phones with "+" and may send blanks or dashes.
    const Case cases[] = {
        {"+15555550123", Qt::Key_unknown, QStringLiteral("4"), QStringLiteral("155555501234")},
        {"+15555550123", Qt::Key_Backspace, QString(), QStringLiteral("1555555012")},
        {"+1 555-555-0123", Qt::Key_unknown, QStringLiteral("9"), QStringLiteral("155555501239")},
    };
    // Each case stores a phone with "+" or separators; once editing, only the digits stay.
    // "+15555550123" with "4" gives "155555501234", and Backspace gives "1555555012".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        backend.clear();
        app().userProfile.phone = c.stored;
        AccountSettingsScreen *page = open();
        // Before editing, the row shows the stored phone unchanged, "+" and separators included.
        EXPECT_EQ(shown(page, "phoneRow"), QString::fromUtf8(c.stored));
        QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
        QLineEdit *phone = field(page, "phoneRow");
        // Moves the cursor to the end without selecting, so typing appends and Backspace removes
        // the last digit.
        phone->end(false);
        if (c.key != Qt::Key_unknown)
            QTest::keyClick(phone, c.key);
        QTest::keyClicks(phone, c.typed);
        EXPECT_EQ(phone->text(), c.after);
        // A second click on the same link saves, and the update carries the digits-only text.
        QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sentTo(kUpdate) == 1 && !page->isSaving(); }));
        EXPECT_EQ(formValue(requestsTo(backend, kUpdate)[0], QStringLiteral("phone")), c.after);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AccountSettings, SavingSendsTheSplitNameAndPhoneThenStoresTheProfile)
{
    struct Case
    {
        QString typed, first, last;
    };
    // The first word becomes first and the rest, trimmed, becomes last: "  Ann Marie Lee " gives
    // "Ann" and "Marie Lee"; "Ann" alone leaves last empty.
    const Case cases[] = {
        {QStringLiteral("Ann"), QStringLiteral("Ann"), QString()},
        {QStringLiteral("  Ann Marie Lee "), QStringLiteral("Ann"), QStringLiteral("Marie Lee")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        backend.clear();
        // The refresh of the previous round brought a profile without a phone.
        app().userProfile.phone = "5555550123";
        AccountSettingsScreen *page = open();
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        QLineEdit *name = field(page, "nameRow");
        name->clear();
        QTest::keyClicks(name, c.typed);
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        // The row has left editing as the save starts, and keeps the typed text.
        EXPECT_FALSE(row(page, "nameRow")->isEditing());
        EXPECT_EQ(shown(page, "nameRow"), c.typed);
        // A successful save is followed by a search-page request; waiting for it and for saving to
        // end means the refresh has finished.
        ASSERT_TRUE(waitUntil([&] { return sentTo(kSearchPage) == 1 && !page->isSaving(); }));
        const auto updates = requestsTo(backend, kUpdate);
        ASSERT_EQ(updates.size(), 1u);
        EXPECT_EQ(updates[0].method, "POST");
        // The update carries the uid in a bearer header and no x-AuthKey, the opposite of the
        // deletion request.
        EXPECT_EQ(updates[0].header("bearer"), kUid.toUtf8());
        EXPECT_EQ(updates[0].header("User-Agent"), "Korvo test agent");
        EXPECT_FALSE(updates[0].hasHeader("x-AuthKey"));
        EXPECT_EQ(formValue(updates[0], QStringLiteral("first")), c.first);
        EXPECT_EQ(formValue(updates[0], QStringLiteral("last")), c.last);
        EXPECT_EQ(formValue(updates[0], QStringLiteral("phone")), QStringLiteral("5555550123"));
        // The refreshed profile is stored for the next start.
        const std::optional<User> stored = db().getUser(kEmail);
        ASSERT_TRUE(stored.has_value());
        // The stored name comes from the refreshed profile, not from the typed text: both rounds
        // expect "Ann Lee".
        EXPECT_EQ(stored->name.value_or(""), "Ann Lee");
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AccountSettings, ASaveWhileOneIsOnItsWayIsSentAfterIt)
{
    // The update answer is delayed by 300, so a second save can be made while the first is
    // unanswered.
    backend.on("POST", kUpdate, delayed(answer(Json{{"status", "success"}}), 300));
    AccountSettingsScreen *page = open();
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton); // Edit
    field(page, "nameRow")->clear();
    QTest::keyClicks(field(page, "nameRow"), QStringLiteral("Ann Marie"));
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton); // Save
    ASSERT_TRUE(waitUntil([&] { return sentTo(kUpdate) == 1; }));
    // The second change while the first update has no answer yet.
    QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
    field(page, "phoneRow")->clear();
    QTest::keyClicks(field(page, "phoneRow"), QStringLiteral("5550199"));
    QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
    // The row shows the new phone at once, before its update is sent.
    EXPECT_EQ(shown(page, "phoneRow"), QStringLiteral("5550199"));
    // One after the other: the second goes once the first has its answer.
    EXPECT_EQ(sentTo(kUpdate), 1u);
    ASSERT_TRUE(waitUntil([&] { return sentTo(kSearchPage) == 2 && !page->isSaving(); }));
    const auto updates = requestsTo(backend, kUpdate);
    ASSERT_EQ(updates.size(), 2u);
    // The first update carries the new name and the old phone; the second carries both edits, as
    // it is built after the first.
    EXPECT_EQ(formValue(updates[0], QStringLiteral("last")), QStringLiteral("Marie"));
    EXPECT_EQ(formValue(updates[0], QStringLiteral("phone")), QStringLiteral("5555550123"));
    EXPECT_EQ(formValue(updates[1], QStringLiteral("last")), QStringLiteral("Marie"));
    EXPECT_EQ(formValue(updates[1], QStringLiteral("phone")), QStringLiteral("5550199"));
    // A queued save that succeeds shows no snackbar.
    EXPECT_EQ(snackbarText(), QStringLiteral("<none>"));
}

TEST_F(AccountSettings, ASaveThatWaitedIntoALostConnectionSaysItWasNotSaved)
{
    backend.on("POST", kUpdate, delayed(answer(Json{{"status", "success"}}), 300));
    AccountSettingsScreen *page = open();
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
    // Edit then Save with the name unchanged still sends an update.
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sentTo(kUpdate) == 1; }));
    QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
    // Appending "9" to "5555550123" gives "55555501239", the value checked below.
    QTest::keyClicks(field(page, "phoneRow"), QStringLiteral("9"));
    QTest::mouseClick(link(page, "phoneRow"), Qt::LeftButton);
    // The connection is lost while the first update is unanswered, so the queued second one is
    // never sent.
    app().isOnline = false;
    ASSERT_TRUE(waitUntil([&] { return !page->isSaving(); }));
    EXPECT_EQ(sentTo(kUpdate), 1u);
    EXPECT_EQ(snackbarText(), QStringLiteral("Error | Something went wrong."));
    // The phone that was not sent stays as typed, marked as not saved.
    settle();
    EXPECT_EQ(shown(page, "phoneRow"), QStringLiteral("55555501239"));
    EXPECT_TRUE(row(page, "phoneRow")->isUnsaved());
    // The name's update had already gone out, so only the phone row is marked as not saved.
    EXPECT_FALSE(row(page, "nameRow")->isUnsaved());
}

TEST_F(AccountSettings, AnEditCutShortByALostConnectionIsNotShownAsSaved)
{
    AccountSettingsScreen *page = open();
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
    field(page, "nameRow")->setText(QStringLiteral("Ann Unsaved"));
    // Changing the field's text turns the link into Save.
    ASSERT_EQ(link(page, "nameRow")->text(), QStringLiteral("Save"));

    app().setIsOnline(false);
    settle();
    // Offline no row offers Edit or Save; the typed text stays, marked as not saved.
    for (const char *name : {"nameRow", "phoneRow"})
        EXPECT_FALSE(link(page, name)->isVisible()) << name;
    // Offline the field is hidden and the row shows the typed text with the not-saved marker.
    EXPECT_FALSE(field(page, "nameRow")->isVisible());
    EXPECT_EQ(shown(page, "nameRow"), QStringLiteral("Ann Unsaved"));
    EXPECT_TRUE(row(page, "nameRow")->findChild<QWidget *>(QStringLiteral("rowNotSaved"))->isVisible());
    EXPECT_EQ(sentTo(kUpdate), 0u);

    // Back online the text is there to send.
    app().setIsOnline(true);
    settle();
    // Back online the row returns to editing with the same text, so one click sends it.
    EXPECT_TRUE(link(page, "nameRow")->isVisible());
    EXPECT_EQ(link(page, "nameRow")->text(), QStringLiteral("Save"));
    EXPECT_EQ(field(page, "nameRow")->text(), QStringLiteral("Ann Unsaved"));
    QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sentTo(kUpdate) == 1 && !page->isSaving(); }));
    // "Ann Unsaved" is split into "Ann" and "Unsaved".
    EXPECT_EQ(formValue(requestsTo(backend, kUpdate).front(), QStringLiteral("last")), QStringLiteral("Unsaved"));
}

TEST_F(AccountSettings, ARefusedOrLostUpdateShowsTheErrorAndKeepsTheTypedText)
{
    // A server refusal with status 500 and a dropped connection must both end the same way.
    for (const Answer &refusal : {answer(500, "no"), dropped()}) {
        backend.on("POST", kUpdate, refusal);
        // Snackbars are cleared each round, so the check reads this round's message.
        root->snackbars()->clear();
        AccountSettingsScreen *page = open();
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        field(page, "nameRow")->setText(QStringLiteral("Ada Lovelace King"));
        QTest::mouseClick(link(page, "nameRow"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !page->isSaving(); }));
        settle();
        EXPECT_EQ(snackbarText(), QStringLiteral("Error | Something went wrong."));
        // A failed save stays on the page instead of navigating away.
        EXPECT_EQ(current(), page);
        // Where the user can send it again, marked as not saved.
        EXPECT_EQ(field(page, "nameRow")->text(), QStringLiteral("Ada Lovelace King"));
        EXPECT_TRUE(field(page, "nameRow")->isVisible());
        EXPECT_EQ(link(page, "nameRow")->text(), QStringLiteral("Save"));
        auto *note = row(page, "nameRow")->findChild<QLabel *>(QStringLiteral("rowNotSaved"));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), QStringLiteral("Not saved. Check the text and save again."));
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(AccountSettings, NoOrDismissingTheSheetChangesNothing)
{
    AccountSettingsScreen *page = open();
    for (const bool dismiss : {false, true}) {
        DeleteAccountSheet *sheet = pressDelete(page);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(textOf(sheet, "sheetTitle"), QStringLiteral("Delete Account"));
        EXPECT_EQ(textOf(sheet, "sheetMessage"), QStringLiteral("Are you sure you want to delete your account?"));
        // The sheet rises from the bottom of the window.
        const QPoint bottom = sheet->panel()->mapTo(root.get(), QPoint(0, sheet->panel()->height()));
        EXPECT_GT(bottom.y(), root->height() - 60);
        // A click near the sheet's top edge dismisses it, like pressing No.
        if (dismiss)
            QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 20));
        else
            click(sheet, "sheetNo");
        settle();
        EXPECT_FALSE(navigator()->hasDialog());
        EXPECT_FALSE(page->isDeleting());
    }
    // Neither way sends a deletion or signs out.
    EXPECT_EQ(sentTo(kDelete), 0u);
    EXPECT_EQ(current(), page);
    EXPECT_EQ(app().firebaseUid, kUid);
}

// The sheet and its panel stand in the middle of the window in both
// directions, at both window sizes.
TEST_F(AccountSettings, TheSheetStandsInTheMiddle)
{
    AccountSettingsScreen *page = open();
    for (const bool arabic : {false, true})
        for (const QSize window : {QSize(1280, 900), QSize(1200, 650)}) {
            SCOPED_TRACE(arabic ? "ar" : "en");
            QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
            root->resize(window);
            settle();
            DeleteAccountSheet *sheet = pressDelete(page);
            ASSERT_NE(sheet, nullptr);
            // Horizontal centre in window coordinates: the left edge plus half the width. For a
            // 1280-wide window the centre is 640, within one pixel.
            const auto centreOf = [this](const QWidget *widget) {
                return widget->mapTo(root.get(), QPoint(0, 0)).x() + widget->width() / 2.0;
            };
            EXPECT_NEAR(centreOf(sheet), root->width() / 2.0, 1);
            EXPECT_NEAR(centreOf(sheet->panel()), root->width() / 2.0, 1);
            // The panel keeps its full maximum width at both window sizes.
            EXPECT_EQ(sheet->panel()->width(), DeleteAccountSheet::kMaxWidth);
            // The sheet is closed before the next round opens a new one.
            navigator()->closeDialog();
            settle();
        }
}

TEST_F(AccountSettings, ADeletedAccountSignsOutToTheSignInScreen)
{
    // The deletion answer is delayed by 200, so the waiting snackbar and a second press can be
    // checked while it runs.
    backend.on("POST", kDelete, delayed(answer(Json{{"status", "success"}}), 200));
    AccountSettingsScreen *page = open();
    click(pressDelete(page), "sheetYes");
    settle();
    EXPECT_EQ(snackbarText(), QStringLiteral("Hold on! | Deleting account..."));
    // The wait shows a progress indicator, turning in the snackbar.
    ASSERT_TRUE(snackbar().has_value());
    EXPECT_TRUE(snackbar()->progress);
    auto *card = root->snackbars()->findChild<QWidget *>(QStringLiteral("snackbar"));
    ASSERT_NE(card, nullptr);
    auto *progress = card->findChild<QWidget *>(QStringLiteral("snackbarProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisibleTo(card));
    // A second press while the request runs opens nothing and sends nothing.
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("deleteAccountButton")), Qt::LeftButton);
    settle();
    EXPECT_FALSE(navigator()->hasDialog());

    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginWidget *>(current()) != nullptr; }));
    const auto sent = requestsTo(backend, kDelete);
    ASSERT_EQ(sent.size(), 1u);
    // The deletion sends the uid as the form field id, with x-AuthKey and without bearer.
    EXPECT_EQ(formValue(sent[0], QStringLiteral("id")), kUid);
    EXPECT_TRUE(sent[0].hasHeader("x-AuthKey"));
    EXPECT_FALSE(sent[0].hasHeader("bearer"));
    EXPECT_EQ(navigator()->depth(), 1);
    // Signed out here as well, so nothing of the deleted account stays.
    EXPECT_TRUE(app().firebaseUid.isEmpty());
    EXPECT_TRUE(app().userEmail.isEmpty());
    EXPECT_TRUE(app().userProfile.email.empty());
    EXPECT_TRUE(Preferences::instance().getString(QStringLiteral("email")).value_or(QString()).isEmpty());
    EXPECT_TRUE(db().userEmail.isEmpty());
    // The success message appears only after the clock moves on by 1000.
    clock.advance(1000);
    settle();
    EXPECT_EQ(snackbarText(), QStringLiteral("Success | Your account deleted successfully!"));
}

TEST_F(AccountSettings, AFailedDeletionIsNeverReportedAsDone)
{
    for (const Answer &failure : {answer(500, "no"), dropped()}) {
        backend.clear();
        backend.on("POST", kDelete, failure);
        root->snackbars()->clear();
        AccountSettingsScreen *page = open();
        click(pressDelete(page), "sheetYes");
        ASSERT_TRUE(waitUntil([&] { return !page->isDeleting(); }));
        EXPECT_EQ(sentTo(kDelete), 1u);
        // The clock moves past the point where success would be shown, yet only the error appears.
        clock.advance(1000);
        settle();
        EXPECT_EQ(snackbarText(), QStringLiteral("Error | Something went wrong."));
        EXPECT_EQ(current(), page);
        // After a failure the account stays signed in with the same uid and e-mail.
        EXPECT_EQ(app().firebaseUid, kUid);
        EXPECT_EQ(app().userEmail, kEmail);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

} // namespace
} // namespace korvo::test
