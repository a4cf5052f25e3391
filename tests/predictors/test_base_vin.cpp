/*
 * Tests for BaseVIN, which reads a vehicle identification number from a string: a manufacturer
 * looked up by its first three characters and then its first two, a region from its first
 * character, a model year from its tenth character through one of two year tables, and a check
 * digit from a weighted sum. Construction accepts any string, even an empty one. Each accessor
 * throws VinError only when the string is too short or too long for the characters it reads, or
 * when a character it needs has no table entry. weightedSum recomputes the check-digit sum from
 * the library's own tables, so the worked numbers below can be traced by hand.
 */
#include "models/base_vin.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

using korvo::BaseVIN;
using korvo::VinError;

namespace {

// Multiplies each character's translation value by the weight at its position. The translation
// table's at() throws for a character it lacks, so only VINs made of table characters may be
// passed in.
int weightedSum(const std::string &vin)
{
    int sum = 0;
    for (std::size_t i = 0; i < vin.size(); ++i)
        sum += korvo::VIN_WEIGHT[i] * korvo::VIN_TRANSLATION().at(static_cast<char16_t>(vin[i]));
    return sum;
}

} // namespace

TEST(BaseVin, TablesHaveTheirSizes)
{
    EXPECT_EQ(korvo::VIN_TRANSLATION().size(), 33u);
    EXPECT_EQ(korvo::YEARS_CODES_PRE_2010().size(), 30u);
    EXPECT_EQ(korvo::YEARS_CODES_PRE_2040().size(), 30u);
    EXPECT_EQ(korvo::WORLD_MANUFACTURER_MAP().size(), 29u);
    // The weights add up to 89, which pins down the whole weight table without listing it.
    EXPECT_EQ(std::accumulate(korvo::VIN_WEIGHT.begin(), korvo::VIN_WEIGHT.end(), 0), 89);

    const auto &wmi = korvo::WMI_MAP();
    EXPECT_EQ(wmi.size(), 335u);
    std::set<std::string> twoCharacter;
    for (const auto &[key, name] : wmi) {
        // Every key is either a full three-character code or a two-character prefix; the set below
        // is exactly the prefixes that a failed three-character lookup can fall back to.
        ASSERT_TRUE(key.size() == 2 || key.size() == 3) << key;
        if (key.size() == 2)
            twoCharacter.insert(key);
    }
    EXPECT_EQ(twoCharacter, (std::set<std::string>{"JA", "JF", "JK", "JM", "JN", "JS", "JT", "KL", "1G",
                                                   "1H", "1L", "1N", "2G", "2M", "2T", "3G", "3H", "3N",
                                                   "4F", "4M", "4S", "4T", "5F", "5L", "5T"}));
}

TEST(BaseVin, YearTablesRunInOrder)
{
    const auto &pre2010 = korvo::YEARS_CODES_PRE_2010();
    const auto &pre2040 = korvo::YEARS_CODES_PRE_2040();
    // Both tables run from A through Y and then from 1 through 9, so each covers thirty years,
    // matching the sizes checked above.
    EXPECT_EQ(pre2010.at(u'A'), 1980);
    EXPECT_EQ(pre2010.at(u'Y'), 2000);
    EXPECT_EQ(pre2010.at(u'1'), 2001);
    EXPECT_EQ(pre2010.at(u'9'), 2009);
    EXPECT_EQ(pre2040.at(u'A'), 2010);
    EXPECT_EQ(pre2040.at(u'Y'), 2030);
    EXPECT_EQ(pre2040.at(u'9'), 2039);
    for (char16_t missing : {u'0', u'I', u'O', u'Q', u'U', u'Z', u'a'}) {
        EXPECT_FALSE(pre2010.contains(missing));
        EXPECT_FALSE(pre2040.contains(missing));
    }
}

TEST(BaseVin, NamesKeepTheirTrailingBlank)
{
    const auto &wmi = korvo::WMI_MAP();
    // A trailing blank makes a distinct value, and manufacturer() returns it unchanged, blank
    // included.
    EXPECT_EQ(wmi.at("2FA"), "Ford ");
    EXPECT_EQ(wmi.at("1FA"), "Ford");
    EXPECT_EQ(wmi.at("TN9"), "Karosa ");
    EXPECT_EQ(wmi.at("TMK"), "Karosa");
    EXPECT_EQ(wmi.at("TM9"), "Skoda ");
    EXPECT_EQ(wmi.at("TMB"), "Skoda");
    EXPECT_EQ(BaseVIN("TMT12345678901234").manufacturer(), "Tatra ");
}

