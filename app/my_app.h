#pragma once
// The root view: title, light look, Inter, routes and the translations.

#include <QWidget>

namespace sardel {
class AppRoot;
}

namespace korvo {

class MyApp final : public QWidget
{
    Q_OBJECT
public:
    explicit MyApp(QWidget *parent = nullptr);
    sardel::AppRoot *root() const { return m_root; }

private:
    // Opens the store and hands it to DBProvider; started, not awaited: a
    // coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    sardel::AppRoot *m_root;
};

} // namespace korvo
