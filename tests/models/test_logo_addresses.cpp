// A make named by an answer becomes one path segment of a logo address, whatever
// it holds: it can neither climb out of the logos folder nor add a query or a
// fragment, and a make with nothing in it loads no picture at all.

#include "config/config.h"
#include "models/classic_vehicle.h"
#include "models/order.h"
#include "models/record_error.h"
#include "models/report.h"
#include "models/vehicle.h"
#include "tests/support/test_support.h"

#include <QByteArray>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace korvo;
using Json = nlohmann::ordered_json;

namespace logo_addresses {

// One way of building a logo address. folder is where it must land, slug is what the make must
// decode back to, and address builds the whole address from a make.
struct Builder
{
    const char *name;
    std::string folder;                                // under the base address
    std::function<std::string(const std::string &)> slug; // what the make becomes before encoding
    std::function<std::string(const std::string &)> address;
};

std::string lower(std::string text)
{
    return record::lowerText(text);
}

// Lowercases, then turns spaces into dashes, matching the builders that dash multi-word makes.
std::string dashed(const std::string &make)
{
    return record::replaceSpaces(lower(make), '-');
}

Json orderWith(const Json &decode)
{
    // The order answer, built around whichever make key the caller puts in decode.
    return Json{{"vin", "1FTFW1E50NFA00001"}, {"order_status", "paid"}, {"cdt", "2024-01-01"}, {"name", "Single"},
                {"price", "9.99"}, {"nos", "5"}, {"used", "2"}, {"decode", decode}};
}

std::vector<Builder> builders()
{
    // The vehicle and report builders pick a folder by year: 2020 lands in logos and 1950 in
    // classic.
    const std::string logos = "public/logos/";
    const std::string classic = "public/logos/classicVehicle/";
    const auto vehicleOf = [](const std::string &make, const char *year) {
        Vehicle vehicle;
        vehicle.make = make;
        vehicle.year = year;
        return vehicle;
    };
    const auto reportOf = [](const std::string &make, const char *year) {
        Report report;
        report.make = make;
        report.year = year;
        return report;
    };
    // Builders differ in slug: the two plate readers and the order's lowercase make key only
    // lowercase, while the rest also dash spaces.
    return {
        {"decode answer", logos, dashed,
         [](const std::string &m) { return *Vehicle::fromUserDecodeR(Json{{"make", m}}).logoUrl; }},
        {"Zulu plate", logos, lower, [](const std::string &m) { return *Vehicle::fromZuluLD(Json{{"Make", m}}).logoUrl; }},
        {"Mossvale plate", logos, lower,
         [](const std::string &m) { return *Vehicle::fromMossvaleLD(Json{{"makeName", m}}).logoUrl; }},
        {"vehicle logo", logos, dashed, [=](const std::string &m) { return vehicleOf(m, "2020").logo(); }},
        {"classic vehicle logo", classic, dashed, [=](const std::string &m) { return vehicleOf(m, "1950").logo(); }},
        {"report list", logos, dashed, [=](const std::string &m) { return reportOf(m, "2020").imageUrl(); }},
        {"classic report", classic, dashed, [=](const std::string &m) { return reportOf(m, "1950").imageUrl(); }},
        {"order make", logos, lower, [](const std::string &m) { return Order::fromJson(orderWith({{"make", m}})).logo; }},
        {"order Make", logos, dashed, [](const std::string &m) { return Order::fromJson(orderWith({{"Make", m}})).logo; }},
        {"classic pick", classic, dashed, [](const std::string &m) {
             // A default ClassicVehicle with only make set goes to the classic folder without any
             // year.
             ClassicVehicle vehicle;
             vehicle.make = m;
             return vehicle.logoUrl();
         }},
    };
}

class LogoAddresses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::writeDeploymentFile(R"({"config": {"base_url": "https://b.test/"}})");
        reloadConfig();
    }
};

TEST_F(LogoAddresses, AHostileMakeStaysInItsSegment)
{
    // Makes holding path separators, dot segments, query and fragment marks, literal and encoded
    // percents, backslashes, non-ASCII letters, a lone space and a line break.
    const std::string hostile[] = {
        "../../api/steered/path?who=me&x=",
        "a/b",
        "..",
        "?q=1",
        "#top",
        "100% %2e%2e%2f",
        "land rover",
        "\\..\\admin",
        "Škoda 北京",
        " ",
        "a\r\nHost: evil",
    };
    for (const Builder &builder : builders()) {
        for (const std::string &make : hostile) {
            SCOPED_TRACE(std::string(builder.name) + " / " + make);
            // SCOPED_TRACE names the builder and make, so each failure shows which pair produced
            // it.
            const std::string address = builder.address(make);
            const std::string head = "https://b.test/" + builder.folder;
            // ASSERT keeps substr below from running on an address shorter than head.
            ASSERT_TRUE(address.starts_with(head) && address.ends_with(".png")) << address;
            // The segment is what lies between the folder and the four characters of ".png".
            const std::string segment = address.substr(head.size(), address.size() - head.size() - 4);
            // Only unreserved URL characters and '%' may appear, so '/', '?', '#', backslash,
            // space and line breaks must all be percent-encoded. In "a/b", for example, the slash
            // must appear as %2F.
            EXPECT_EQ(segment.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
                      std::string::npos)
                << segment;
            // Decoding must give back exactly the slug, so nothing is lost or altered. In "100%
            // %2e%2e%2f" the literal percents come back as percents rather than turning into dots
            // and a slash.
            EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromStdString(segment)).toStdString(), builder.slug(make));
            // As the request line would carry it.
            const QUrl url(QString::fromStdString(address));
            // The address is parsed the way a request would use it, to confirm it is valid, has no
            // query and no fragment, and keeps the base host.
            ASSERT_TRUE(url.isValid());
            EXPECT_FALSE(url.hasQuery());
            EXPECT_FALSE(url.hasFragment());
            EXPECT_EQ(url.host(), QStringLiteral("b.test"));
            // Normalising dot segments must leave the path unchanged. A make that turned into a
            // bare '..' or '.' segment would be folded away here and fail.
            EXPECT_EQ(url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded).toStdString(),
                      "/" + builder.folder + segment + ".png");
        }
    }
}

TEST_F(LogoAddresses, AnEmptyMakeLoadsNothing)
{
    for (const Builder &builder : builders()) {
        SCOPED_TRACE(builder.name);
        // An empty make gives an empty address, not a folder path ending in ".png".
        EXPECT_EQ(builder.address(""), "");
    }
    // With no make key at all, logoUrl holds empty text rather than being left unset.
    EXPECT_EQ(Vehicle::fromUserDecodeR(Json::object()).logoUrl, "");
    // A default Vehicle has no make, so logo() also gives empty text.
    EXPECT_EQ(Vehicle().logo(), "");
}

} // namespace logo_addresses