TEST(BaseVin, FirstWorkedVin)
{
    const BaseVIN vin("5GAKRBKD0HJ216562");
    EXPECT_EQ(vin.wmi(), "5GA");
    EXPECT_EQ(vin.manufacturer(), "Buick");
    EXPECT_EQ(vin.region(), "north_america");
    EXPECT_FALSE(vin.isPre2010());
    EXPECT_EQ(vin.year(), 2017);
    // 363 = 33 * 11, so the remainder is 0, and it matches the 0 in the ninth position; the tenth
    // character H gives 2017 from the later year table.
    EXPECT_EQ(weightedSum(vin.vin()), 363);
    EXPECT_EQ(vin.checkDigit(), (BaseVIN::CheckDigit{true, 0}));
}

TEST(BaseVin, SecondWorkedVinExpectsX)
{
    const BaseVIN vin("1M8GDM9AXKP042788");
    // Neither the three-character nor the two-character prefix is a key, so the fallback text is
    // returned as the table spells it.
    EXPECT_EQ(vin.manufacturer(), "Unkown");
    EXPECT_TRUE(vin.isPre2010());
    EXPECT_EQ(vin.year(), 1989);
    // 351 mod 11 = 10, and a remainder of 10 is written as the string "X", which matches the X in
    // the ninth position; K in the earlier table gives 1989.
    EXPECT_EQ(weightedSum(vin.vin()), 351);
    const auto check = vin.checkDigit();
    EXPECT_TRUE(check.matches);
    EXPECT_EQ(check.expected, (std::variant<int, std::string>(std::string("X"))));
    EXPECT_EQ(check.expectedText(), "X");
}

TEST(BaseVin, WrongCheckDigitDoesNotMatch)
{
    // Same VIN as the first worked one, except that its ninth character is 1, while the expected
    // value is still 0.
    const auto check = BaseVIN("5GAKRBKD1HJ216562").checkDigit();
    EXPECT_FALSE(check.matches);
    EXPECT_EQ(check.expectedText(), "0");
}

TEST(BaseVin, ManufacturerFallsBackToTwoCharacters)
{
    struct Case
    {
        const char *vin;
        const char *name;
    };
    // The three-character key wins when it exists, and otherwise the two-character prefix is used;
    // lookups are case-sensitive, so lower-case text falls through to the fallback text.
    for (const Case &c : {Case{"1G1ZT53826F109149", "Chevrolet"}, Case{"1GXZT53826F109149", "General Motors"},
                          Case{"JTHBK1GG0E2123456", "Lexus"}, Case{"JTDKN3DU0A0123456", "Toyota"},
                          Case{"KLAJA69SX0K123456", "Daewoo"}, Case{"ZZZ", "Unkown"}, Case{"jth", "Unkown"},
                          Case{"137", "Hummer"}}) {
        EXPECT_EQ(BaseVIN(c.vin).manufacturer(), c.name) << c.vin;
    }
}

TEST(BaseVin, RegionOfFirstCharacter)
{
    struct Case
    {
        const char *vin;
        const char *region;
    };
    // An empty string, a lower-case letter, a multi-byte character and some upper-case letters and
    // digits map to no region, and region() then returns an empty string instead of throwing.
    for (const Case &c : {Case{"A", "africa"}, Case{"F", "africa"}, Case{"J", "asia"}, Case{"P", "asia"},
                          Case{"S", "europe"}, Case{"Z", "europe"}, Case{"5", "north_america"}, Case{"6", "oceania"},
                          Case{"7", "oceania"}, Case{"9", "south_america"}, Case{"G", ""}, Case{"H", ""},
                          Case{"R", ""}, Case{"0", ""}, Case{"", ""}, Case{"w", ""}, Case{"\xC3\x84", ""}}) {
        EXPECT_EQ(BaseVIN(c.vin).region(), c.region) << c.vin;
    }
}

