/*
 * Reads a VIN held as UTF-8 and converts it once, at construction, to UTF-16 code units, so every
 * index counts one character, or two units for a character above U+FFFF. Lookup tables are built
 * on first use as function-local statics. They map characters to check-digit values, model-year
 * codes to years, first characters to regions, and leading codes to manufacturer names. Methods
 * that read a fixed position go through at(), which throws VinError when the VIN is too short.
 * year() depends on isPre2010(), and checkDigit() sums weighted values over every character before
 * comparing the result with the ninth.
 */
#include "models/base_vin.h"

#include <cctype>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace korvo {

namespace {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD so it counts as one
// character that no table holds.
std::u16string toUtf16(const std::string &text)
{
    std::u16string out;
    // No input makes more units than bytes: a one- to three-byte sequence gives one unit, a
    // four-byte one gives two, and a bad byte gives one, so this reserve is an upper bound.
    out.reserve(text.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    while (i < text.size()) {
        const unsigned char lead = byte(i);
        std::size_t extra = 0;
        char32_t cp = 0;
        // The high bits of the lead byte give the number of continuation bytes and the payload
        // bits it keeps: 0xxxxxxx is ASCII, 110xxxxx keeps 5 bits with one more byte, 1110xxxx
        // keeps 4 with two, 11110xxx keeps 3 with three.
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            // A stray continuation byte (10xxxxxx) or a lead of 0xF8 to 0xFF starts no sequence,
            // so it is replaced and skipped alone.
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        // The last continuation byte, at i + extra, must lie inside the text; for ASCII extra is
        // 0, and the check always holds since i < size.
        bool ok = i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            // Each continuation byte must match 10xxxxxx, and its low six bits are shifted in
            // below the bits gathered so far.
            if ((byte(i + k) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (byte(i + k) & 0x3F);
        }
        // The minimum per length refuses overlong forms. For example, C0 80 decodes to 0, which is
        // below 0x80. Values above 0x10FFFF (leads F5 to F7) and UTF-16 surrogate values are
        // refused too.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
            // Only one byte is consumed, so the rest of a broken sequence is read again as new
            // leads. For example, a trailing E2 82 yields two U+FFFD: E2 fails the bounds check,
            // and then 82 is a stray continuation.
            ++i;
            continue;
        }
        // Characters above U+FFFF become a surrogate pair. For example, 0x1F600 minus 0x10000 is
        // 0xF600, which gives the high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200
        // = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

std::string toUtf8(const std::u16string &units)
{
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        // A high unit followed by a low unit is joined back into one code point, the inverse of
        // toUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the low unit is
        // consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone half of a pair
        }
        // The code point is written in the shortest form for its range, one to four bytes. The
        // U+FFFD used for a lone half takes the three-byte branch.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Gives each model-year code consecutive years, starting at firstYear, in the order of the code
// string below.
std::map<char16_t, int> yearTable(int firstYear)
{
    // The string holds 30 codes, so a table covers firstYear to firstYear + 29; the loop stops at
    // the terminating zero of the literal.
    static constexpr char16_t codes[] = u"ABCDEFGHJKLMNPRSTVWXY123456789";
    std::map<char16_t, int> table;
    for (int i = 0; codes[i] != 0; ++i)
        table.emplace(codes[i], firstYear + i);
    return table;
}

} // namespace

// The values are multiplied by the position weights in checkDigit(). I, O, Q and every lowercase
// letter are absent, so a VIN holding one makes checkDigit() throw rather than guess.
const std::map<char16_t, int> &VIN_TRANSLATION()
{
    static const std::map<char16_t, int> table = {
        {u'0', 0}, {u'1', 1}, {u'2', 2}, {u'3', 3}, {u'4', 4}, {u'5', 5}, {u'6', 6}, {u'7', 7}, {u'8', 8},
        {u'9', 9}, {u'A', 1}, {u'B', 2}, {u'C', 3}, {u'D', 4}, {u'E', 5}, {u'F', 6}, {u'G', 7}, {u'H', 8},
        {u'J', 1}, {u'K', 2}, {u'L', 3}, {u'M', 4}, {u'N', 5}, {u'P', 7}, {u'R', 9}, {u'S', 2}, {u'T', 3},
        {u'U', 4}, {u'V', 5}, {u'W', 6}, {u'X', 7}, {u'Y', 8}, {u'Z', 9},
    };
    return table;
}

// For example, A maps to 1980, Y (index 20) to 2000, 1 to 2001 and 9 to 2009.
const std::map<char16_t, int> &YEARS_CODES_PRE_2010()
{
    static const std::map<char16_t, int> table = yearTable(1980);
    return table;
}

// The same codes shifted by 30 years: A maps to 2010 and 9 to 2039.
const std::map<char16_t, int> &YEARS_CODES_PRE_2040()
{
    static const std::map<char16_t, int> table = yearTable(2010);
    return table;
}

// Keyed by the first VIN character; each entry holds a region and groups of characters, each group
// with a country name. Only the region is read in this file, by region().
const std::map<char16_t, WorldManufacturerEntry> &WORLD_MANUFACTURER_MAP()
{
    static const std::map<char16_t, WorldManufacturerEntry> table = {
        {u'A', {"africa", {{"ABCDEFGH", "south_africa"}, {"JKLMN", "ivory_coast"}}}},
        {u'B', {"africa", {{"ABCDE", "angola"}, {"FGHJK", "kenya"}, {"LMNPR", "tanzania"}}}},
        {u'C', {"africa", {{"ABCDE", "benin"}, {"FGHJK", "madagascar"}, {"LMNPR", "tunisia"}}}},
        {u'D', {"africa", {{"ABCDE", "egypt"}, {"FGHJK", "morocco"}, {"LMNPR", "zambia"}}}},
        {u'E', {"africa", {{"ABCDE", "ethiopia"}, {"FGHJK", "mozambique"}}}},
        {u'F', {"africa", {{"ABCDE", "ghana"}, {"FGHJK", "nigeria"}}}},
        {u'J', {"asia", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "japan"}}}},
        {u'K', {"asia", {{"ABCDE", "sri_lanka"}, {"FGHJK", "israel"}, {"LMNPR", "south_korea"}, {"STUVWXYZ1234567890", "kazakhstan"}}}},
        {u'L', {"asia", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "china"}}}},
        {u'M', {"asia", {{"ABCDE", "india"}, {"FGHJK", "indonesia"}, {"LMNPR", "thailand"}, {"STUVWXYZ1234567890", "myanmar"}}}},
        {u'N', {"asia", {{"ABCDE", "iran"}, {"FGHJK", "pakistan"}, {"LMNPR", "turkey"}}}},
        {u'P', {"asia", {{"ABCDE", "philippines"}, {"FGHJK", "singapore"}, {"LMNPR", "malaysia"}}}},
        {u'S', {"europe", {{"ABCDEFGHJKLM", "united_kingdom"}, {"NPRST", "germany"}, {"UVWXYZ", "poland"}, {"1234", "latvia"}}}},
        {u'T', {"europe", {{"ABCDEFGH", "switzerland"}, {"JKLMNP", "czech_republic"}, {"RSTUV", "hungary"}, {"WXYZ1", "portugal"}}}},
        {u'U', {"europe", {{"HJKLM", "denmark"}, {"NPRST", "ireland"}, {"UVWXYZ", "romania"}, {"567", "slovakia"}}}},
        {u'V', {"europe", {{"ABCDE", "austria"}, {"FGHJKLMNPR", "france"}, {"STUVW", "spain"}, {"XYZ12", "serbia"}, {"345", "croatia"}, {"67890", "estonia"}}}},
        {u'W', {"europe", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "germany"}}}},
        {u'X', {"europe", {{"ABCDE", "bulgaria"}, {"FGHJK", "greece"}, {"LMNPR", "netherlands"}, {"STUVW", "russia"}, {"XYZ12", "luxembourg"}, {"34567890", "russia"}}}},
        {u'Y', {"europe", {{"ABCDE", "belgium"}, {"FGHJK", "finland"}, {"LMNPR", "malta"}, {"STUVW", "sweden"}, {"XYZ12", "norway"}, {"345", "belarus"}, {"67890", "ukraine"}}}},
        {u'Z', {"europe", {{"ABCDEFGHJKLMNPR", "italy"}, {"XYZ12", "slovenia"}, {"345", "lithuania"}}}},
        {u'1', {"north_america", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "united_states"}}}},
        {u'2', {"north_america", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "canada"}}}},
        {u'3', {"north_america", {{"ABCDEFGHJKLMNPRSTUVW", "mexico"}, {"XYZ1234567", "costa_rica"}, {"890", "cayman_islands"}}}},
        {u'4', {"north_america", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "united_states"}}}},
        {u'5', {"north_america", {{"ABCDEFGHJKLMNPRSTUVWXYZ1234567890", "united_states"}}}},
        {u'6', {"oceania", {{"ABCDEFGHJKLMNPRSTUVW", "australia"}}}},
        {u'7', {"oceania", {{"ABCDE", "new_zealand"}}}},
        {u'8', {"south_america", {{"ABCDE", "argentina"}, {"FGHJK", "chile"}, {"LMNPR", "ecuador"}, {"STUVW", "peru"}, {"XYZ12", "venezuela"}}}},
        {u'9', {"south_america", {{"ABCDE", "brazil"}, {"FGHJK", "colombia"}, {"LMNPR", "paraguay"}, {"STUVW", "uruguay"}, {"XYZ12", "trinidad_and_tobago"}, {"3456789", "brazil"}}}},
    };
    return table;
}

