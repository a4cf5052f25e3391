#pragma once

#include <QCoroTask>

namespace korvo {

// The offline notice: a floating snackbar at the bottom, shown for 2 s.
QCoro::Task<> showOfflineModal();

} // namespace korvo
