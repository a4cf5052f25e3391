#pragma once
// The country dial-code picker of the phone fields: a drop-down of every
// country and territory the phone-number library knows, showing the dial code
// of the pick ("+1" until one is made).

#include <QComboBox>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace korvo {

struct CountryDialCode
{
    QString regionCode; // two letters, "GB"
    QString name;       // in English, "United Kingdom"
    QString dialCode;   // "+44"; empty for a region without one
};

// Every region of the phone-number library, by name.
const std::vector<CountryDialCode> &countryDialCodes();
// The entry of a two-letter region code (any case); none for an unknown one.
std::optional<CountryDialCode> countryDialCode(const QString &regionCode);

class CountryCodePicker final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CountryCodePicker)

public:
    // Shows `initialDialCode` until a country is picked; `onPicked` gets the
    // picked country's dial code (empty when it has none).
    explicit CountryCodePicker(const QString &initialDialCode, std::function<void(const QString &)> onPicked = {},
                               QWidget *parent = nullptr);

    // What the closed picker shows.
    QString dialCode() const { return m_dialCode; }
    // Picks the country of a region code, as a choice in the list does: the
    // tests' way of choosing.
    void pick(const QString &regionCode);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void picked(int index);

    QString m_dialCode;
    std::function<void(const QString &)> m_onPicked;
};

} // namespace korvo
