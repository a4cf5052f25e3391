#include "widgets/country_code_picker.h"

#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/inter_text.h"
#include "widgets/phone_regions.h"

#include <QAbstractItemView>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionComboBox>

#include <dlfcn.h>

#include <algorithm>

namespace korvo {

namespace {

// The module stands beside the library this code is in, wherever that was
// loaded from (the program's data folder, or a test's runnable tree).
QString phoneRegionsModulePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&countryDialCodes), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(QLatin1String(kPhoneRegionsModule));
}

void addRegion(void *context, const char *region, int dialCode)
{
    auto &codes = *static_cast<std::vector<CountryDialCode> *>(context);
    CountryDialCode entry;
    entry.regionCode = QString::fromLatin1(region);
    const QLocale::Territory territory = QLocale::codeToTerritory(entry.regionCode);
    // A few regions of the library (Ascension, Tristan da Cunha) have no
    // name in the toolkit's tables: their code stands in.
    entry.name = territory == QLocale::AnyTerritory ? entry.regionCode : QLocale::territoryToString(territory);
    if (dialCode > 0)
        entry.dialCode = QLatin1Char('+') + QString::number(dialCode);
    codes.push_back(std::move(entry));
}

std::vector<CountryDialCode> readDialCodes()
{
    std::vector<CountryDialCode> codes;
    // Stays loaded: the library keeps its tables for the life of the process.
    QLibrary module(phoneRegionsModulePath());
    const auto listRegions = reinterpret_cast<decltype(&korvo_phone_regions)>(module.resolve(kPhoneRegionsSymbol));
    if (!listRegions) {
        printl(QStringLiteral("The country dial codes are not available: ") + module.errorString(), LogType::error);
        return codes;
    }
    codes.reserve(256);
    if (listRegions(&addRegion, &codes) < 0) {
        printl("The country dial codes are not available: the phone-number library failed", LogType::error);
        codes.clear();
        return codes;
    }
    QCollator collator{QLocale(QLocale::English)};
    std::sort(codes.begin(), codes.end(), [&collator](const CountryDialCode &a, const CountryDialCode &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return codes;
}

} // namespace

const std::vector<CountryDialCode> &countryDialCodes()
{
    static const std::vector<CountryDialCode> codes = readDialCodes();
    return codes;
}

std::optional<CountryDialCode> countryDialCode(const QString &regionCode)
{
    const QString wanted = regionCode.toUpper();
    for (const CountryDialCode &entry : countryDialCodes())
        if (entry.regionCode == wanted)
            return entry;
    return std::nullopt;
}

CountryCodePicker::CountryCodePicker(const QString &initialDialCode, std::function<void(const QString &)> onPicked,
                                     QWidget *parent)
    : QComboBox(parent)
    , m_dialCode(initialDialCode)
    , m_onPicked(std::move(onPicked))
{
    setObjectName(QStringLiteral("countryCodePicker"));
    setAccessibleName(sardel::tr("a11y_country_code"));
    setCursor(Qt::PointingHandCursor);
    setFont(InterText::fontFor(styled(16)));
    setMaxVisibleItems(12);
    // Nothing is picked until the user picks: the closed picker shows the
    // initial dial code meanwhile.
    for (const CountryDialCode &entry : countryDialCodes()) {
        const QString label = entry.dialCode.isEmpty() ? entry.name : entry.name + QStringLiteral("  ") + entry.dialCode;
        addItem(label, entry.regionCode);
    }
    setCurrentIndex(-1);
    view()->setMinimumWidth(280);
    connect(this, &QComboBox::activated, this, &CountryCodePicker::picked);
}

void CountryCodePicker::pick(const QString &regionCode)
{
    const int index = findData(regionCode.toUpper());
    if (index < 0)
        return;
    setCurrentIndex(index);
    picked(index);
}

void CountryCodePicker::picked(int index)
{
    const std::optional<CountryDialCode> entry = countryDialCode(itemData(index).toString());
    m_dialCode = entry ? entry->dialCode : QString();
    update();
    if (m_onPicked)
        m_onPicked(m_dialCode);
}

QSize CountryCodePicker::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("+0000")) + 36, 48};
}

QSize CountryCodePicker::minimumSizeHint() const
{
    return sizeHint();
}

// The closed picker: the dial code and a small arrow, without the box of a
// drop-down, so it sits inside the phone row's border.
void CountryCodePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect area = rect().adjusted(8, 0, -8, 0);
    const int arrowWidth = 10;
    const QRect textArea = rtl ? area.adjusted(arrowWidth + 6, 0, 0, 0) : area.adjusted(0, 0, -arrowWidth - 6, 0);
    painter.setPen(hasFocus() ? brandBlue() : QColor(Qt::black));
    painter.setFont(font());
    // A dial code reads left to right in every language: "+44", never "44+".
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextForceLeftToRight, m_dialCode);
    const int x = rtl ? area.left() : area.right() - arrowWidth;
    const int y = height() / 2 - 2;
    QPolygonF arrow;
    arrow << QPointF(x, y) << QPointF(x + arrowWidth, y) << QPointF(x + arrowWidth / 2.0, y + 5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(darkGrey());
    painter.drawPolygon(arrow);
}

} // namespace korvo
