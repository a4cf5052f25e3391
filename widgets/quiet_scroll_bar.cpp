/*
 * Restyles a scroll bar by style sheet alone; nothing is kept afterwards.
 */
#include "widgets/quiet_scroll_bar.h"

#include <QScrollBar>
#include <QString>

namespace korvo {

void makeQuietScrollBar(QScrollBar *bar)
{
    if (!bar)
        return;
    // Only vertical rules: zero-height arrow buttons vanish and unpainted page areas let the
    // rounded track show.
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: #EEF2F6; width: 10px; margin: 0; border-radius: 5px; }"
        "QScrollBar::handle:vertical { background: #A0AAB4; min-height: 40px; border-radius: 5px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

} // namespace korvo
