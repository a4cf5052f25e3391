#include "pages/account/account_settings_screen.h"

#include "models/record_error.h"
#include "pages/account/account_notices.h"
#include "pages/account/delete_account_sheet.h"
#include "pages/auth/login_widget.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/align_container.h"
#include "widgets/custom_container.h"
#include "widgets/inter_text.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVariant>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace korvo {

namespace {

const QColor kDeleteRed(0xFFE53935);

QPushButton *linkButton(const QString &text, const QColor &colour, int size, bool underline)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = InterText::fontFor(styled(size));
    font.setUnderline(underline);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 4px 0px; }")
                              .arg(colour.name()));
    return button;
}

// Digits only, at most `maxDigits`: anything else that arrives (the "+" of a
// stored "+15555550123", the blanks and dashes of a pasted number) is dropped
// instead of refusing the whole edit, which would leave such a number
// impossible to change.
class DigitsValidator final : public QValidator
{
public:
    DigitsValidator(int maxDigits, QObject *parent)
        : QValidator(parent)
        , m_maxDigits(maxDigits)
    {
    }

    State validate(QString &input, int &pos) const override
    {
        QString digits;
        int digitsBeforeCursor = 0;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                continue;
            digits += c;
            if (i < pos)
                ++digitsBeforeCursor;
        }
        // Digits beyond the limit are not taken: those just typed, before the cursor.
        if (const int excess = int(digits.size()) - m_maxDigits; excess > 0) {
            const int start = std::max(0, digitsBeforeCursor - excess);
            digits.remove(start, excess);
            digitsBeforeCursor = start;
        }
        input = digits;
        pos = digitsBeforeCursor;
        return Acceptable;
    }

private:
    int m_maxDigits;
};

} // namespace

// ---- AccountDetailRow

