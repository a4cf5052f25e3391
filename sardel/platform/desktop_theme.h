#pragma once
// The desktop's light or dark preference: the freedesktop settings portal's
// "color-scheme" where a session bus offers it. No value means no preference.

#include <QObject>
#include <QDBusVariant>

class QColor;
class QWidget;

#include <optional>

namespace sardel::platform {

class DesktopTheme final : public QObject
{
    Q_OBJECT
public:
    static DesktopTheme &instance();

    // True when the desktop prefers dark; nothing when it cannot be read.
    std::optional<bool> prefersDark() const;

    // Tests and other sources set the answer directly; nullopt restores reading.
    void overrideForTests(std::optional<std::optional<bool>> value);

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onPortalChanged(const QString &ns, const QString &key, const QDBusVariant &value);

private:
    DesktopTheme();
    std::optional<std::optional<bool>> m_override;
};

// Sets the dark-variant hint of a top-level window where the windowing system has one.
void setDarkVariantHint(QWidget *window, bool dark);

// Gives a top-level window a background colour of its own in the windowing
// system, shown from the moment it is mapped until the program paints it.
void setNativeBackground(QWidget *window, const QColor &color);

} // namespace sardel::platform