// Most keys have three characters and some have two; manufacturer() tries the three-character code
// first, then the first two characters.
const std::map<std::string, std::string> &WMI_MAP()
{
    // Grouped by name; "Ford ", "Karosa ", "Skoda " and "Tatra " keep their blank.
    static const std::map<std::string, std::string> table = {
        {"JH4", "Acura"}, {"19U", "Acura"}, {"19V", "Acura"}, {"2HN", "Acura"}, {"5FR", "Acura"}, {"5J8", "Acura"},
        {"SFD", "Alexander"},
        {"ZAR", "Alfa Romeo"},
        {"ZD4", "Aprilia"},
        {"SCF", "Aston Martin"},
        {"TRU", "Audi"}, {"WAU", "Audi"}, {"WA1", "Audi"}, {"WUA", "Audi"}, {"93U", "Audi"}, {"93V", "Audi"},
        {"SCB", "Bentley"},
        {"WBA", "BMW"}, {"WBS", "BMW"}, {"4US", "BMW"}, {"5UM", "BMW"}, {"5UX", "BMW"},
        {"LSY", "Brilliance Zhonghua"},
        {"W04", "Buick"}, {"1G4", "Buick"}, {"2G4", "Buick"}, {"5GA", "Buick"},
        {"1G6", "Cadillac"}, {"1GY", "Cadillac"}, {"2G6", "Cadillac"}, {"3GY", "Cadillac"},
        {"ZCG", "Cagiva SpA"},
        {"2CN", "CAMI"},
        {"VS9", "Carrocerias Ayats"},
        {"LVV", "Chery"},
        {"MMM", "Chevrolet"}, {"1GB", "Chevrolet"}, {"1GC", "Chevrolet"}, {"1G1", "Chevrolet"}, {"1GN", "Chevrolet"}, {"2GC", "Chevrolet"}, {"2GN", "Chevrolet"}, {"2G1", "Chevrolet"}, {"3GC", "Chevrolet"}, {"3GN", "Chevrolet"}, {"8AG", "Chevrolet"}, {"8GG", "Chevrolet"}, {"9BG", "Chevrolet"},
        {"1C3", "Chrysler"}, {"1C4", "Chrysler"}, {"1C6", "Chrysler"}, {"2A4", "Chrysler"}, {"2C3", "Chrysler"}, {"2C4", "Chrysler"}, {"3C3", "Chrysler"}, {"3C6", "Chrysler"},
        {"VF7", "Citroen"}, {"935", "Citroen"},
        {"KL", "Daewoo"},
        {"SCE", "DeLorean Motor Cars"},
        {"1D3", "Dodge"}, {"1D7", "Dodge"}, {"2B3", "Dodge"}, {"2D3", "Dodge"}, {"2D4", "Dodge"}, {"3C4", "Dodge"}, {"3D3", "Dodge"}, {"3D4", "Dodge"}, {"3D7", "Dodge"},
        {"LGH", "Dong Feng (DFM)"},
        {"ZDM", "Ducati Motor Holdings SpA"},
        {"LFV", "FAW-Volkswagen"},
        {"ZFF", "Ferrari"},
        {"ZDF", "Ferrari Dino"},
        {"ZFA", "Fiat"}, {"ZFC", "Fiat"}, {"8AP", "Fiat"}, {"9BD", "Fiat"},
        {"YH4", "Fisker"},
        {"AFA", "Ford"}, {"LVS", "Ford"}, {"MNB", "Ford"}, {"NM0", "Ford"}, {"PE1", "Ford"}, {"WF0", "Ford"}, {"1FA", "Ford"}, {"1FB", "Ford"}, {"1FC", "Ford"}, {"1FD", "Ford"}, {"1FM", "Ford"}, {"1FT", "Ford"}, {"1ZV", "Ford"}, {"2FB", "Ford"}, {"2FC", "Ford"}, {"2FM", "Ford"}, {"2FT", "Ford"}, {"3FA", "Ford"}, {"3FE", "Ford"}, {"6FP", "Ford"}, {"8AF", "Ford"}, {"9BF", "Ford"},
        {"2FA", "Ford "},
        {"VS6", "Ford Spain"},
        {"1FU", "Freightliner"}, {"1FV", "Freightliner"}, {"2FU", "Freightliner"}, {"2FV", "Freightliner"},
        {"4UZ", "Frt-Thomas Bus"},
        {"JF", "Fuji"},
        {"1F9", "FWD Corp."},
        {"1G", "General Motors"}, {"2G", "General Motors"}, {"3G", "General Motors"}, {"6G1", "General Motors"}, {"6H8", "General Motors"},
        {"1GT", "GMC Truck"},
        {"1HD", "Harley-Davidson"},
        {"JHM", "Honda"}, {"JHG", "Honda"}, {"JHL", "Honda"}, {"MA7", "Honda"}, {"MHR", "Honda"}, {"MRH", "Honda"}, {"SHS", "Honda"}, {"1H", "Honda"}, {"19X", "Honda"}, {"2HG", "Honda"}, {"2HK", "Honda"}, {"3CZ", "Honda"}, {"3H", "Honda"}, {"5F", "Honda"}, {"5J6", "Honda"}, {"93H", "Honda"},
        {"137", "Hummer"}, {"5GN", "Hummer"},
        {"KM8", "Hyundai"}, {"KMH", "Hyundai"}, {"MAL", "Hyundai"}, {"2HM", "Hyundai"}, {"5NP", "Hyundai"},
        {"TSE", "Ikarus"},
        {"TRA", "Ikarus Bus"},
        {"1HS", "INTERNATIONAL"},
        {"VNE", "Irisbus"},
        {"JA", "Isuzu"}, {"LZE", "Isuzu"}, {"MPA", "Isuzu"}, {"MP1", "Isuzu"},
        {"SAJ", "Jaguar"},
        {"1J4", "Jeep"},
        {"TMK", "Karosa"},
        {"TN9", "Karosa "},
        {"JK", "Kawasaki"},
        {"1XK", "Kenworth"}, {"6F5", "Kenworth"},
        {"KNA", "Kia"}, {"KNB", "Kia"}, {"KNC", "Kia"}, {"KND", "Kia"}, {"5XX", "Kia"},
        {"XTA", "Lada/AutoVaz"},
        {"ZHW", "Lamborghini"},
        {"ZLA", "Lancia"},
        {"SAL", "Land Rover"},
        {"JTH", "Lexus"}, {"JTJ", "Lexus"}, {"2T2", "Lexus"}, {"58A", "Lexus"},
        {"1L", "Lincoln"}, {"2LM", "Lincoln"}, {"3LN", "Lincoln"}, {"5L", "Lincoln"},
        {"SCC", "Lotus Cars"},
        {"1M1", "Mack Truck"}, {"1M2", "Mack Truck"}, {"1M3", "Mack Truck"}, {"1M4", "Mack Truck"},
        {"MA1", "Mahindra"},
        {"LZM", "MAN"}, {"WMA", "MAN"}, {"6AB", "MAN"},
        {"ZAM", "Maserati Biturbo"},
        {"VF8", "Matra"},
        {"JM", "Mazda"}, {"MM8", "Mazda"}, {"PE3", "Mazda"}, {"1YV", "Mazda"}, {"3MZ", "Mazda"}, {"4F", "Mazda"},
        {"L5Y", "Merato"},
        {"NLE", "Mercedes-Benz"}, {"WDB", "Mercedes-Benz"}, {"WDC", "Mercedes-Benz"}, {"WDD", "Mercedes-Benz"}, {"WDY", "Mercedes-Benz"}, {"WDP", "Mercedes-Benz"}, {"WDR", "Mercedes-Benz"}, {"WCD", "Mercedes-Benz"}, {"WDZ", "Mercedes-Benz"}, {"WDA", "Mercedes-Benz"}, {"WD3", "Mercedes-Benz"}, {"WD4", "Mercedes-Benz"}, {"WEB", "Mercedes-Benz"}, {"4JG", "Mercedes-Benz"}, {"55S", "Mercedes-Benz"}, {"8BR", "Mercedes-Benz"}, {"9BM", "Mercedes-Benz"},
        {"1ME", "Mercury"}, {"2M", "Mercury"}, {"4M", "Mercury"},
        {"WMW", "MINI"},
        {"JA3", "Mitsubishi"}, {"JA4", "Mitsubishi"}, {"MMB", "Mitsubishi"}, {"MMT", "Mitsubishi"}, {"XMC", "Mitsubishi"}, {"4A3", "Mitsubishi"}, {"4A4", "Mitsubishi"}, {"6MM", "Mitsubishi"},
        {"WAG", "Neoplan"},
        {"JN", "Nissan"}, {"MNT", "Nissan"}, {"SJN", "Nissan"}, {"VSK", "Nissan"}, {"1N", "Nissan"}, {"3N", "Nissan"}, {"5N1", "Nissan"}, {"6F4", "Nissan"},
        {"1NX", "NUMMI"},
        {"1G3", "Oldsmobile"}, {"2G3", "Oldsmobile"},
        {"ZOM", "OM"},
        {"W0L", "Opel"},
        {"VSX", "Opel Spain"},
        {"1XP", "Peterbilt"},
        {"SDB", "Peugeot"}, {"VF3", "Peugeot"}, {"8AD", "Peugeot"}, {"8GD", "Peugeot"}, {"936", "Peugeot"},
        {"ZAP", "Piaggio/Vespa/Gilera"},
        {"1P3", "Plymouth"}, {"2P3", "Plymouth"}, {"3P3", "Plymouth"},
        {"1G2", "Pontiac"}, {"1GM", "Pontiac"}, {"2G2", "Pontiac"}, {"6G2", "Pontiac"},
        {"WP0", "Porsche"},
        {"6U9", "Privately Imported car in Australia"},
        {"PL1", "Proton"},
        {"TDM", "QUANTYA"},
        {"KNM", "Renault"}, {"L56", "Renault"}, {"UU1", "Renault"}, {"VF1", "Renault"}, {"VF6", "Renault"}, {"8A1", "Renault"}, {"93Y", "Renault"}, {"9FB", "Renault"},
        {"1R9", "Roadrunner Hay Squeeze"},
        {"SCA", "Rolls Royce"},
        {"SAR", "Rover"},
        {"YK1", "Saab"}, {"YS3", "Saab"},
        {"1G8", "Saturn"},
        {"VLU", "Scania"}, {"YS2", "Scania"}, {"YS4", "Scania"}, {"9BS", "Scania"},
        {"VSS", "SEAT"},
        {"LZG", "Shaanxi"},
        {"TMB", "Skoda"}, {"TMP", "Skoda"},
        {"TM9", "Skoda "},
        {"SU9", "Solaris Bus & Coach"},
        {"TK9", "SOR"},
        {"XL9", "Spyker"},
        {"KPA", "Ssangyong"}, {"KPT", "Ssangyong"},
        {"2FZ", "Sterling"},
        {"4S", "Subaru-Isuzu"},
        {"LKL", "Suzhou King Long"},
        {"JS", "Suzuki"}, {"MA3", "Suzuki"}, {"TSM", "Suzuki"}, {"VSE", "Suzuki"}, {"8AK", "Suzuki"},
        {"TMT", "Tatra "},
        {"NM4", "Tofas"},
        {"JT", "Toyota"}, {"LTV", "Toyota"}, {"MR0", "Toyota"}, {"NMT", "Toyota"}, {"VNK", "Toyota"}, {"2T", "Toyota"}, {"3TM", "Toyota"}, {"4T", "Toyota"}, {"5T", "Toyota"}, {"5YF", "Toyota"}, {"8AJ", "Toyota"}, {"93R", "Toyota"},
        {"6T1", "Toyota Motor"},
        {"AAV", "Volkswagen"}, {"WVG", "Volkswagen"}, {"WVW", "Volkswagen"}, {"WV1", "Volkswagen"}, {"WV2", "Volkswagen"}, {"WV3", "Volkswagen"}, {"1V1", "Volkswagen"}, {"1VW", "Volkswagen"}, {"2V4", "Volkswagen"}, {"3VW", "Volkswagen"}, {"8AW", "Volkswagen"}, {"9BW", "Volkswagen"},
        {"VWV", "Volkswagen Spain"},
        {"YV1", "Volvo"}, {"YV4", "Volvo"}, {"YV2", "Volvo"}, {"YV3", "Volvo"}, {"4V1", "Volvo"}, {"4V2", "Volvo"}, {"4V3", "Volvo"}, {"4V4", "Volvo"}, {"4V5", "Volvo"}, {"4V6", "Volvo"}, {"4VL", "Volvo"}, {"4VM", "Volvo"}, {"4VZ", "Volvo"},
        {"2WK", "Western Star"}, {"2WL", "Western Star"}, {"2WM", "Western Star"},
        {"LZY", "Yutong"},
        {"VX1", "Zastava / Yugo Serbia"},
        {"LDY", "Zhongtong Coach"},
    };
    return table;
}