AccountDetailRow::AccountDetailRow(const QString &label, const QString &value, bool isLast, Keyboard keyboard,
                                   QLineEdit *controller, std::function<void()> onSave, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
    , m_value(value)
    , m_isLast(isLast)
    , m_controller(controller)
    , m_onSave(std::move(onSave))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    m_labelText = new InterText(QString(), styled(14, QFont::DemiBold, darkGrey()));
    m_labelText->setObjectName(QStringLiteral("rowLabel"));
    column->addWidget(m_labelText);

    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    m_display = new InterText(QString(), styled(18));
    m_display->setObjectName(QStringLiteral("rowValue"));
    m_display->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(m_display, 1);
    if (m_controller) {
        m_controller->setParent(this);
        m_controller->setObjectName(QStringLiteral("rowField"));
        m_controller->setFont(InterText::fontFor(styled(18)));
        m_controller->setStyleSheet(QStringLiteral(
            "QLineEdit { background: white; border: 1px solid #BDBDBD; border-radius: 8px; padding: 8px 10px; }"));
        // Its own height always: a short window scrolls the page instead of
        // squeezing the field over its text.
        m_controller->setSizePolicy(m_controller->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        if (keyboard == Keyboard::number)
            m_controller->setValidator(new DigitsValidator(kMaxPhoneDigits, m_controller));
        connect(m_controller, &QLineEdit::returnPressed, this, [this] {
            if (m_editing)
                toggleEnabled();
        });
        line->addWidget(m_controller, 1);
        m_labelText->setBuddy(m_controller);
    }
    m_link = linkButton(QString(), brandBlue(), 16, true);
    m_link->setObjectName(QStringLiteral("rowLink"));
    connect(m_link, &QPushButton::clicked, this, &AccountDetailRow::toggleEnabled);
    line->addWidget(m_link);
    column->addLayout(line);
    m_unsavedNote = new InterText(sardel::tr("not_saved"), styled(14, QFont::Normal, errorRed()));
    m_unsavedNote->setObjectName(QStringLiteral("rowNotSaved"));
    m_unsavedNote->setWordWrap(true);
    column->addWidget(m_unsavedNote);

    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    fillBackground(m_divider, QColor(0xFFE0E0E0));
    column->addSpacing(8);
    column->addWidget(m_divider);
    refresh();
}

void AccountDetailRow::setContent(const QString &label, const QString &value, bool readOnly)
{
    m_label = label;
    m_value = value;
    m_readOnly = readOnly;
    if (m_readOnly)
        m_editing = false;
    else if (m_unsaved && m_controller)
        m_editing = true;
    refresh();
}

void AccountDetailRow::markUnsaved(bool unsaved)
{
    m_unsaved = unsaved;
    if (unsaved && !m_readOnly && m_controller)
        m_editing = true;
    refresh();
}

void AccountDetailRow::toggleEnabled()
{
    if (m_readOnly && !m_editing)
        return;
    // The row leaves editing as the save starts.
    if (m_editing && m_onSave)
        m_onSave();
    m_editing = !m_editing;
    refresh();
    if (m_editing && m_controller)
        m_controller->setFocus(Qt::OtherFocusReason);
}

void AccountDetailRow::refresh()
{
    m_labelText->setText(m_label + QStringLiteral(":"));
    // An e-mail or a number starts on the reading side in Arabic as well.
    const Qt::Alignment leading = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    m_labelText->setAlignment(leading);
    m_display->setAlignment(leading);
    if (m_controller)
        m_controller->setAlignment(leading);
    const bool editing = m_editing && m_controller;
    m_display->setVisible(!editing);
    m_display->setText(m_controller ? m_controller->text() : m_value);
    if (m_controller) {
        m_controller->setVisible(editing);
        m_controller->setPlaceholderText(m_value);
    }
    m_link->setVisible(!m_readOnly);
    m_link->setText(editing ? sardel::tr("save") : sardel::tr("edit"));
    m_unsavedNote->setText(sardel::tr("not_saved"));
    m_unsavedNote->setVisible(m_unsaved);
    m_divider->setVisible(!m_isLast);
}

// ---- AccountSettingsScreen

// The steps that wait on the user or the back end. Those that touch the page
// take it and hold a guard on it across every wait: it may be closed meanwhile.
struct AccountSettingsScreen::Steps
{
    // The save action of the name and phone rows; both values are sent, as they
    // are when the save is asked for. A save asked for while one is on its way
    // is sent after it (of several such, the newest, which holds both rows).
    static QCoro::Task<> editProfileDetails(AccountSettingsScreen *screen);
    // The confirmation sheet: true for "Yes", false for "No", an invalid value
    // when it was dismissed.
    static QCoro::Task<QVariant> _showDeletePopup(QWidget *context);
    static QCoro::Task<> deleteAccount(AccountSettingsScreen *screen);
};

AccountSettingsScreen::AccountSettingsScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_emailController(new QLineEdit)
    , m_nameController(new QLineEdit)
    , m_phoneController(new QLineEdit)
{
    setObjectName(QStringLiteral("AccountSettingsScreen"));
    const User &profile = m_app.userProfile;
    const QString name = record::qText(profile.name).value_or(QString()).trimmed();
    m_name = name.isEmpty() ? sardel::tr("not_available") : name;
    if (profile.accountGenerated && !profile.accountGenerated->empty())
        m_joined = QString::fromStdString(*profile.accountGenerated);
    m_emailController->setText(QString::fromStdString(profile.email));
    m_nameController->setText(name);
    m_phoneController->setText(record::qText(profile.phone).value_or(QString()));

    auto save = [this] { Steps::editProfileDetails(this); };
    m_emailRow = keep(new AccountDetailRow(sardel::tr("email"), QString(), false, AccountDetailRow::Keyboard::email,
                                           m_emailController));
    m_emailRow->setObjectName(QStringLiteral("emailRow"));
    m_nameRow = keep(new AccountDetailRow(sardel::tr("name"), m_name, false, AccountDetailRow::Keyboard::text, m_nameController, save));
    m_nameRow->setObjectName(QStringLiteral("nameRow"));
    m_phoneRow = keep(new AccountDetailRow(sardel::tr("phone"), QString(), false, AccountDetailRow::Keyboard::number,
                                           m_phoneController, save));
    m_phoneRow->setObjectName(QStringLiteral("phoneRow"));
    m_joinedRow = keep(new AccountDetailRow(sardel::tr("profile_generated"), QString(), true, AccountDetailRow::Keyboard::text));
    m_joinedRow->setObjectName(QStringLiteral("joinedRow"));
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setObjectName(QStringLiteral("accountScroll"));

    // The rows can be edited only while online: the page follows the connection.
    listen(&m_app);
    startLog(m_app, QStringLiteral("Naviated to account settings screen."));
    // Once the page is on its screen stack: the orders feed the order-history page.
    const QPointer<AccountSettingsScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (isOnShow(self))
            self->loadOrders();
    }, Qt::QueuedConnection);
}

