/*
 * Builds the deletion confirmation sheet: a panel of two rounded boxes, the question with a red
 * "Yes" in the upper one and a bold "No" alone in the lower one. A stretch pushes the panel to the
 * bottom of the sheet, and it is centred across its width. Each button closes the navigator's
 * dialog with its answer, and a press outside the panel closes it with no answer; when the
 * navigator is gone, nothing closes. The panel's width follows the sheet's width in resizeEvent,
 * up to kMaxWidth.
 */
#include "pages/account/delete_account_sheet.h"

#include "pages/screen_support.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

// A white box with rounded corners holding the sheet's rows.
class SheetBox final : public QWidget
{
public:
    SheetBox()
    {
        // The rounded shape comes from paintEvent alone, so no style-sheet background is drawn
        // under it.
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Antialiasing smooths the 14-pixel corners, and with no pen the box has no outline.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFFF9F9F9));
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// One full-width answer button: flat, 56 pixels high, in the given colour, with a faint shade on
// hover; `bold` picks the demi-bold weight that "No" uses.
QPushButton *actionButton(const QString &text, const QColor &colour, bool bold)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(56);
    QFont font = InterText::fontFor(styled(20, bold ? QFont::DemiBold : QFont::Normal));
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; }"
                                         "QPushButton:hover { background: rgba(0, 0, 0, 12); }")
                              .arg(colour.name()));
    return button;
}

// A one-pixel grey line between the question and "Yes".
QWidget *hairline()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    fillBackground(line, QColor(0xFFDDDDDD));
    return line;
}

} // namespace

DeleteAccountSheet::DeleteAccountSheet(sardel::Navigator *navigator, QWidget *parent)
    : QWidget(parent)
    , m_navigator(navigator)
    , m_panel(new QWidget)
{
    setObjectName(QStringLiteral("deleteAccountSheet"));

    auto *question = new SheetBox;
    auto *questionColumn = new QVBoxLayout(question);
    questionColumn->setContentsMargins(0, 14, 0, 0);
    questionColumn->setSpacing(6);
    auto *title = new InterText(sardel::tr(QStringLiteral("Delete Account")), styled(15, QFont::DemiBold, darkGrey()),
                                Qt::AlignCenter);
    title->setObjectName(QStringLiteral("sheetTitle"));
    questionColumn->addWidget(title);
    auto *message = new InterText(sardel::tr(QStringLiteral("delete_confirm")), styled(15, std::nullopt, darkGrey()),
                                  Qt::AlignCenter);
    message->setObjectName(QStringLiteral("sheetMessage"));
    message->setWordWrap(true);
    message->setContentsMargins(16, 0, 16, 8);
    questionColumn->addWidget(message);
    questionColumn->addWidget(hairline());
    QPushButton *yes = actionButton(sardel::tr(QStringLiteral("Yes")), QColor(0xFFE53935), false);
    yes->setObjectName(QStringLiteral("sheetYes"));
    // "Yes" answers true and "No" answers false, both through close().
    connect(yes, &QPushButton::clicked, this, [this] { close(true); });
    questionColumn->addWidget(yes);

    auto *cancel = new SheetBox;
    auto *cancelColumn = new QVBoxLayout(cancel);
    cancelColumn->setContentsMargins(0, 0, 0, 0);
    QPushButton *no = actionButton(sardel::tr(QStringLiteral("No")), brandBlue(), true);
    no->setObjectName(QStringLiteral("sheetNo"));
    connect(no, &QPushButton::clicked, this, [this] { close(false); });
    cancelColumn->addWidget(no);

    auto *panelColumn = new QVBoxLayout(m_panel);
    panelColumn->setContentsMargins(0, 0, 0, 0);
    panelColumn->setSpacing(8);
    panelColumn->addWidget(question);
    panelColumn->addWidget(cancel);
    m_panel->setMaximumWidth(kMaxWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 16);
    // The stretch takes all spare height, so the panel rests at the bottom with 16 pixels below
    // it.
    layout->addStretch(1);
    layout->addWidget(m_panel, 0, Qt::AlignHCenter);
}

QSize DeleteAccountSheet::sizeHint() const
{
    // As large as the screen stack, so the panel sits at its bottom; the
    // dialog barrier takes its margins off both sides alike, which keeps the
    // sheet and its panel in the middle.
    return m_navigator ? m_navigator->size() : QWidget::sizeHint();
}

void DeleteAccountSheet::resizeEvent(QResizeEvent *event)
{
    // The panel fills the sheet less 10 pixels on each side, up to kMaxWidth; for example, a width
    // of 400 gives 380 and a width of 1000 gives 560, while qMax keeps a very narrow sheet from
    // asking for a negative width.
    m_panel->setMinimumWidth(qMin(kMaxWidth, qMax(0, width() - 20)));
    QWidget::resizeEvent(event);
}

void DeleteAccountSheet::mousePressEvent(QMouseEvent *event)
{
    // Beside the panel: dismissed without an answer.
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_navigator)
        m_navigator->closeDialog();
    // The press is accepted whether or not it dismissed the sheet, so it does not travel on to the
    // parent.
    event->accept();
}

// m_navigator is a QPointer, so a navigator destroyed in the meantime reads as null and the answer
// is dropped.
void DeleteAccountSheet::close(bool confirmed)
{
    if (m_navigator)
        m_navigator->closeDialog(confirmed);
}

} // namespace korvo
