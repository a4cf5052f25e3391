#pragma once
// Opening a screen on the navigator of the screen a control sits in.

#include <QCoroTask>
#include <QVariant>

class QWidget;

namespace korvo {

// Opens `screen` from the screen of `context`: on top, in place of the current
// one (`replace`), or on top of a cleared stack (`replaceAll`, which wins).
// Completes with the value the opened screen returns when it closes.
QCoro::Task<QVariant> navigateTo(QWidget *context, QWidget *screen, bool replace = false, bool replaceAll = false);

} // namespace korvo