void AccountSettingsScreen::loadOrders()
{
    [](QPointer<AccountSettingsScreen> self, AppProvider &app) -> QCoro::Task<> {
        try {
            co_await app.getUserOrders();
        } catch (const std::exception &error) {
            printl(std::string("orders not loaded: ") + error.what(), LogType::error);
        }
        if (isOnShow(self))
            self->markNeedsBuild();
    }(QPointer<AccountSettingsScreen>(this), m_app);
}

void AccountSettingsScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap outside the fields takes the keyboard focus away.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    sardel::View::mousePressEvent(event);
}

void AccountSettingsScreen::showSavedDetails()
{
    const User &profile = m_app.userProfile;
    const QString name = record::qText(profile.name).value_or(QString()).trimmed();
    m_name = name.isEmpty() ? sardel::tr("not_available") : name;
    if (!m_nameRow->isEditing()) {
        m_nameController->setText(name);
        m_nameRow->markUnsaved(false);
    }
    if (!m_phoneRow->isEditing()) {
        m_phoneController->setText(record::qText(profile.phone).value_or(QString()));
        m_phoneRow->markUnsaved(false);
    }
    markNeedsBuild();
}

void AccountSettingsScreen::keepUnsavedDetails()
{
    const User &profile = m_app.userProfile;
    const QString name = record::qText(profile.name).value_or(QString()).trimmed();
    const QString phone = record::qText(profile.phone).value_or(QString());
    if (m_nameController->text().trimmed() != name)
        m_nameRow->markUnsaved(true);
    if (m_phoneController->text() != phone)
        m_phoneRow->markUnsaved(true);
    markNeedsBuild();
}

QWidget *AccountSettingsScreen::build()
{
    // Editing needs a signed-in profile and the connection; asked at every build.
    const bool readOnly = m_app.userProfile.email.empty() || !m_app.isOnline;
    // An edit cut short by a lost connection was not sent: its row keeps the
    // typed text, marked as not saved, to send once the connection is back.
    if (readOnly && (m_nameRow->isEditing() || m_phoneRow->isEditing())) {
        m_nameRow->setContent(sardel::tr("name"), m_name, true);
        m_phoneRow->setContent(sardel::tr("phone"), QString(), true);
        keepUnsavedDetails();
    }
    const QString joined = m_joined ? formatDate(parseDate(*m_joined)) : QString();
    m_emailRow->setContent(sardel::tr("email"), QString(), true);
    m_nameRow->setContent(sardel::tr("name"), m_name, readOnly);
    m_phoneRow->setContent(sardel::tr("phone"), QString(), readOnly);
    m_joinedRow->setContent(sardel::tr("profile_generated"), joined, true);

    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(4);
    for (AccountDetailRow *row : {m_emailRow, m_nameRow, m_phoneRow, m_joinedRow}) {
        rowColumn->addWidget(row);
        row->show();
    }

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 30, 0, 20);
    column->setSpacing(0);
    // The box takes the page's own colour, as the order history's does: its
    // title, across the border line, then stands on the page and not on a
    // patch of another colour.
    auto *details = new CustomContainer(sardel::tr("account_details"), rows, palette().color(QPalette::Window));
    details->setObjectName(QStringLiteral("accountDetails"));
    column->addWidget(details, 0, Qt::AlignHCenter);
    QPushButton *deleteButton = linkButton(sardel::tr("Delete Account"), kDeleteRed, 18, false);
    deleteButton->setObjectName(QStringLiteral("deleteAccountButton"));
    connect(deleteButton, &QPushButton::clicked, this, [this] { Steps::deleteAccount(this); });

    // The deletion sits at the bottom of the page, away from the details; a
    // window too short for both scrolls the page.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->addWidget(new AlignContainer(page));
    layout->addStretch(1);
    layout->addWidget(deleteButton, 0, Qt::AlignHCenter);
    m_scroll->setContent(content);
    m_scroll->show();
    auto *outer = new QWidget;
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, 0);
    outerLayout->addWidget(m_scroll);
    return outer;
}

std::pair<QString, QString> AccountSettingsScreen::splitName(const QString &name)
{
    QStringList pieces = name.trimmed().split(QLatin1Char(' '));
    const QString first = pieces.isEmpty() ? QString() : pieces.takeFirst();
    return {first, pieces.join(QLatin1Char(' '))};
}