// Trims surrounding whitespace, then accepts the exact spellings below, a signed hexadecimal "0x"
// number, or a signed decimal with an optional fraction and exponent; whitespace-only or empty
// text is false.
bool isNumeric(const std::string &text)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const std::string s = text.substr(begin, end - begin);
    if (s.empty())
        return false;
    // The match is exact and case-sensitive, so "nan" or "infinity" is refused by the digit checks
    // that follow.
    if (s == "NaN" || s == "Infinity" || s == "+Infinity" || s == "-Infinity")
        return true;

    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        ++i;
    // Counts the run of characters from at that accept takes, without moving i; the caller adds
    // the count.
    const auto digitsFrom = [&](std::size_t at, auto accept) {
        std::size_t n = at;
        while (n < s.size() && accept(static_cast<unsigned char>(s[n])))
            ++n;
        return n - at;
    };
    const auto isDigit = [](unsigned char c) { return std::isdigit(c) != 0; };
    // After an optional sign, "0x" must be followed by at least one hex digit and nothing else.
    // "-0x1F" is true, while "0x" and "0x1.5" are false.
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        const std::size_t n = digitsFrom(i + 2, [](unsigned char c) { return std::isxdigit(c) != 0; });
        return n > 0 && i + 2 + n == s.size();
    }
    const std::size_t whole = digitsFrom(i, isDigit);
    i += whole;
    std::size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        fraction = digitsFrom(i, isDigit);
        i += fraction;
    }
    // At least one side of the point needs a digit: ".5" and "1." are true, "." and "+" are false.
    if (whole == 0 && fraction == 0)
        return false;
    // An exponent mark needs at least one digit after its optional sign: "1e+3" is true, "1e" is
    // false.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const std::size_t exponent = digitsFrom(i, isDigit);
        if (exponent == 0)
            return false;
        i += exponent;
    }
    // Any character left over makes the text non-numeric, as in "12abc".
    return i == s.size();
}

