#include "pages/search/vin_text_field.h"
#include "widgets/field_formatters.h"
#include "widgets/navigation.h"
#include "widgets/rounded_box.h"

#include "pages/search/search_screen.h"
#include "providers/app_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/inter_text.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/vin_chars_count.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace korvo {

namespace {

namespace KORVO_UNIT {
const QColor kGrey200(0xFFEEEEEE);
constexpr int kIconSize = 28;
} // namespace KORVO_UNIT
const QColor kGrey300(0xFFE0E0E0);


// The yes/no question for a possible classic vehicle. Closes its dialog with
// true or false; a tap beside it closes it without an answer.
class ClassicDialog final : public QWidget
{
public:
    ClassicDialog()
    {
        setObjectName(QStringLiteral("classicDialog"));
        setMaximumWidth(kWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(32, 24, 32, 24);
        TextStyle titleStyle;
        titleStyle.size = 30;
        titleStyle.color = QColor(Qt::black);
        auto *title = new InterText(sardel::tr("Classic Vehicle"), titleStyle, Qt::AlignCenter);
        title->setObjectName(QStringLiteral("classicTitle"));
        title->setWordWrap(true);
        TextStyle questionStyle;
        questionStyle.size = 25;
        questionStyle.weight = QFont::Normal;
        questionStyle.color = QColor(Qt::black);
        auto *question = new InterText(sardel::tr("Is this vehicle a classic (Older than 1981)?"), questionStyle,
                                       Qt::AlignCenter);
        question->setObjectName(QStringLiteral("classicQuestion"));
        question->setWordWrap(true);

        auto *yes = answerButton(sardel::tr("Yes"), true);
        yes->setObjectName(QStringLiteral("classicYes"));
        yes->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                          " padding: 0 24px; }")
                               .arg(brandBlue().name()));
        auto *no = answerButton(sardel::tr("No"), false);
        no->setObjectName(QStringLiteral("classicNo"));
        no->setStyleSheet(QStringLiteral("QPushButton { background: white; color: red; border: 1px solid red;"
                                         " border-radius: 35px; padding: 0 24px; }"));
        auto *answers = new QHBoxLayout;
        answers->setSpacing(25);
        answers->addStretch();
        answers->addWidget(yes);
        answers->addWidget(no);
        answers->addStretch();

        // The content spread over the height; the spacing keeps its parts
        // apart when a long translation leaves no stretch to share.
        column->setSpacing(16);
        column->addStretch();
        column->addWidget(title);
        column->addStretch();
        column->addWidget(question);
        column->addStretch();
        column->addLayout(answers);
        column->addStretch();
    }
    QSize sizeHint() const override { return {kWidth, kHeight}; }
    // The designed height while the texts fit in it, taller when they wrap
    // further: the dialog is placed at this height for the width it gets.
    int heightForWidth(int width) const override { return std::max(kHeight, layout()->totalHeightForWidth(width)); }

    static constexpr int kWidth = 642;
    static constexpr int kHeight = 335;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QPushButton *answerButton(const QString &text, bool answer)
    {
        auto *button = new QPushButton(text);
        TextStyle style;
        style.size = 22;
        style.weight = QFont::Medium;
        button->setFont(InterText::fontFor(style));
        button->setMinimumSize(100, 70);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, answer] {
            if (sardel::Navigator *navigator = sardel::Navigator::of(this))
                navigator->closeDialog(answer);
        });
        return button;
    }
};

