// A refused home-collection post through the screens: the user stays signed in,
// and a report generation that fails afterwards keeps the saved VIN under the
// user's key, also across a restart.

#include "tests/search_flow/flow_support.h"

#include "pages/generate_report_screen.h"
#include "pages/vehicle_preview_screen.h"
#include "utils/helpers.h"

#include <QStringList>

namespace korvo::test {
namespace {

// Drives the home-collection and report-generation failures through the real screens and checks
// the outcome. The fixture routes log output into this static list, keeping only lines that
// mention home collection. The test waits for that list to fill, which shows the post was
// attempted, before checking the sign-in. It then saves the decode, asks for records, and checks
// the saved VIN before and after the store is reopened.
QStringList s_collectionLines;

void collectLine(const std::string &line)
{
    if (line.find("home collection") != std::string::npos)
        s_collectionLines << QString::fromStdString(line);
}

class CollectionPostFlow : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        // The list is static and outlives each test, so it is cleared after the sink is set;
        // otherwise an earlier test's lines would satisfy the wait below.
        setLogSink(&collectLine);
        s_collectionLines.clear();
    }
};

TEST_F(CollectionPostFlow, ARefusedPostIsNoSignOutAndAFailedReportKeepsTheSavedVin)
{
    const QString vin = QStringLiteral("1HGCM82633A004352");
    backend.on("POST", "//landing/app-home-collection", answer(500, "Server Error"));
    backend.on("POST", "//api/generate-report", answer(500, "Server Error"));
    backend.on("POST", kSearchPage, answer(searchPage(5)));
    signIn(5);
    Preferences::instance().setString(QStringLiteral("email"), kEmail);
    app().setVin(vin);
    app().currentLookup().showVehicle(buick(vin));

    auto *preview = new VehiclePreviewScreen;
    navigator()->push(preview);
    ASSERT_TRUE(waitUntil([] { return !s_collectionLines.isEmpty(); }));
    EXPECT_EQ(app().userEmail, kEmail);
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("email")), kEmail);

    click(preview, "saveButton");
    ASSERT_TRUE(waitUntil([&] { return preview->decodeSaved(); }));
    click(preview, "checkRecordsButton");
    // Both conditions must hold: the report screen is on top and a dialog is open over it.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<GenerateReportScreen *>(current()) && navigator()->hasDialog(); }));
    EXPECT_EQ(savedVins(), QStringList{vin});

    // Reopening the store and awaiting a reload stands for the restart; the VIN must still be
    // listed under the same email.
    openStore();
    await(db().getDecodeReports(kEmail));
    EXPECT_EQ(savedVins(), QStringList{vin});
    EXPECT_EQ(app().userEmail, kEmail);
}

} // namespace
} // namespace korvo::test