// The expected check character as text: the digit for remainders 0 to 9, otherwise the string
// alternative, "X".
std::string BaseVIN::CheckDigit::expectedText() const
{
    if (const int *digit = std::get_if<int>(&expected))
        return std::to_string(*digit);
    return std::get<std::string>(expected);
}

// m_units is derived from m_vin, so the initialiser order follows the member order; every
// position-based method reads m_units.
BaseVIN::BaseVIN(std::string vin)
    : m_vin(std::move(vin))
    , m_units(toUtf16(m_vin))
{
}

// The shared bounds check; `what` names the calling method in the message, so a too-short VIN
// reports which query failed.
char16_t BaseVIN::at(std::size_t index, const char *what) const
{
    if (index >= m_units.size())
        throw VinError(std::string(what) + ": the VIN has no character at index: " + std::to_string(index));
    return m_units[index];
}

// Counts are in UTF-16 units; the result is turned back into UTF-8, so a malformed input byte
// comes back as U+FFFD, not as the original byte.
std::string BaseVIN::slice(std::size_t from, std::size_t count) const
{
    return toUtf8(m_units.substr(from, count));
}

// at(2) is called only to throw when fewer than three units exist, since substr would silently
// return a shorter code.
std::string BaseVIN::wmi() const
{
    at(2, "wmi");
    return slice(0, 3);
}