TEST(BaseVin, YearFailsWithoutAYearCode)
{
    // Each tenth character here (0, U, Z, lower-case h, I) is missing from both year tables, so
    // year() throws instead of guessing.
    for (const char *vin : {"5GAKRBKD00J216562", "5GAKRBKD0UJ216562", "5GAKRBKD0ZJ216562", "1M8GDM9AX0P042788",
                            "1M8GDM9AXUP042788", "5GAKRBKD0hJ216562", "5GAKRBKD0IJ216562"}) {
        EXPECT_THROW(BaseVIN(vin).year(), VinError) << vin;
    }
}

TEST(BaseVin, FailuresOfShortAndLongVins)
{
    // The minimum lengths are three for wmi and manufacturer, seven for isPre2010, nine for
    // checkDigit and ten for year; checkDigit also refuses anything longer than seventeen.
    EXPECT_THROW(BaseVIN("5G").wmi(), VinError);
    EXPECT_THROW(BaseVIN("5G").manufacturer(), VinError);
    EXPECT_EQ(BaseVIN("5GA").wmi(), "5GA");
    EXPECT_THROW(BaseVIN("5GAKRB").isPre2010(), VinError);
    EXPECT_NO_THROW(BaseVIN("5GAKRBK").isPre2010());
    EXPECT_THROW(BaseVIN("5GAKRBKD").checkDigit(), VinError);
    EXPECT_NO_THROW(BaseVIN("5GAKRBKD0").checkDigit());
    EXPECT_THROW(BaseVIN("5GAKRBKD0").year(), VinError);
    EXPECT_EQ(BaseVIN("5GAKRBKD0H").year(), 2017);
    EXPECT_THROW(BaseVIN("5GAKRBKD0HJ2165621").checkDigit(), VinError);
    EXPECT_THROW(BaseVIN("").checkDigit(), VinError);
    // Characters count as characters, not bytes: "ÄB" is two long.
    EXPECT_THROW(BaseVIN("\xC3\x84"
                         "B")
                     .wmi(),
                 VinError);
}

TEST(BaseVin, ShortVinWeighsOnlyItsCharacters)
{
    // 5*8 + 7*7 + 1*6 + 2*5 + 9*4 + 2*3 + 2*2 + 4*10 = 191, 191 mod 11 = 4.
    const auto check = BaseVIN("5GAKRBKD4").checkDigit();
    EXPECT_TRUE(check.matches);
    EXPECT_EQ(check.expectedText(), "4");
}

TEST(BaseVin, CheckDigitRefusesCharactersWithoutValue)
{
    // I, O, Q, lower-case letters, a blank and a hyphen have no translation value, and a single
    // such character anywhere makes the whole check fail.
    for (const char *vin : {"5GAKRBKD0HJ21656I", "5GAKRBKDOHJ216562", "Q", "5gakrbkd0hj216562", "5GAKRBKD0HJ 16562",
                            "5GAKRBKD0HJ-16562"}) {
        EXPECT_THROW(BaseVIN(vin).checkDigit(), VinError) << vin;
    }
}

TEST(BaseVin, LowerCaseVin)
{
    // A lower-case copy of the first worked VIN matches no key and has no translation values.
    const BaseVIN lower("5gakrbkd0hj216562");
    EXPECT_EQ(lower.manufacturer(), "Unkown");
    EXPECT_THROW(lower.checkDigit(), VinError);
    // Digits alone still form a key.
    EXPECT_EQ(BaseVIN("137abc").manufacturer(), "Hummer");
}

TEST(BaseVin, IsNumericFollowsNumberSyntax)
{
    // Accepts signs, a leading or trailing point, exponents, hexadecimal, NaN and Infinity, and
    // blanks around the number; rejects an empty string, lone signs or exponents, lower-case nan
    // and two numbers separated by a blank.
    for (char c = '0'; c <= '9'; ++c)
        EXPECT_TRUE(korvo::isNumeric(std::string(1, c)));
    for (const char *yes : {"12", "-3", "+4.5", " 7 ", ".5", "5.", "1e3", "2E-2", "0x1F", "NaN", "Infinity", "-Infinity"})
        EXPECT_TRUE(korvo::isNumeric(yes)) << yes;
    for (const char *no : {"", " ", "A", "K", "1a", "e3", ".", "0x", "1e", "--1", "nan", "1 2"})
        EXPECT_FALSE(korvo::isNumeric(no)) << no;
}
