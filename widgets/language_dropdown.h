#pragma once
// The language picker of the app frame and the About page: a language icon and
// a drop-down of "System Default" and the eight languages, each shown in its
// own writing. Each picker keeps its own selection; it starts from the stored
// preference.

#include "sardel/ui/step.h"
#include "sardel/ui/view.h"

#include <QColor>
#include <QComboBox>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QListWidget;

namespace korvo {

class LanguageDropdown final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LanguageDropdown)

public:
    explicit LanguageDropdown(QWidget *parent = nullptr);

    // "System Default", then the display names in list order, without duplicates.
    static QStringList items();
    static constexpr int kMaxWidth = 140;

    // The selected value: a display name, "System Default" or nothing while the
    // stored preference has not been read.
    std::optional<QString> selectedValue() const { return m_value; }
    // The colour of the closed field's text and icon (on a coloured bar); the
    // opened list keeps the normal look.
    void setTextColour(const QColor &colour);

    // The drop-down, made once and kept across rebuilds.
    QComboBox *comboBox() const { return m_combo; }
    // The opened list (a panel inside the window), or null.
    QListWidget *openList() const;

protected:
    QWidget *build() override;

private:
    sardel::Step<> readStoredLanguage();
    void onChanged(const QString &value);

    std::optional<QString> m_value;
    QColor m_textColour;
    QPointer<QComboBox> m_combo;
};

} // namespace korvo
