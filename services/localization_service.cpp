#include "services/localization_service.h"

#include "lang/translation_table.h"

namespace korvo {

namespace {

sardel::Translations::Table toTable(lang::Table entries)
{
    sardel::Translations::Table table;
    table.reserve(qsizetype(entries.size()));
    for (const auto &entry : entries)
        table.insert(QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size())),
                     QString::fromUtf8(entry.text.data(), qsizetype(entry.text.size())));
    return table;
}

} // namespace

std::vector<std::pair<QString, sardel::Translations::Table>> LocalizationService::keys()
{
    return {
        {QStringLiteral("en_US"), toTable(lang::enUS)}, {QStringLiteral("de_GE"), toTable(lang::deGE)},
        {QStringLiteral("es_ES"), toTable(lang::esES)}, {QStringLiteral("fr_FR"), toTable(lang::frFR)},
        {QStringLiteral("ar_AR"), toTable(lang::arAR)}, {QStringLiteral("ch_ZH"), toTable(lang::chZH)},
        {QStringLiteral("pt_PT"), toTable(lang::ptPT)}, {QStringLiteral("th_TH"), toTable(lang::thTH)},
    };
}

} // namespace korvo
