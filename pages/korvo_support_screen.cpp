/*
 * The support contact form collects an e-mail (only while nobody is signed in), a subject, a
 * message and a phone number with a dial code, checks them and files a ticket through the app
 * provider. The fields are created once in the constructor, while build() and buildContactForm()
 * make new containers around them at every rebuild, so error texts and the sending flag show
 * through markNeedsBuild. A send press, from the button or Return in the phone field, runs
 * validation, the online check and the choice of e-mail before Steps::send awaits the ticket and
 * then navigates or reports failure.
 */
#include "pages/korvo_support_screen.h"

#include "pages/account/account_notices.h"
#include "pages/error_vin/freshdesk_success.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/email_syntax.h"
#include "utils/helpers.h"
#include "utils/palette.h"
#include "utils/text_styles.h"
#include "widgets/align_container.h"
#include "widgets/country_code_picker.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/navigation.h"
#include "widgets/primary_button.h"
#include "widgets/reading_start.h"

#include "config/config.h"
#include "widgets/window_size.h"

#include <QCoroTask>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace korvo {

namespace {

// A box with a light grey 1-pixel border and corners of radius 5 around one child.
class CustomFormContainer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomFormContainer)

public:
    explicit CustomFormContainer(QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace

namespace {

// Spacing between the form's rows and between the page's picture and form, in pixels.
constexpr int kGap = 16;
constexpr int kMessageMinLines = 10;
constexpr int kMessageMaxLines = 50;

// The bordered style shared by the single-line fields and the message field; the phone field
// replaces it because its container draws the border.
const QString kFieldStyle = QStringLiteral("border: 1px solid #BDBDBD; border-radius: 5px; padding: 10px; background: white;");

// A plain address: one "@" with text before it and a dotted domain after it,
// no blanks.
QLineEdit *makeLineEdit(const char *name, const QString &hint)
{
    // Builds a single-line field with the given object name, placeholder, 16-point font and the
    // shared style, aligned to the reading start.
    auto *field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(hint);
    field->setFont(InterText::fontFor(styled(16)));
    field->setStyleSheet(QStringLiteral("QLineEdit { %1 }").arg(kFieldStyle));
    alignToReadingStart(field);
    return field;
}

// The field with its error line under it.
QWidget *withError(QWidget *field, const QString &error, const char *errorName)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(field);
    // The same field is moved into a new box at every build, so it is shown explicitly each time.
    field->show();
    // Without an error no label is added, so a valid field takes no extra space.
    if (!error.isEmpty()) {
        auto *label = new InterText(error, styled(13, std::nullopt, darkErrorRed()));
        label->setObjectName(QString::fromLatin1(errorName));
        column->addWidget(label);
    }
    return box;
}

// The message field grows with its text, between 10 and 50 lines.
void fitMessageHeight(QPlainTextEdit *field)
{
    // One spare line is added before clamping: 3 blocks give 4, raised to 10; 60 blocks give 61,
    // cut to 50.
    const int lines = std::clamp(field->document()->blockCount() + 1, kMessageMinLines, kMessageMaxLines);
    const int lineHeight = QFontMetrics(field->font()).lineSpacing();
    // The extra 24 pixels leave room for padding and border; with a line spacing of 19, ten lines
    // make 10 × 19 + 24 = 214.
    field->setFixedHeight(lines * lineHeight + 24);
}

} // namespace

