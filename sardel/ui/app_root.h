#pragma once
// The application root: title, look, named routes, the screen stack, the
// overlay layer over it and the snackbar and toast layers over everything.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace sardel {

class Navigator;
class OverlayLayer;
class SnackbarLayer;
class ToastLayer;

struct AppTheme
{
    QColor primary;
    QColor accent;
    QColor background;
    QColor divider;
    QString fontFamily;
};

struct AppRootSettings
{
    QString title;
    AppTheme theme;
    std::vector<std::pair<QString, std::function<QWidget *()>>> routes;
    QString initialRoute = QStringLiteral("/");
};

class AppRoot final : public QWidget
{
    Q_OBJECT
public:
    AppRoot(AppRootSettings settings, QWidget *parent = nullptr);
    ~AppRoot() override;
    static AppRoot *instance();

    Navigator *navigator() const { return m_navigator; }
    OverlayLayer *overlay() const { return m_overlay; }
    SnackbarLayer *snackbars() const { return m_snackbars; }
    ToastLayer *toasts() const { return m_toasts; }
    const AppTheme &theme() const { return m_settings.theme; }

    // Opens the named route on top; false when there is no such route.
    bool pushNamed(const QString &name);
    QWidget *buildRoute(const QString &name) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();

    AppRootSettings m_settings;
    Navigator *m_navigator;
    // Created between the navigator and the snackbars: that order is the stacking order.
    OverlayLayer *m_overlay;
    SnackbarLayer *m_snackbars;
    ToastLayer *m_toasts;
};

} // namespace sardel