// Calls its handler on a press anywhere on it that no child takes: the parts
// of the help overlay, any tap on which closes the help.
class TapToClose : public QWidget
{
public:
    explicit TapToClose(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // The handler removes this widget's entry: call a copy.
        if (auto onTap = m_onTap)
            onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The dark tint over the window while the help shows.
class HelpTint final : public TapToClose
{
public:
    explicit HelpTint(std::function<void()> onTap)
        : TapToClose(std::move(onTap))
    {
        setObjectName(QStringLiteral("vinHelpTint"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 138));
    }
};

// What hangs from the field: the upward arrow ending at the field's lower edge
// and the help panel right under the field. A tap anywhere on it closes the help.
class HelpPanel final : public TapToClose
{
public:
    HelpPanel(int width, std::function<void()> onTap)
        : TapToClose(std::move(onTap))
    {
        setObjectName(QStringLiteral("vinHelpOverlay"));
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(width, VinTextField::kArrowSize + VinTextField::kPanelHeight);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        QLabel *arrow = sardel::IconFont::label(sardel::IconSet::MaterialCommunityIcons, u"arrow-up",
                                                VinTextField::kArrowSize, kGrey300);
        arrow->setObjectName(QStringLiteral("vinHelpArrow"));
        arrow->setFixedHeight(VinTextField::kArrowSize);
        column->addWidget(arrow, 0, Qt::AlignHCenter);
        m_panel = new QWidget;
        m_panel->setObjectName(QStringLiteral("vinHelpPanel"));
        m_panel->setAutoFillBackground(true);
        QPalette palette = m_panel->palette();
        palette.setColor(QPalette::Window, KORVO_UNIT::kGrey200);
        m_panel->setPalette(palette);
        addDropShadow(m_panel, 8, QColor(0, 0, 0, 90), 4);
        // The panel asks for its full height; in a window too short for it the
        // layer gives it less and the help scrolls inside it.
        auto *panelBox = new QVBoxLayout(m_panel);
        panelBox->setContentsMargins(0, 0, 0, 0);
        m_scroll = new sardel::ScrollArea(m_panel);
        m_scroll->setMinimumHeight(0);
        panelBox->addWidget(m_scroll);
        column->addWidget(m_panel, 1);
    }
    sardel::ScrollArea *scroll() const { return m_scroll; }

private:
    QWidget *m_panel;
    sardel::ScrollArea *m_scroll;
};

} // namespace

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct VinTextField::Steps
{
    static sardel::Step<> handleClassic(VinTextField *self);
};

VinTextField::VinTextField(QLineEdit *controller, std::function<void(bool)> setClassic,
                           std::function<void(const QString &)> setError, const QString &errorMessage, QWidget *parent)
    : sardel::View(parent)
    , m_controller(controller)
    , m_setClassic(std::move(setClassic))
    , m_setError(std::move(setError))
    , m_errorMessage(errorMessage)
{
    setObjectName(QStringLiteral("VinTextField"));
    m_app = &sardel::Providers::instance().lookup<AppProvider>();

    m_box = keep(new RoundedBox(Qt::white, lightGrey()));
    m_box->setObjectName(QStringLiteral("vinFieldBox"));
    m_box->setFixedHeight(kBoxHeight);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(20, 0, 12, 0);
    row->setSpacing(8);
    m_controller->setObjectName(QStringLiteral("vinfield"));
    m_controller->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhPreferUppercase);
    installFormatters(m_controller, vinFieldFormatters());
    row->addWidget(m_controller, 1);
    m_icon = new QToolButton(m_box);
    m_icon->setObjectName(QStringLiteral("vinFieldIcon"));
    m_icon->setAutoRaise(true);
    m_icon->setCursor(Qt::PointingHandCursor);
    m_icon->setFocusPolicy(Qt::TabFocus);
    m_icon->setIconSize(QSize(KORVO_UNIT::kIconSize, KORVO_UNIT::kIconSize));
    m_icon->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_icon, &QToolButton::clicked, this, [this] {
        if (m_isVinEmpty)
            toggleOverlay();
        else
            clearVin();
    });
    row->addWidget(m_icon);
    connect(m_controller, &QLineEdit::textEdited, this, &VinTextField::onChanged);

    // Opening step.
    if (!m_app->vin.isEmpty())
        FormatterChainValidator::setTextUnformatted(m_controller, m_app->vin);
}

VinTextField::~VinTextField()
{
    removeOverlay();
}

QWidget *VinTextField::build()
{
    // After the coming frame the flag follows the shared VIN.
    QPointer<VinTextField> self(this);
    sardel::AppHost::afterFirstFrame(this, [self] {
        if (self)
            self->checkIsVinEmpty();
    });

    const bool empty = m_isVinEmpty;
    m_icon->setProperty("showsHelp", empty);
    m_icon->setAccessibleName(sardel::tr(empty ? "a11y_vin_help" : "a11y_clear"));
    m_icon->setIcon(QIcon(sardel::IconFont::pixmap(sardel::IconSet::MaterialCommunityIcons,
                                                   empty ? u"information-outline" : u"close", KORVO_UNIT::kIconSize, darkGrey(),
                                                   devicePixelRatioF())));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_box);
    if (m_errorMessage.isEmpty() && !m_controller->text().isEmpty())
        column->addWidget(new VinCharsCount(true, m_controller));
    if (!m_errorMessage.isEmpty()) {
        TextStyle style;
        style.size = 11;
        style.color = QColor(Qt::red);
        auto *message = new InterText(m_errorMessage, style);
        message->setObjectName(QStringLiteral("vinErrorMessage"));
        message->setWordWrap(true);
        column->addWidget(message);
    }
    return content;
}

void VinTextField::onChanged(const QString &text)
{
    if (!m_errorMessage.isEmpty() && m_setError)
        m_setError(QString());
    m_app->setVin(text);
    setIsVinEmpty(text.isEmpty());
}

void VinTextField::validate()
{
    if (m_setClassic)
        m_setClassic(false);
    auto setError = [this](const QString &message) {
        if (m_setError)
            m_setError(message);
    };
    const int n = int(m_controller->text().size());
    if (n == 0) {
        setError(sardel::tr("enter_text"));
    } else if (n <= 4) {
        setError(sardel::tr("enter_valid_vin"));
    } else if (n <= 14) {
        setError(QString());
        if (m_setClassic)
            m_setClassic(true);
        Steps::handleClassic(this);
    } else if (n <= 16) {
        setError(sardel::tr("whoops_missing_nums"));
    } else if (n == 17) {
        setError(QString());
    } else {
        setError(sardel::tr("vin_must_have") + QStringLiteral(" - ") + QString::number(n));
    }
}

