/*
 * Shows one recall as three titled paragraphs, for the defect, its consequence and the corrective
 * action, with dividers between them, under an app bar. The constructor logs the opening with the
 * recall number and creates a scroll area once. Each build makes fresh text widgets and hands them
 * to that same area as its content.
 */
#include "pages/upcoming_services/recall_screen.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

namespace korvo {

RecallScreen::RecallScreen(Recall recall, QWidget *parent)
    : sardel::View(parent)
    , m_recall(std::move(recall))
{
    setObjectName(QStringLiteral("RecallScreen"));
    startLog(sardel::Providers::instance().lookup<AppProvider>(),
             QStringLiteral("Opened recall ") + QString::fromStdString(m_recall.recallNumber));
    // The scroll area outlives rebuilds: build only gives it new content. Its vertical bar is
    // always shown, so the width available to the wrapped text stays the same whether or not the
    // text overflows.
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QWidget *RecallScreen::build()
{
    auto *text = new QWidget;
    text->setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(text);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    const TextStyle heading = styled(27, QFont::DemiBold, darkGrey());
    const TextStyle body = styled(22, std::nullopt, darkGrey());
    // Each part holds a pointer into m_recall, not a copy; m_recall lives as long as the screen.
    // The first member is a translation key for the heading.
    const std::pair<const char *, const std::string *> parts[] = {{"description_defect", &m_recall.defectDescription},
                                                                  {"Consequence", &m_recall.consequence},
                                                                  {"Corrective Action", &m_recall.correctiveAction}};
    // The divider goes only between parts, so three parts give two dividers and none at the top.
    bool first = true;
    for (const auto &[key, value] : parts) {
        if (!first)
            column->addWidget(new LineDivider);
        first = false;
        auto *title = new InterText(sardel::tr(key), heading);
        title->setWordWrap(true);
        column->addWidget(title);
        auto *paragraph = new InterText(QString::fromStdString(*value), body);
        paragraph->setObjectName(QStringLiteral("recallText"));
        paragraph->setWordWrap(true);
        // The paragraph text can be selected with the mouse, for example to copy a recall
        // description; it is not editable.
        paragraph->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(paragraph);
    }
    column->addStretch();

    // The text column is capped at kMaxWidth (860). It is placed in a zero-margin row widget, and
    // that row becomes the scroll area's content.
    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text, 1);
    m_scroll->setContent(centred);

    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("recalls")));
    layout->addWidget(m_scroll, 1);
    return content;
}

} // namespace korvo