// A two-character fallback lets entries such as "1G" or "JT" cover every third character not
// listed on its own.
std::string BaseVIN::manufacturer() const
{
    const std::string code = wmi();
    const auto &table = WMI_MAP();
    if (const auto found = table.find(code); found != table.end())
        return found->second;
    if (const auto found = table.find(slice(0, 2)); found != table.end())
        return found->second;
    // The fixed text returned when neither the three- nor the two-character code is in the table.
    return "Unkown";
}

// Unlike the other queries, this one never throws: an empty VIN or an unlisted first character
// gives an empty string.
std::string BaseVIN::region() const
{
    if (m_units.empty())
        return "";
    const auto &table = WORLD_MANUFACTURER_MAP();
    const auto found = table.find(m_units.front());
    return found == table.end() ? std::string() : found->second.region;
}

// For one character, isNumeric() is true only for an ASCII digit. The < 0x80 test comes before
// narrowing, so a unit like U+0131 is not cut down to 0x31 and read as '1'.
bool BaseVIN::isPre2010() const
{
    const char16_t seventh = at(6, "isPre2010");
    return seventh < 0x80 && isNumeric(std::string(1, static_cast<char>(seventh)));
}

// isPre2010() runs first, so a VIN shorter than 7 units throws from there before the 10th
// character is checked.
int BaseVIN::year() const
{
    const auto &table = isPre2010() ? YEARS_CODES_PRE_2010() : YEARS_CODES_PRE_2040();
    // The 10th character is the model-year code. A code in neither table, such as Z or 0, throws
    // instead of returning a default.
    const char16_t code = at(9, "year");
    const auto found = table.find(code);
    if (found == table.end())
        throw VinError("year: the 10th character is not a model-year code");
    return found->second;
}