CustomFormContainer::CustomFormContainer(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    // Margins of 1 keep the child inside the 1-pixel border drawn in paintEvent.
    setObjectName(QStringLiteral("phoneRow"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(child);
}

void CustomFormContainer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(lightGrey(), 1));
    painter.setBrush(Qt::white);
    // Shrinking by half a pixel puts the 1-pixel pen on pixel centres, so no edge of the border is
    // clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct KorvoSupportScreen::Steps
{
    static QCoro::Task<> send(KorvoSupportScreen *screen, QString description, QString phone, QString subject,
                              QString email);
};

KorvoSupportScreen::KorvoSupportScreen(bool showAppBar, QWidget *parent)
    : sardel::View(parent)
    , m_showAppBar(showAppBar)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("KorvoSupportScreen"));
    startLog(m_app, QStringLiteral("Navigated to Korvo Support Screen"));

    m_email = keep(makeLineEdit("emailField", sardel::tr("email")));
    m_subject = keep(makeLineEdit("subjectField", sardel::tr("subject")));
    m_message = keep(new QPlainTextEdit);
    m_message->setObjectName(QStringLiteral("messageField"));
    m_message->setPlaceholderText(sardel::tr("message"));
    m_message->setFont(InterText::fontFor(styled(16)));
    m_message->setTabChangesFocus(true);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 }").arg(kFieldStyle));
    fitMessageHeight(m_message);
    // The height is refitted only when the block count changes, that is when paragraphs are added
    // or removed; the field itself is the connection's context, so the connection ends with it.
    connect(m_message, &QPlainTextEdit::blockCountChanged, m_message, [field = m_message] { fitMessageHeight(field); });

    m_phone = keep(makeLineEdit("phoneField", sardel::tr("phone")));
    // Only digits can be typed; an empty field is accepted.
    m_phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_phone));
    m_phone->setStyleSheet(QStringLiteral("QLineEdit { border: none; padding: 10px; background: transparent; }"));
    // The picker starts from the current dial code and writes each choice back into m_dialCode,
    // which onSendPressed joins to the phone digits.
    m_picker = keep(new CountryCodePicker(m_dialCode, [this](const QString &code) { m_dialCode = code; }));

    // Finishing a field moves on to the next one.
    connect(m_email, &QLineEdit::returnPressed, m_subject, [this] { m_subject->setFocus(Qt::TabFocusReason); });
    connect(m_subject, &QLineEdit::returnPressed, m_message, [this] { m_message->setFocus(Qt::TabFocusReason); });
    // Return in the last field sends the form.
    connect(m_phone, &QLineEdit::returnPressed, this, [this] { onSendPressed(); });

    m_scroll = keep(new sardel::ScrollArea);
    // Queued so the focus is set after construction; focusFirstField builds the view first so the
    // fields are placed.
    QMetaObject::invokeMethod(this, [this] { focusFirstField(); }, Qt::QueuedConnection);
}

void KorvoSupportScreen::focusFirstField()
{
    ensureBuilt();
    // The e-mail field is laid out only while nobody is signed in, so otherwise the subject takes
    // the focus.
    if (!m_app.isLoggedIn())
        m_email->setFocus(Qt::OtherFocusReason);
    else
        m_subject->setFocus(Qt::OtherFocusReason);
}

void KorvoSupportScreen::setLoading(bool flag)
{
    // The send button is created at build time with this flag, so the view must be rebuilt for the
    // change to show.
    m_sending = flag;
    markNeedsBuild();
}

void KorvoSupportScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap outside the fields takes the keyboard focus away.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    // The press still reaches the base view after the focus is cleared.
    sardel::View::mousePressEvent(event);
}

QWidget *KorvoSupportScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_showAppBar)
        layout->addWidget(buildKorvoAppbar(this, QString()));

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(kGap);
    auto *picture = new QLabel;
    picture->setObjectName(QStringLiteral("supportPicture"));
    const QPixmap image =
        sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/korvo_support.png")));
    // An unreadable image leaves the label empty rather than failing the build.
    if (!image.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels then tagged with the ratio: at ratio 2 the image is 370 pixels
        // wide and shows as 185 logical pixels.
        QPixmap scaled = image.scaledToWidth(qRound(185 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        picture->setPixmap(scaled);
    }
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    column->addWidget(buildContactForm());
    column->addStretch(1);

    // The same scroll area survives rebuilds and receives the new page as its content.
    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    // The page scrolls as a whole, its column centred inside.
    scroll->setContent(new AlignContainer(page, QMargins(20, 0, 20, 0)));
    scroll->show();
    layout->addWidget(scroll, 1);
    return content;
}

QWidget *KorvoSupportScreen::buildContactForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("contactForm"));
    // On extra-large screens the form is capped at 800 pixels wide.
    if (isExtraLargeScreen())
        form->setMaximumWidth(800);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);

    auto *heading = new InterText(sardel::tr("how_we_can_help_you"), styled(18, QFont::Bold), Qt::AlignCenter);
    heading->setObjectName(QStringLiteral("supportHeading"));
    heading->setWordWrap(true);
    column->addWidget(heading);

    // Asked for only while nobody is signed in; decided at every build.
    if (!m_app.isLoggedIn()) {
        m_email->setPlaceholderText(sardel::tr("email"));
        column->addWidget(withError(m_email, m_emailError, "emailError"));
    }
    m_subject->setPlaceholderText(sardel::tr("subject"));
    column->addWidget(withError(m_subject, m_subjectError, "subjectError"));
    m_message->setPlaceholderText(sardel::tr("message"));
    column->addWidget(withError(m_message, m_messageError, "messageError"));

    auto *phoneRow = new QWidget;
    auto *row = new QHBoxLayout(phoneRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_picker);
    m_picker->show();
    auto *divider = new QWidget;
    divider->setFixedSize(1, 28);
    fillBackground(divider, lightGrey());
    row->addWidget(divider);
    m_phone->setPlaceholderText(sardel::tr("phone"));
    row->addWidget(m_phone, 1);
    m_phone->show();
    // Picker, divider and phone digits sit in one bordered box so they read as a single field.
    column->addWidget(new CustomFormContainer(phoneRow));

    auto *sendButton = new PrimaryButton([this] { onSendPressed(); }, std::nullopt, 56, sardel::tr("send"), m_sending,
                                         styled(18, QFont::DemiBold));
    sendButton->setObjectName(QStringLiteral("sendButton"));
    column->addWidget(sendButton);
    return form;
}