QCoro::Task<> AccountSettingsScreen::Steps::editProfileDetails(AccountSettingsScreen *screen)
{
    const auto [first, last] = splitName(screen->m_nameController->text());
    ProfileEdit edit{first, last, screen->m_phoneController->text()};
    // One update at a time: a save asked for meanwhile waits its turn.
    if (screen->m_saving) {
        *screen->m_nextSave = std::move(edit);
        co_return;
    }
    screen->m_saving = true;
    // Not bound to the page: a save asked for goes out even when the page has
    // gone meanwhile; the page is only told while it is there.
    const QPointer<AccountSettingsScreen> self(screen);
    const std::shared_ptr<std::optional<ProfileEdit>> next = screen->m_nextSave;
    AppProvider &app = screen->m_app;
    for (std::optional<ProfileEdit> current = std::move(edit); current; current = std::exchange(*next, std::nullopt)) {
        // The update is only sent while online: a save that waited into a lost
        // connection says it was not kept instead of vanishing.
        if (!app.isOnline) {
            showAccountError(sardel::tr("Something went wrong"));
            if (self)
                self->keepUnsavedDetails();
            continue;
        }
        bool saved = false;
        try {
            saved = co_await app.updateUserProfile(current->first, current->last, current->phone);
            co_await app.getSearchPage();
            if (isOnShow(self))
                sardel::Providers::instance().lookup<DBProvider>().setUser(app);
        } catch (const sardel::Abandoned &) {
            // Signed out meanwhile: the saves asked for were that user's.
            next->reset();
            break;
        } catch (const std::exception &error) {
            // A refusal has shown its notice already; a lost connection has not.
            printl(std::string("profile not updated: ") + error.what(), LogType::error);
            showAccountError(sardel::tr("Something went wrong"));
        }
        // What the back end holds now; the typed text of a save that did not
        // go through stays for the user to send again.
        // A save asked for meanwhile is still to go: its rows keep their text.
        if (self) {
            if (!saved)
                self->keepUnsavedDetails();
            else if (!next->has_value())
                self->showSavedDetails();
        }
    }
    if (self)
        self->m_saving = false;
}

QCoro::Task<QVariant> AccountSettingsScreen::Steps::_showDeletePopup(QWidget *context)
{
    sardel::Navigator *navigator = sardel::Navigator::of(context);
    if (!navigator)
        co_return QVariant();
    auto *sheet = new DeleteAccountSheet(navigator);
    sardel::Route *route = navigator->showDialog(sheet, true);
    co_return co_await route->result();
}

QCoro::Task<> AccountSettingsScreen::Steps::deleteAccount(AccountSettingsScreen *screen)
{
    // One deletion at a time: a second press while it runs sends nothing.
    if (screen->m_deleting)
        co_return;
    screen->m_deleting = true;
    const QPointer<AccountSettingsScreen> self(screen);
    AppProvider &app = screen->m_app;
    const QVariant choice = co_await _showDeletePopup(screen);
    if (!self)
        co_return;
    if (!choice.isValid() || !choice.toBool()) {
        screen->m_deleting = false;
        co_return;
    }
    const int waiting = showAccountNotice(sardel::tr("hold_on"), sardel::tr("Deleting account..."), u"delete", std::nullopt,
                                          std::nullopt, true);
    bool deleted = false;
    try {
        deleted = co_await app.deleteUserAccount();
    } catch (const sardel::Abandoned &) {
        // Signed out meanwhile: the notice goes, and nothing more is told.
        closeAccountNotice(waiting);
        if (self)
            self->m_deleting = false;
        co_return;
    }
    closeAccountNotice(waiting);
    if (!deleted) {
        // The account is still there: the user stays signed in on this page.
        showAccountError(sardel::tr("Something went wrong"));
        if (self)
            self->m_deleting = false;
        co_return;
    }
    showAccountNotice(sardel::tr("success"), sardel::tr("Your account deleted successfully!"), u"check-circle", 2000, QColor(Qt::green));
    // The account is gone from the back end: nothing of it may stay signed in here.
    try {
        sardel::Providers::instance().lookup<DBProvider>().signOut();
    } catch (const std::logic_error &) {
    }
    app.signOut();
    if (sardel::Navigator *navigator = sardel::Navigator::root())
        navigator->pushAndRemoveAll(new LoginWidget());
}

} // namespace korvo