BaseVIN::CheckDigit BaseVIN::checkDigit() const
{
    if (m_units.empty())
        throw VinError("checkDigit: the VIN is empty");
    const auto &translation = VIN_TRANSLATION();
    int sum = 0;
    for (std::size_t i = 0; i < m_units.size(); ++i) {
        // A VIN longer than the weight table throws at the first index past its end, before any
        // lookup at that index.
        if (i >= VIN_WEIGHT.size())
            throw VinError("checkDigit: the VIN is longer than 17 characters: " + std::to_string(i));
        const auto value = translation.find(m_units[i]);
        if (value == translation.end())
            throw VinError("checkDigit: no transliteration for the character at index: " + std::to_string(i));
        sum += VIN_WEIGHT[i] * value->second;
    }
    // A remainder of 10 is shown as "X", any other as its digit. For example, a sum of 359 gives
    // 359 % 11 = 7, so the expected text is "7".
    const int remainder = sum % 11;
    CheckDigit result;
    if (remainder == 10)
        result.expected = std::string("X");
    else
        result.expected = remainder;
    // Read after the sum, so a VIN of 1 to 8 valid characters gets through the loop but throws
    // here.
    const char16_t ninth = at(8, "checkDigit");
    const std::string text = result.expectedText();
    // The expected text is always one ASCII character, so comparing its first byte with the 9th
    // unit is enough. For example, expected "7" matches only u'7'.
    result.matches = ninth == static_cast<char16_t>(text.front());
    return result;
}

} // namespace korvo
