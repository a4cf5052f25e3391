#pragma once
// A model that screens listen to: it notifies them after every change.

#include <QObject>

namespace sardel {

class ChangeNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};

} // namespace sardel
