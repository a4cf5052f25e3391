#pragma once
// The two VIN checks of the search (the middleware's, then the public vehicle
// database's), telling a VIN that the services judged wrong from one that a
// check could not judge: a check that could not reach its service, ran out of
// time, or got an unreadable answer or a failing service's has said nothing
// about the VIN.

#include <QCoroTask>
#include <QString>

namespace korvo {

class AppProvider;

enum class VinVerdict { Valid, Invalid, Unchecked };

// Valid when either check says so, Invalid only when both say no, else Unchecked.
// A text that is not letters and digits of a VIN's length is Invalid at once.
QCoro::Task<VinVerdict> checkVin(AppProvider &app, QString vin);

// What goes into a request address as a VIN: letters and digits only, from a
// classic vehicle's 5 characters to a full VIN's 17. Anything else (an answer
// naming "../x?steal=1") is no VIN and sends nothing.
bool isVinShape(const QString &text);

} // namespace korvo