sardel::Step<> VinTextField::Steps::handleClassic(VinTextField *self)
{
    co_await sardel::bindToScreen(self);
    AppProvider *app = self->m_app;
    {
        const Lookup cleared = app->beginLookup();
        cleared.setLicensePlate(QString());
        cleared.showVehicle(std::nullopt);
    }
    if (!app->isOnline) {
        const sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        if (!snackbars || !snackbars->hasSnackbars()) {
            showOfflineModal();
            co_return;
        }
    }
    sardel::Navigator *navigator = sardel::Navigator::of(self);
    if (!navigator)
        co_return;
    sardel::Route *route = navigator->showDialog(new ClassicDialog, true);
    const QVariant answer = co_await route->result();
    // Closed beside the dialog: nothing follows.
    if (!answer.isValid())
        co_return;
    app->setIncorrectVin(false);
    // Without a searching screen ("No") the decode is the home page's: it ends
    // when the user leaves the page.
    app->getClassicDecode(self);
    if (answer.toBool())
        navigateTo(self, new SearchScreen());
}

QWidget *VinTextField::overlayPanel() const
{
    return m_overlayEntry ? m_overlayEntry->panel() : nullptr;
}

void VinTextField::toggleOverlay()
{
    if (m_overlayShown) {
        removeOverlay();
    } else {
        createOverlayEntry();
        // No room for the help under the field: nothing stays open.
        if (m_overlayEntry && m_overlayEntry->isRemoved()) {
            removeOverlay();
            return;
        }
    }
    m_overlayShown = !m_overlayShown;
    markNeedsBuild();
}

void VinTextField::removeOverlay()
{
    const QPointer<sardel::OverlayEntry> entry = std::exchange(m_overlayEntry, nullptr);
    const QPointer<sardel::OverlayEntry> tint = std::exchange(m_overlayTint, nullptr);
    if (entry) {
        // Closed from here: its removal must not come back as the layer closing it.
        disconnect(entry, nullptr, this, nullptr);
        entry->remove();
    }
    if (tint)
        tint->remove();
}

void VinTextField::createOverlayEntry()
{
    sardel::OverlayLayer *layer = sardel::OverlayLayer::root();
    if (!layer)
        return;
    QPointer<VinTextField> self(this);
    auto close = [self] {
        if (self && self->m_overlayShown)
            self->toggleOverlay();
    };
    auto *panel = new HelpPanel(m_box->width(), close);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(14);
    TextStyle titleStyle;
    titleStyle.size = 19;
    titleStyle.color = darkGrey();
    auto *title = new InterText(sardel::tr("overlay_title"), titleStyle);
    title->setObjectName(QStringLiteral("vinHelpTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    for (const char *key : {"hint1", "hint2", "hint3", "hint4"})
        column->addWidget(buildHelpRow(sardel::tr(key)));
    column->addStretch();
    panel->scroll()->setContent(texts);

    m_overlayTint = layer->insert(new HelpTint(close));
    // The arrow's lower end is at the field's lower edge, the panel right under the field.
    m_overlayEntry = layer->insertAnchored(panel, m_box, QPoint(0, m_box->height() - kArrowSize));
    m_overlayEntry->setWidthFollowsAnchor();
    // Closed by the layer (the field scrolled away, no room under it): the tint goes with it.
    connect(m_overlayEntry, &sardel::OverlayEntry::removed, this, [self] {
        if (self && self->m_overlayShown)
            self->toggleOverlay();
    });
}

QWidget *VinTextField::buildHelpRow(const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("vinHelpRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *pointer = new QLabel;
    pointer->setObjectName(QStringLiteral("vinHelpPointer"));
    QPixmap picture = sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/pointer.png")));
    // The bullet points at its text, which stands to its left right to left.
    if (!picture.isNull() && isRightToLeft())
        picture = QPixmap::fromImage(picture.toImage().mirrored(true, false));
    if (!picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap scaled = picture.scaledToWidth(qRound(24 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        pointer->setPixmap(scaled);
    }
    pointer->setFixedWidth(24);
    pointer->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    layout->addWidget(pointer, 0, Qt::AlignTop);
    TextStyle style;
    style.color = darkGrey();
    auto *label = new InterText(text, style);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

void VinTextField::clearVin()
{
    m_app->setVin(QString());
    FormatterChainValidator::setTextUnformatted(m_controller, QString());
    setIsVinEmpty(true);
}

void VinTextField::setIsVinEmpty(bool empty)
{
    // Only a change rebuilds: the check after each frame would otherwise rebuild forever.
    if (empty == m_isVinEmpty)
        return;
    m_isVinEmpty = empty;
    markNeedsBuild();
}

void VinTextField::checkIsVinEmpty()
{
    setIsVinEmpty(m_app->vin.isEmpty());
}

} // namespace korvo