bool KorvoSupportScreen::validate()
{
    // Old errors are cleared first so a corrected field loses its message; all checks then run so
    // every wrong field is marked at once.
    m_emailError.clear();
    m_subjectError.clear();
    m_messageError.clear();
    // The e-mail is checked only when the form shows the field, that is when nobody is signed in.
    if (!m_app.isLoggedIn() && !isEmailAddress(m_email->text()))
        m_emailError = sardel::tr("enter_valid_email");
    if (m_subject->text().isEmpty())
        m_subjectError = sardel::tr("Enter subject here");
    if (m_message->toPlainText().isEmpty())
        m_messageError = sardel::tr("Enter your message");
    // Rebuild so the error lines appear or disappear under their fields.
    markNeedsBuild();
    return m_emailError.isEmpty() && m_subjectError.isEmpty() && m_messageError.isEmpty();
}

void KorvoSupportScreen::onSendPressed()
{
    // One ticket at a time: a second press while one is on its way would file
    // the same message twice.
    if (m_sending)
        return;
    // The focus is cleared before checking, as a tap outside the fields does.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    if (!validate())
        return;
    if (!m_app.isOnline) {
        sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
        // The offline modal opens unless a snackbar layer is showing.
        if (!layer || !layer->isShowing())
            showOfflineModal();
        return;
    }
    // The ticket goes under the e-mail the form asked for when it showed the
    // field, else under the signed-in one; without one nothing can be sent, and
    // the user must hear so rather than see nothing.
    const QString email = m_app.isLoggedIn() ? m_app.userEmail : m_email->text().trimmed();
    if (email.isEmpty()) {
        QString mail;
        try {
            // A missing setting throws; the notice is then shown with an empty mail value.
            mail = QString::fromStdString(configValue("support_mail_url"));
        } catch (const std::exception &) {
        }
        showAccountNotice(sardel::tr("failed"), sardel::tr("ticket_needs_sign_in", {{QStringLiteral("mail"), mail}}),
                          u"account-alert", 8000);
        return;
    }
    // The phone is dial code, hyphen and digits: code "44" with "7700" gives "44-7700", and an
    // empty phone still gives "44-".
    const QString phone = m_dialCode + QStringLiteral("-") + m_phone->text().trimmed();
    // The coroutine is not awaited: it runs to its first wait and then continues on its own.
    Steps::send(this, m_message->toPlainText(), phone, m_subject->text(), email);
}

QCoro::Task<> KorvoSupportScreen::Steps::send(KorvoSupportScreen *screen, QString description, QString phone, QString subject,
                                              QString email)
{
    // The guard becomes null if the screen is destroyed during the wait, so every later use of the
    // screen checks it.
    const QPointer<KorvoSupportScreen> self(screen);
    AppProvider &app = screen->m_app;
    // Set before the wait so a second press returns early in onSendPressed.
    screen->setLoading(true);
    // Empty when the call threw, false when the back end refused; both lead to the error branch,
    // logged as "null" or "false".
    std::optional<bool> outcome;
    try {
        auto ticket = app.openFreshdeskTicket(description, phone, subject, email);
        outcome = co_await std::move(ticket);
    } catch (const sardel::Abandoned &) {
        // Signed out (or in as someone else) meanwhile: the ticket's answer is
        // nobody's to be told; the form is ready again.
        if (self)
            self->setLoading(false);
        co_return;
    } catch (const std::exception &error) {
        // Other failures are only logged; the outcome stays empty and the user sees the error
        // notice below.
        printl(std::string("ticket not sent: ") + error.what(), LogType::error);
    }
    if (outcome && *outcome) {
        // Navigation happens only while the screen still exists and is on show.
        if (isOnShow(self))
            navigateTo(self, new FreshdeskSuccessScreen);
    } else {
        printl(QStringLiteral("result: ") + (outcome ? QStringLiteral("false") : QStringLiteral("null")));
        // Refused or lost on the way: the form keeps its texts for another try.
        showAccountError(sardel::tr("ticket_not_sent"));
    }
    // The form becomes usable again on success and failure alike, unless the screen has gone.
    if (self)
        self->setLoading(false);
}

} // namespace korvo

#include "korvo_support_screen.moc"
