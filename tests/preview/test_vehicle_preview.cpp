// The vehicle preview: its list of decoded facts, image texts and amounts, the
// photo cache, the layout rules, Save / Delete and the routes of "Check records".
//
// With KORVO_LOOK_DIR set, the tests that show a screen also save a picture of
// the window there (grab()), for looking at the layout without a display.

#include "config/config.h"
#include "database/database.h"
#include "pages/auth/create_account_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/error_vin/error_vin_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/inapp_purchase.h"
#include "pages/preview/preview_photo.h"
#include "pages/preview/record_card_item.h"
#include "pages/preview/vehicle_fact_tile.h"
#include "pages/vehicle_preview_screen.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/http_client.h"
#include "utils/preferences.h"
#include "utils/preload_initializations.h"
#include "utils/url_opener.h"

#include <QGridLayout>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace korvo;
using namespace korvo::test;

namespace {

using Json = nlohmann::ordered_json;

const QString kVin = QStringLiteral("5GAKRBKD0HJ216562");
const QString kEmail = QStringLiteral("ann@example.com");
// withPhoto builds the photo address from this target, and tests answer GETs to it with picture
// bytes or errors.
const QByteArray kPhotoTarget = "/photos/blured.jpg";
const QByteArray kReportList = "//api/report-lists";

// Decodes UTF-8 literals, which the non-ASCII VIN cases rely on.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Only status and body are set; other Answer fields such as delayMs and hang keep their defaults.
Answer answer(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

Answer answer(const Json &json)
{
    // A JSON answer is always status 200 with the compact dump as its body.
    return answer(200, QByteArray::fromStdString(json.dump()));
}

// A small picture standing in for a blurred photo.
QByteArray pngBytes()
{
    // Every pixel gets its own colour, so the PNG is not blank: red runs 90 to 169 across the 80
    // columns and green 110 to 169 down the 60 rows, all within 0 to 255.
    QImage image(80, 60, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(90 + x, 110 + y, 140));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The encoded bytes are later compared byte for byte with the cached file.
    image.save(&buffer, "PNG");
    return bytes;
}

Json reportJson(const QString &vin, const char *downloadUrl)
{
    // The shape of one entry in the report-list answer; download_url varies per test.
    Json report;
    report["vin"] = vin.toStdString();
    report["cdt"] = "2025-01-02 10:00:00";
    report["download_url"] = downloadUrl;
    report["report_type"] = "full";
    return report;
}

Json planJson(const char *code)
{
    Json plan;
    plan["price"] = "9.99";
    plan["name"] = std::string("Plan ") + code;
    plan["nos"] = "5";
    plan["currency_sign"] = "$";
    plan["code"] = code;
    return plan;
}

// The browser side of the URL-opening plug-in: remembers what it was asked to open.
std::vector<std::string> s_opened;

// Handles the plug-in's channel: the message is a JSON method call, only "launch" calls have their
// url recorded, and every call gets a true result back.
void urlLauncherStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                        SardelReplyHandleRef reply, void *)
{
    const auto call = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(message), size));
    if (call.at("method") == "launch")
        s_opened.push_back(call.at("args").at("url").get<std::string>());
    const std::string result = R"({"result":true})";
    SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(result.data()), result.size());
}

// Every file under `folder`, relative to it.
QStringList filesUnder(const QString &folder)
{
    QStringList found;
    // Hidden files are included so that no stray temporary file escapes the empty or single-file
    // checks; the list is sorted so comparisons do not depend on the file system's order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

class Preview : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        pointDeploymentAt(StandIns{&backend, &backend});
        MyHttpOverrides::install();
        SardelMessengerSetPlatformHandler(&messenger, "korvo/url_launcher", &urlLauncherStandIn, nullptr);
        initHost(&messenger);
        // s_opened is a static shared by all tests, so launches from an earlier test must not
        // count here.
        s_opened.clear();
        // Removed so that each test starts with no cached photo; the cache test expects the folder
        // not to exist before the first visit.
        QDir(VehiclePreviewScreen::photoCacheFolder()).removeRecursively();

        ASSERT_TRUE(storeDir.isValid());
        // The store lives in the temporary folder and is awaited, so it is open before the
        // database provider is given it.
        database = await(Database::bootstrap(storeDir.path()));
        db().setDatabase(database);
        db().setUserEmail(kEmail);

        AppProvider &a = app();
        a.userAgent = q("Korvo test agent");
        a.firebaseUid = q("uid-7");
        a.userEmail = kEmail;
        a.userProfile.email = kEmail.toStdString();
        // With zero credits "Check records" takes the plans and purchase route unless a test
        // raises the credits.
        a.userProfile.credits = 0;
        a.setVin(kVin);
        a.currentLookup().showVehicle(vehicle());
        // A refused home-collection post would sign the e-mail out.
        backend.on("POST", "//landing/app-home-collection", answer(200, "ok"));
        // By default the report list holds no report, so a Save finds no history report.
        backend.on("GET", kReportList, answer(Json{{"report", "noreport"}}));

        ASSERT_TRUE(showRoot());
    }

    // Of this decode map the spec list shows only engine_size, msrp, drive_type and fuel_type;
    // trim "N/A", empty doors and the identity fields are left out. The model argument lets a test
    // lengthen the vehicle name.
    Vehicle vehicle(const std::string &model = "Enclave") const
    {
        Vehicle v;
        v.vin = kVin.toStdString();
        v.year = "2017";
        v.make = "Buick";
        v.model = model;
        v.logoUrl = backend.url(q("/logos/buick.png")).toStdString();
        v.decodeMap = std::make_shared<Json>(Json{{"vin", kVin.toStdString()},
                                                  {"year", 2017},
                                                  {"make", "Buick"},
                                                  {"model", model},
                                                  {"engine_size", "2.4_L"},
                                                  {"msrp", 32500},
                                                  {"drive_type", "all_wheel_drive"},
                                                  {"fuel_type", "gasoline;electric"},
                                                  {"trim", "N/A"},
                                                  {"doors", ""},
                                                  {"valid", true},
                                                  {"logoUrl", "https://logos.invalid/buick.png"}});
        return v;
    }

    // The photo of this lookup comes from the stand-in.
    void withPhoto(const QString &source = q("sales_history"), int count = 3)
    {
        nlohmann::ordered_json images;
        images["blured"] = backend.url(QString::fromUtf8(kPhotoTarget)).toStdString();
        images["image_count"] = count;
        app().currentLookup().setAuctionImages(images);
        app().currentLookup().setImageSource(source);
    }

    VehiclePreviewScreen *open()
    {
        auto *screen = new VehiclePreviewScreen();
        // The navigator takes the screen, and settle lets its opening work run before the caller
        // looks at it.
        navigator()->push(screen);
        settle();
        return screen;
    }
    // Null whenever the top screen is not a preview, for example after a button has replaced or
    // popped it.
    VehiclePreviewScreen *preview() const { return qobject_cast<VehiclePreviewScreen *>(navigator()->currentScreen()); }

    void settle()
    {
        // Three rounds rather than one, so that work queued by an earlier round also gets to run.
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(1);
            QCoreApplication::processEvents();
        }
    }

    template <class T = QWidget>
    T *find(const char *name) const
    {
        VehiclePreviewScreen *screen = preview();
        // Searches the preview's descendants by object name; null when the preview is not on top
        // or has no such child.
        return screen ? screen->findChild<T *>(q(name)) : nullptr;
    }
    QString textOf(const char *name) const
    {
        auto *label = find<QLabel>(name);
        return label ? label->text() : q("<none>");
    }
    // Taps a button and lets what it started run until `done`.
    bool tap(const char *name, const std::function<bool()> &done)
    {
        // A missing button returns false without clicking, so the caller's assert fails.
        auto *button = find<QAbstractButton>(name);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        // The result of waitUntil is kept, and settle runs either way, so layout is up to date
        // before the caller checks it.
        const bool reached = waitUntil(done);
        settle();
        return reached;
    }
    // The colour the button is filled with, away from its text.
    QColor fillOf(const char *name) const
    {
        auto *button = find<QAbstractButton>(name);
        // Samples the grabbed button 20 pixels from its left edge at half its height, for example
        // (20, 24) on a 48-pixel button, which lies clear of centred text.
        return button ? button->grab().toImage().pixelColor(20, button->height() / 2) : QColor();
    }
    QStringList recordCards() const
    {
        QStringList keys;
        if (auto *row = find("recordRow"))
            for (auto *card : row->findChildren<RecordCardItem *>())
                keys << card->iconKey();
        return keys;
    }
    QStringList crashLogs() const
    {
        QStringList lines;
        // Gathers the "log" form fields of every recorded post to the crash-log target.
        for (const RecordedRequest &request : backend.requests())
            if (request.target == "//api/crash_logs")
                for (const auto &[key, value] : request.form())
                    if (key == q("log"))
                        lines << value;
        return lines;
    }
    std::size_t requestsTo(const QByteArray &target) const
    {
        std::size_t count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.target == target;
        return count;
    }
    std::size_t storedEntries() const
    {
        // Reads the store's decoded box directly under the user's e-mail key; a missing entry or
        // one that is not a list counts as 0.
        const kelt::Value *stored = database->decoded->find(kelt::Key(kEmail.toStdString()));
        const kelt::List *list = stored ? stored->ifList() : nullptr;
        return list ? list->size() : 0;
    }
    void picture(const char *name) const
    {
        const QByteArray folder = qgetenv("KORVO_LOOK_DIR");
        // Only takes pictures when the environment variable names a folder; the file is the given
        // name with ".png".
        if (!folder.isEmpty())
            root->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + q(name) + q(".png"));
    }

    StandIn backend;
    SardelMessenger messenger;
    QTemporaryDir storeDir;
};

} // namespace

// ---- What the screen shows

TEST(PreviewTexts, SpecificationListOfADecodeMapAndOfTheVehicleFields)
{
    AppProvider app;
    // A fresh provider has no vehicle in its lookup, so the list is empty.
    EXPECT_TRUE(VehiclePreviewScreen::_vehicleSpecsToList(app).empty()); // no vehicle

    Vehicle decoded;
    decoded.decodeMap = std::make_shared<Json>(Json{{"id", "7"},
                                                    {"vin", "X"},
                                                    {"engine_size", "2.4_L"},
                                                    {"msrp", 32500},
                                                    {"trim", "N/A"},
                                                    {"doors", ""},
                                                    {"year", 2017},
                                                    {"make", "Buick"},
                                                    {"model", "Enclave"},
                                                    {"valid", true},
                                                    {"logoUrl", "x"},
                                                    {"error_code", "0"},
                                                    {"fuel_type_primary", "gasoline;electric"},
                                                    {"plant", nullptr}});
    app.currentLookup().showVehicle(decoded);
    using Spec = VehiclePreviewScreen::Spec;
    // Keys become upper-case titles with spaces for underscores; "2.4_L" becomes "2.4 L", 32500 is
    // grouped as "32,500" and the semicolon splits the fuel types onto two lines. Identity fields,
    // "N/A", the empty string and null are left out, and the order follows the map.
    EXPECT_EQ(VehiclePreviewScreen::_vehicleSpecsToList(app),
              (std::vector<Spec>{{q("ENGINE SIZE"), q("2.4 L")},
                                 {q("MSRP"), q("32,500")},
                                 {q("FUEL TYPE PRIMARY"), q("GASOLINE\nELECTRIC")}}));

    Vehicle plain;
    plain.vin = "5GAKRBKD0HJ216562";
    plain.make = "Buick";
    plain.year = "2017";
    plain.model = "Enclave";
    plain.trim = "Leather";
    plain.engineSize = "3.6";
    plain.vehicleType = "N/A";
    plain.vehicleSize = "Midsize";
    plain.drivenWheels = "all_wheel";
    plain.logoUrl = "https://logos.invalid/buick.png";
    app.currentLookup().showVehicle(plain);
    // Without a decode map the list comes from the vehicle's own fields, with readable titles and
    // upper-cased values; "all_wheel" becomes "ALL WHEEL", the "N/A" vehicle type is dropped and
    // the identity fields are not listed.
    EXPECT_EQ(VehiclePreviewScreen::_vehicleSpecsToList(app),
              (std::vector<Spec>{{q("Trim"), q("LEATHER")},
                                 {q("Displacement (L)"), q("3.6")},
                                 {q("Vehicle Size"), q("MIDSIZE")},
                                 {q("Driven Wheels"), q("ALL WHEEL")}}));
}

TEST(PreviewTexts, ImageCountTexts)
{
    struct
    {
        const char *source;
        bool sample;
        int count;
        const char *text;
    } const cases[] = {
        {"sales_history", false, 3, "We have found 3 images for this vehicle."},
        {"sales_history", false, 1, "We have found 1 image for this vehicle"},
        {"sales_history", false, 0, "We have found 10 image for this vehicle"},
        {"auction", false, 3, "We have found 10 images for this vehicle."},
        {"sales_history", true, 3, "We have found 10 images for this vehicle."},
    };
    auto &texts = sardel::Translations::instance();
    // The expected texts are the English tables, so both the tables and the en-US locale are set
    // before the loop.
    texts.setTables(LocalizationService::keys());
    texts.setLocale({q("en"), q("US")});
    for (const auto &c : cases) {
        AppProvider app;
        app.currentLookup().setImageSource(q(c.source));
        app.currentLookup().setIsSampleReport(c.sample);
        app.currentLookup().setAuctionImages(nlohmann::ordered_json{{"image_count", c.count}});
        EXPECT_EQ(VehiclePreviewScreen::imageCountText(app), q(c.text)) << c.source << " " << c.count;
    }
}

TEST(PreviewTexts, FormatAmountGroupsTheWholeNumberPart)
{
    // Digits before the decimal point are grouped by thousands, and a sign, prefix or suffix is
    // kept: "USD 1234.5" becomes "USD 1,234.5". The fraction is never grouped, surrounding spaces
    // are trimmed, and text that is already grouped or holds no number is left as it is.
    const std::pair<const char *, const char *> cases[] = {
        {"25000.00", "25,000.00"}, {"1234567", "1,234,567"}, {"123456", "123,456"}, {"32500", "32,500"},
        {"999", "999"},            {"1000", "1,000"},        {"$32500", "$32,500"}, {"USD 1234.5", "USD 1,234.5"},
        {"-1234", "-1,234"},       {" 32500 USD ", "32,500 USD"}, {"0.12345", "0.12345"}, {"32,500", "32,500"},
        {"", ""},                  {"N/A", "N/A"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(formatAmount(q(in)), q(out)) << in;
}

TEST(PreviewTexts, OnlyWebAddressesGoToTheBrowser)
{
    // Only http and https with a host count, in any letter case; other schemes, a missing scheme,
    // the empty string and a bare scheme are refused.
    const std::pair<const char *, bool> cases[] = {
        {"https://reports.invalid/vin/abc", true}, {"http://reports.invalid/x", true}, {"HTTPS://reports.invalid/", true},
        {"file:///etc/passwd", false},             {"javascript:alert(1)", false},     {"korvoapp://open", false},
        {"reports.invalid/vin/abc", false},        {"", false},                        {"https://", false},
    };
    for (const auto &[address, web] : cases)
        EXPECT_EQ(isWebAddress(q(address)), web) << address;
}

TEST_F(Preview, HeaderRecordCardsAndGridWithoutAPhoto)
{
    open();
    picture("without-photo");
    // Without a photo the VIN line is shown and neither the plate line nor the photo heading
    // exists, which keeps the header at 190.
    EXPECT_EQ(textOf("vehicleInfoOf"), q("Vehicle information of"));
    EXPECT_EQ(textOf("vehicleName"), q("2017 Buick Enclave"));
    EXPECT_EQ(textOf("vinLine"), q("VIN: ") + QChar(0x2066) + kVin + QChar(0x2069)); // kept left to right in Arabic sentences
    EXPECT_EQ(find("plateLine"), nullptr);
    EXPECT_EQ(find("photoHeading"), nullptr);
    EXPECT_FALSE(find<PreviewPhoto>("photoCard")->isVisible());
    EXPECT_EQ(find("header")->height(), 190);
    EXPECT_EQ(recordCards(), (QStringList{q("title_records"), q("owner_records"), q("service_records")}));
    EXPECT_EQ(find("record_title_records")->findChild<QLabel *>(q("recordLabel"))->text(), q("Title Records"));
    EXPECT_EQ(find("record_title_records")->findChild<QLabel *>(q("recordAvailable"))->text(), q("Available"));

    QStringList titles;
    for (auto *title : find("specGrid")->findChildren<QLabel *>(q("specTitle")))
        titles << title->text();
    EXPECT_EQ(titles, (QStringList{q("ENGINE SIZE"), q("MSRP"), q("DRIVE TYPE"), q("FUEL TYPE")}));
    auto *grid = find<QScrollArea>("specGrid");
    // Four facts fit: no bar over nothing to scroll.
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
    // Two columns, 15 apart, rows 90 high and 25 apart.
    const auto items = grid->findChildren<SpecItem *>();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->y(), items[1]->y());
    // geometry().right() is x + width - 1, so a first tile at x 60 and width w ends at 60 + w - 1
    // and its neighbour starts at 60 + w + 15, a gap of 15.
    EXPECT_EQ(items[1]->x() - items[0]->geometry().right() - 1, 15);
    EXPECT_EQ(items[2]->y() - items[0]->y(), 90 + 25);
    // The first column starts at the grid's left margin of 60.
    EXPECT_EQ(items[0]->x(), 60);
}

// A tile keeps its 90 pixels for a value of one line and grows for a value
// of three, at the smallest window's column width; its row neighbour grows
// with it, and every line of the value is inside the tile.
TEST(SpecTile, GrowsWithAValueOfThreeLines)
{
    sardel::Translations::instance().setTables(LocalizationService::keys());
    for (const bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "three lines" : "one line");
        QWidget content;
        auto *grid = new QGridLayout(&content);
        // The margins and spacing are those of the preview's fact grid.
        grid->setContentsMargins(60, 15, 60, 5);
        grid->setHorizontalSpacing(15);
        grid->setAlignment(Qt::AlignTop);
        const QString value = tall ? q("ENGINE DESCRIPTION V6\nDIESEL\nTURBOCHARGED COMMON RAIL") : q("V6");
        auto *tile = new SpecItem(q("ENGINE"), value);
        auto *neighbour = new SpecItem(q("MSRP"), q("$33,000"));
        grid->addWidget(tile, 0, 0);
        grid->addWidget(neighbour, 0, 1);
        // Stretching the empty second row keeps row 0 at its natural height instead of sharing the
        // 400 pixels of content.
        grid->setRowStretch(1, 1);
        content.resize(1200 - 40, 400);
        content.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
        QCoreApplication::processEvents();
        auto *shown = tile->findChild<QLabel *>(q("specValue"));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(neighbour->height(), tile->height());
        if (!tall)
            EXPECT_EQ(tile->height(), 90);
        else
            EXPECT_GT(tile->height(), 90);
        // The value label is at least as tall as its wrapped text needs, so no line is cut off.
        EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
        // The value ends at least 10 pixels above the tile's bottom.
        EXPECT_LE(shown->geometry().bottom(), tile->height() - 10);
    }
}

// The fact grid shows its scroll bar only when it has more facts than room:
// none over an empty grid (a classic vehicle has no decoded facts), none over
// a few facts, the bar over many, at both window sizes.
TEST_F(Preview, TheFactGridShowsItsScrollBarOnlyWhenThereIsSomethingToScroll)
{
    struct Case
    {
        const char *name;
        int facts;
        QSize window;
        bool bar;
    };
    const Case cases[] = {
        {"no facts", 0, {1280, 900}, false},   {"no facts, smallest", 0, {1200, 650}, false},
        {"four facts", 4, {1280, 900}, false}, {"many facts, smallest", 40, {1200, 650}, true},
    };
    const char *keys[] = {"engine_size", "msrp", "drive_type", "fuel_type"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vehicle v = vehicle();
        Json decoded{{"vin", kVin.toStdString()}, {"year", 2017}, {"make", "Buick"}, {"model", "Enclave"}};
        // The first four facts use known keys and the rest are named extra_fact_i: 40 facts give
        // the four known plus extra_fact_4 to extra_fact_39.
        for (int i = 0; i < c.facts; ++i)
            decoded[i < 4 ? std::string(keys[i]) : "extra_fact_" + std::to_string(i)] = "value " + std::to_string(i);
        v.decodeMap = std::make_shared<Json>(decoded);
        app().currentLookup().showVehicle(v);
        // The window is sized before the screen opens, so the grid is laid out at the size under
        // test.
        root->resize(c.window);
        VehiclePreviewScreen *screen = open();
        auto *grid = find<QScrollArea>("specGrid");
        ASSERT_NE(grid, nullptr);
        QScrollBar *bar = grid->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), c.bar);
        EXPECT_EQ(bar->maximum() > 0, c.bar);
        // Each case pops its screen so the next open() builds a new one with the new vehicle.
        navigator()->pop();
        settle();
        EXPECT_FALSE(navigator()->currentScreen() == screen);
    }
}

TEST_F(Preview, HeaderWithAPhotoAndAPlate)
{
    withPhoto(q("auction"));
    backend.on("GET", kPhotoTarget, answer(200, pngBytes()));
    app().setLicensePlate(q("AB12CD"));
    app().setSelectedState(q("New York"));
    open();
    EXPECT_EQ(find("vinLine"), nullptr);
    // With a plate the plate line replaces the VIN line; the plate and state are isolated for
    // bidirectional text like the VIN, and the line ends in a space.
    EXPECT_EQ(textOf("plateLine"), q("License plate: ") + QChar(0x2066) + q("AB12CD - New York") + QChar(0x2069) + q(" "));
    EXPECT_EQ(textOf("photoHeading"), q("Access auction photos"));
    EXPECT_EQ(textOf("photoCount"), q("We have found 10 images for this vehicle.\n") + kVin);
    // A photo makes the header 258 + 10 and puts the auction card first in the record row.
    EXPECT_EQ(find("header")->height(), 258 + 10);
    EXPECT_EQ(recordCards(), (QStringList{q("auction_records"), q("title_records"), q("owner_records"), q("service_records")}));
    EXPECT_EQ(find("record_auction_records")->findChild<QLabel *>(q("recordLabel"))->text(), q("Auction Records"));

    auto *photo = find<PreviewPhoto>("photoCard");
    ASSERT_TRUE(photo->isVisible());
    EXPECT_EQ(photo->size(), QSize(200, 170));
    // Over the header's foot, near the leading edge.
    const QRect header = find("header")->geometry();
    EXPECT_LT(photo->y(), header.bottom());
    EXPECT_GT(photo->geometry().bottom(), header.bottom());
    EXPECT_LT(photo->x(), 40);
    // withPhoto's blurred address reaches the card through the provider's blurredImageUrl.
    EXPECT_EQ(photo->url(), app().blurredImageUrl);
    ASSERT_TRUE(waitUntil([&] { return !photo->picture().isNull(); }));
    picture("with-photo-and-plate");
}

// The record cards' labels in every language, at the window's smallest size
// and at its default: each whole inside its box, clear of the icon over it and
// of "Available" under it, the "Available" row level across the cards.
TEST_F(Preview, EveryRecordLabelIsWholeAndClearOfItsNeighboursInEveryLanguage)
{
    withPhoto();
    for (const QSize window : {QSize(1200, 650), QSize(1280, 900)}) {
        for (const char *language : {"en", "fr", "pt", "de", "es", "th", "zh", "ar"}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(window.width()));
            sardel::Translations::instance().setLocale({q(language), QString()});
            // Only "en" is shown as English; every other locale runs with a non-English language
            // name.
            app().language = QByteArray(language) == "en" ? q("English") : q("Other");
            root->resize(window);
            open();
            const QStringList cards = recordCards();
            ASSERT_EQ(cards.size(), 4);
            std::optional<int> availableTop;
            for (const QString &key : cards) {
                SCOPED_TRACE(key.toStdString());
                QWidget *card = find(("record_" + key.toStdString()).c_str());
                ASSERT_NE(card, nullptr);
                auto *label = card->findChild<QLabel *>(q("recordLabel"));
                auto *available = card->findChild<QLabel *>(q("recordAvailable"));
                QWidget *icon = card->findChild<QWidget *>(q("recordIcon"));
                ASSERT_TRUE(label && available && icon);
                const QFontMetrics metrics(label->font());
                // The height the label's text needs when wrapped at the label's width, measured in
                // a very tall box so the box sets no limit.
                const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap,
                                                          label->text());
                // One pixel of slack allows for rounding between the metrics and the laid-out
                // height.
                EXPECT_LE(needed.height(), label->height() + 1) << label->text().toStdString();
                // A single word cannot be wrapped, so each word must fit the label's width on its
                // own.
                for (const QString &word : label->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    EXPECT_LE(metrics.horizontalAdvance(word), label->width()) << word.toStdString();
                EXPECT_FALSE(label->geometry().intersects(available->geometry()));
                EXPECT_FALSE(label->geometry().intersects(icon->geometry()));
                EXPECT_TRUE(card->rect().contains(available->geometry()));
                // The first card sets the level and every later card's "Available" must sit at the
                // same y.
                if (availableTop) {
                    EXPECT_EQ(available->y(), *availableTop);
                }
                availableTop = available->y();
            }
            // Popping lets the next language and size open a screen laid out afresh.
            navigator()->pop();
            settle();
        }
    }
}

TEST_F(Preview, SalesPhotosAreNamedSo)
{
    withPhoto(q("sales_history"), 1);
    open();
    EXPECT_EQ(textOf("photoHeading"), q("Access sales photos"));
    EXPECT_EQ(textOf("photoCount"), q("We have found 1 image for this vehicle\n") + kVin);
    // With a sales_history source the auction card is labelled "Sales Records".
    EXPECT_EQ(find("record_auction_records")->findChild<QLabel *>(q("recordLabel"))->text(), q("Sales Records"));
}

TEST_F(Preview, ALongNameMovesTheLowerPartsDownAndArabicMirrorsThePhoto)
{
    withPhoto();
    backend.on("GET", kPhotoTarget, answer(200, pngBytes()));
    struct Place
    {
        int records, grid, photo, photoX;
    };
    const auto placesFor = [&](const std::string &model, const char *name) {
        app().currentLookup().showVehicle(vehicle(model));
        open();
        picture(name);
        // Records where the record row, grid and photo land for this name, then pops so the next
        // name starts afresh.
        const Place place{find("recordRow")->y(), find("specGrid")->y(), find("photoCard")->y(), find("photoCard")->x()};
        navigator()->pop();
        settle();
        return place;
    };
    // "2017 Buick " is 11 characters.
    const Place short36 = placesFor(std::string(25, 'E'), "name-36");
    // The test expects a name of 37 characters to push the record row, the grid and the photo
    // lower than one of 36.
    const Place long37 = placesFor(std::string(26, 'E'), "name-37");
    EXPECT_GT(long37.records, short36.records);
    EXPECT_GT(long37.grid, short36.grid);
    EXPECT_GT(long37.photo, short36.photo);

    sardel::Translations::instance().setLocale({q("ar"), q("AR")});
    // Besides the Arabic tables the app's layout direction is switched, which mirrors the layout.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    app().currentLookup().showVehicle(vehicle());
    open();
    auto *photo = find<PreviewPhoto>("photoCard");
    ASSERT_TRUE(waitUntil([&] { return !photo->picture().isNull(); }));
    picture("arabic");
    const int width = photo->parentWidget()->width();
    // Mirrored, the 200-wide photo ends 20 pixels from the right edge of its parent.
    EXPECT_EQ(photo->x(), width - 20 - 200);
    // The record row still reaches past width - 245 on the right and starts before 40 on the left.
    EXPECT_GT(find("recordRow")->x() + find("recordRow")->width(), width - 240 - 5);
    EXPECT_LT(find("recordRow")->x(), 40);
}

// ---- The photo cache

TEST_F(Preview, ThePhotoIsCachedAtTheFirstVisitAndShownFromTheFileLater)
{
    const QByteArray photo = pngBytes();
    backend.on("GET", kPhotoTarget, answer(200, photo));
    withPhoto();
    const QString path = VehiclePreviewScreen::photoCachePath(kVin);
    // The cached file is named after the VIN with ".png".
    EXPECT_EQ(QFileInfo(path).fileName(), kVin + q(".png"));
    EXPECT_FALSE(QFileInfo::exists(VehiclePreviewScreen::photoCacheFolder()));

    open();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }));
    QFile stored(path);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), photo);
    // Exactly one file means any temporary file used while writing is gone once the photo is
    // stored.
    EXPECT_EQ(filesUnder(VehiclePreviewScreen::photoCacheFolder()), QStringList{kVin + q(".png")}); // no temporary left
    // The names are the VINs the user looked up: for the user alone.
    namespace fs = std::filesystem;
    // The folder must be readable, writable and searchable by its owner alone (0700) and the file
    // readable and writable by its owner alone (0600).
    EXPECT_EQ(fs::status(VehiclePreviewScreen::photoCacheFolder().toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(path.toStdString()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    navigator()->pop();
    settle();

    // Offline, and this lookup brought no photo address.
    backend.clear();
    app().isOnline = false;
    app().resetAuction();
    auto *screen = open();
    EXPECT_TRUE(screen->cachedImage());
    EXPECT_TRUE(screen->hasImage());
    EXPECT_EQ(screen->cachedImagePath(), path);
    auto *card = find<PreviewPhoto>("photoCard");
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(card->file(), path);
    EXPECT_FALSE(card->picture().isNull());
    EXPECT_EQ(requestsTo(kPhotoTarget), 0u);
}

TEST_F(Preview, AnAnswerThatIsNoPictureIsNotStored)
{
    struct
    {
        const char *name;
        Answer photo;
    } const cases[] = {
        {"not found page", answer(404, "<html>not found</html>")},
        {"server error with picture bytes", answer(500, pngBytes())},
        {"no picture", answer(200, "<html>hello</html>")},
    };
    withPhoto();
    for (const auto &c : cases) {
        // Clearing removes the recorded requests and the route, so each case counts its own crash
        // log and sets its photo answer again.
        backend.clear();
        backend.on("GET", kPhotoTarget, c.photo);
        open();
        ASSERT_TRUE(waitUntil([&] { return crashLogs().size() == 1; })) << c.name;
        // Each refused answer leaves one crash log that names the download error.
        EXPECT_TRUE(crashLogs()[0].contains(q("download image error: "))) << c.name;
        EXPECT_EQ(filesUnder(VehiclePreviewScreen::photoCacheFolder()), QStringList()) << c.name;
        navigator()->pop();
        settle();
    }
}

TEST_F(Preview, AVinThatIsNoPlainNameNeverWritesOutsideTheCache)
{
    backend.on("GET", kPhotoTarget, answer(200, pngBytes()));
    withPhoto();
    const QString home = QString::fromStdString(homeDir().string());
    const QStringList before = filesUnder(home);
    // The cases include path separators, dot names, lower-case letters, a non-ASCII letter and a
    // space; for each one the test expects an empty cache path.
    for (const char *vin : {"../../EVIL", "A/B", "..", "abc12", "ÄBC", "X Y"}) {
        backend.clear();
        app().vin = q(vin);
        EXPECT_TRUE(VehiclePreviewScreen::photoCachePath(q(vin)).isEmpty()) << vin;
        auto *screen = open();
        ASSERT_TRUE(waitUntil([&] { return crashLogs().size() == 1; })) << vin;
        EXPECT_FALSE(screen->cachedImage()) << vin;
        EXPECT_TRUE(crashLogs()[0].contains(q("download image error: "))) << vin;
        navigator()->pop();
        settle();
    }
    QStringList after = filesUnder(home);
    // Files that existed before the loop are dropped, so only files written during it are checked.
    after.removeIf([&](const QString &file) { return before.contains(file); });
    // The store may have written its own files; no photo went anywhere.
    for (const QString &file : after)
        EXPECT_FALSE(file.endsWith(q(".png"))) << file.toStdString();
    EXPECT_EQ(filesUnder(VehiclePreviewScreen::photoCacheFolder()), QStringList());
}

// ---- The actions

TEST_F(Preview, TheSampleHasNoSaveButtonAndOpensTheSampleReport)
{
    app().currentLookup().setIsSampleReport(true);
    open();
    picture("sample");
    EXPECT_EQ(find("saveButton"), nullptr);
    auto *check = find<QAbstractButton>("checkRecordsButton");
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), q("Check records"));
    // Without a Save button "Check records" takes the whole width of the button row.
    EXPECT_EQ(check->width(), find("buttonRow")->width());

    ASSERT_TRUE(tap("checkRecordsButton", [] { return !s_opened.empty(); }));
    // The sample opens the configured sample report address with the sample VIN appended after a
    // slash.
    EXPECT_EQ(s_opened, std::vector<std::string>{configValue("sample_report_url") + "/" + configValue("sample_vin")});
    EXPECT_NE(preview(), nullptr); // the preview stays
}

TEST_F(Preview, SaveKeepsTheVinAndTurnsTheButtonIntoDelete)
{
    withPhoto();
    backend.on("GET", kPhotoTarget, answer(200, pngBytes()));
    auto *screen = open();
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Save"));
    // Before saving the button is filled with the save blue.
    EXPECT_EQ(fillOf("saveButton"), QColor(0xFF0071BC));

    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->decodeSaved(); }));
    EXPECT_EQ(root->toasts()->showing(), QStringList{q("VIN saved successfully")});
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Delete"));
    // After saving the button reads Delete and its fill's red channel is 0xE5.
    EXPECT_EQ(fillOf("saveButton").red(), 0xE5);
    EXPECT_FALSE(screen->historyExists());
    ASSERT_EQ(db().decodeReports.size(), 1u);
    const DecodeReport &entry = *db().decodeReports[0];
    EXPECT_EQ(entry.vin, kVin.toStdString());
    EXPECT_EQ(entry.userEmail, kEmail.toStdString());
    EXPECT_EQ(entry.vname, "2017 Buick Enclave");
    EXPECT_EQ(entry.source, "maple");
    ASSERT_TRUE(entry.auctionImages);
    // The saved entry carries the image count withPhoto set, 3 by default.
    EXPECT_EQ((*entry.auctionImages)["numberOfAuctionImages"], 3);
    EXPECT_EQ(storedEntries(), 1u);
    // The save fetches the report list once to look for a history report, and the default answer
    // has none.
    EXPECT_EQ(requestsTo(kReportList), 1u);
    picture("saved");
}

TEST_F(Preview, ASaveTheStoreCouldNotWriteIsShownAsAFailure)
{
    // No store at all (it could not be opened at start), and a store whose box
    // refuses the write.
    for (const bool storeOpened : {false, true}) {
        SCOPED_TRACE(storeOpened ? "box refuses the write" : "no store");
        // Closing the decoded box makes the store refuse the write; a null database stands for a
        // store that never opened.
        if (storeOpened)
            database->decoded->close();
        else
            db().database = nullptr;
        auto *screen = open();
        ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && !root->toasts()->showing().isEmpty(); }));
        EXPECT_EQ(root->toasts()->showing(), QStringList{q("The VIN could not be saved on this computer. Please try again.")});
        EXPECT_FALSE(screen->decodeSaved());
        EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Save"));
        // Not kept as saved in memory either: the next visit does not show it saved.
        EXPECT_TRUE(db().decodeReports.empty());
        navigator()->pop();
        // Advancing the clock 3000 ms closes the failure toast, so the next round's wait sees only
        // its own toast.
        clock.advance(3000); // the toast closes
        settle();
        // The database is put back so the next round starts from a working provider.
        db().database = database;
    }
}

TEST_F(Preview, SavingAVinWithAHistoryReportOpensTheReportFromCheckRecords)
{
    backend.on("GET", kReportList,
               answer(Json{{"report", Json{{"a", reportJson(kVin, "https://reports.invalid/download/abc?download=1")}}}}));
    app().userProfile.credits = 3;
    auto *screen = open();
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->historyExists(); }));
    // A report for this VIN in the back end's list turns a save into a snackbar, not a toast, and
    // the button stays Save.
    ASSERT_TRUE(root->snackbars()->current());
    EXPECT_EQ(root->snackbars()->current()->title, q("Already exists"));
    EXPECT_EQ(root->snackbars()->current()->message, q("Decode data already exists"));
    EXPECT_EQ(root->snackbars()->current()->durationMs, 2000);
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Save"));
    EXPECT_EQ(storedEntries(), 1u); // saved all the same
    await(db().getHistoryReports());
    // Reading the history reports after the save shows the back end's list kept as the local copy.
    EXPECT_EQ(db().historyReports.size(), 1u); // the back end's list is kept as the copy

    // A second save while the snackbar is up updates the entry instead of keeping
    // the VIN twice, and tells in a toast.
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && !root->toasts()->showing().isEmpty(); }));
    EXPECT_EQ(root->toasts()->showing(), QStringList{q("Decode data already exists")});
    EXPECT_EQ(db().decodeReports.size(), 1u);
    EXPECT_EQ(storedEntries(), 1u);
    EXPECT_TRUE(screen->historyExists());
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Save"));

    // The snackbar is still up: "Check records" still closes the preview.
    ASSERT_TRUE(root->snackbars()->isShowing());
    ASSERT_TRUE(tap("checkRecordsButton", [&] { return !s_opened.empty() && preview() == nullptr; }));
    // The test expects the report's address with /download/ turned into /vin/ and the query
    // download=1 into vin=1.
    EXPECT_EQ(s_opened, std::vector<std::string>{"https://reports.invalid/vin/abc?vin=1"});
    EXPECT_EQ(navigator()->depth(), 1);
    // After the preview closes, the first screen is left showing the reports.
    EXPECT_EQ(app().selectedIndex, 1);
    EXPECT_TRUE(app().showReports);
}

TEST_F(Preview, TheStoredReportCopyIsKeptAndServesOffline)
{
    Report other;
    other.vin = "1HGCM82633A004352";
    other.downloadUrl = "https://reports.invalid/download/other";
    db().setHistoryReports({other});
    // Loads the stored copy into the provider before the screen opens.
    await(db().getHistoryReports());

    // A refused list leaves the copy as it was.
    backend.on("GET", kReportList, answer(500, "busy"));
    auto *screen = open();
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->decodeSaved(); }));
    await(db().getHistoryReports());
    ASSERT_EQ(db().historyReports.size(), 1u);
    EXPECT_EQ(db().historyReports[0].vin, other.vin);
    navigator()->pop();
    settle();

    // Offline, the copy knows this VIN's report and its address.
    Report mine = other;
    mine.vin = kVin.toStdString();
    mine.downloadUrl = "https://reports.invalid/download/mine";
    db().setHistoryReports({other, mine});
    await(db().getHistoryReports());
    // Clearing the saved entries makes the second tap a save again and not a delete.
    db().decodeReports.clear();
    app().isOnline = false;
    screen = open();
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->historyExists(); }));
    // Offline, the history address comes from the stored copy, with /download/ turned into /vin/.
    EXPECT_EQ(screen->historyUrl(), q("https://reports.invalid/vin/mine"));
    EXPECT_EQ(root->snackbars()->current()->title, q("Already exists"));
}

TEST_F(Preview, AHistoryAddressThatIsNoWebPageIsNotOpened)
{
    backend.on("GET", kReportList, answer(Json{{"report", Json{{"a", reportJson(kVin, "file:///etc/download")}}}}));
    auto *screen = open();
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->historyExists(); }));
    // The preview still closes for a report address that is no web page, but nothing is launched.
    ASSERT_TRUE(tap("checkRecordsButton", [&] { return preview() == nullptr; }));
    settle();
    EXPECT_TRUE(s_opened.empty());
}

TEST_F(Preview, DeleteRemovesTheSavedVinWithoutAMessage)
{
    // A store that holds the VIN twice: both entries go.
    for (int i = 0; i < 2; ++i)
        db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(
                                   kEmail.toStdString(), kVin.toStdString(), "2017 Buick Enclave", vehicle())),
                               kEmail);
    auto *screen = open();
    EXPECT_TRUE(screen->decodeSaved());
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Delete"));

    ASSERT_TRUE(tap("saveButton", [&] { return !screen->decodeSaved(); }));
    EXPECT_EQ(find<QAbstractButton>("saveButton")->text(), q("Save"));
    EXPECT_TRUE(db().decodeReports.empty());
    EXPECT_EQ(storedEntries(), 0u);
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
    EXPECT_FALSE(root->snackbars()->hasSnackbars());
}

TEST_F(Preview, AReloadOfTheSavedListKeepsTheEntriesTheScreensHold)
{
    auto *screen = open();
    ASSERT_TRUE(tap("saveButton", [&] { return !screen->saving() && screen->decodeSaved(); }));
    ASSERT_EQ(db().decodeReports.size(), 1u);
    const std::shared_ptr<DecodeReport> held = db().decodeReports[0];

    // The frame reads the list again (another screen opened, the user signed in again).
    await(db().getDecodeReports(kEmail));
    ASSERT_EQ(db().decodeReports.size(), 1u);
    // The reload keeps the same shared object, so screens holding it still point into the list.
    EXPECT_EQ(db().decodeReports[0], held);
    // Adding the held entry again updates it instead of adding a second one.
    db().addOrUpdateReport(held, kEmail);
    EXPECT_EQ(db().decodeReports.size(), 1u);
    db().deleteReport(kEmail, held);
    EXPECT_TRUE(db().decodeReports.empty());
    EXPECT_EQ(storedEntries(), 0u);
}

TEST_F(Preview, WithoutAnAccountBothButtonsLeadToSignUp)
{
    for (const char *button : {"saveButton", "checkRecordsButton"}) {
        // Each round clears the profile and e-mail again, since a round may change the provider.
        app().userProfile = User();
        app().userEmail.clear();
        open();
        ASSERT_TRUE(tap(button, [&] { return qobject_cast<CreateAccountScreen *>(navigator()->currentScreen()); }))
            << button;
        auto *signUp = qobject_cast<CreateAccountScreen *>(navigator()->currentScreen());
        EXPECT_FALSE(signUp->goToCheckout());
        EXPECT_FALSE(signUp->goToMainPage());
        // The sign-up screen replaces the preview, so the depth stays 2.
        EXPECT_EQ(navigator()->depth(), 2) << button; // in place of the preview
        EXPECT_TRUE(db().decodeReports.empty());
        navigator()->pop();
        settle();
    }
}

TEST_F(Preview, OfflineCheckRecordsShowsTheNoticeOnly)
{
    app().userProfile.credits = 2;
    app().isOnline = false;
    open();
    ASSERT_TRUE(tap("checkRecordsButton", [&] { return root->snackbars()->isShowing(); }));
    EXPECT_EQ(root->snackbars()->current()->title, q("No Internet connection"));
    // Offline only the notice appears; the preview stays on top at depth 2.
    EXPECT_NE(preview(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
}

TEST_F(Preview, CreditsLeadToReportGenerationOrTheScreensBeforeIt)
{
    struct
    {
        const char *name;
        bool incorrect;
        bool classic;
        // is checks that the screen on top after the tap is the expected next screen for the case.
        std::function<bool(QWidget *)> is;
    } const cases[] = {
        {"normal VIN", false, false, [](QWidget *w) { return qobject_cast<GenerateReportScreen *>(w) != nullptr; }},
        {"incorrect VIN", true, false, [](QWidget *w) { return qobject_cast<ErrorVinScreen *>(w) != nullptr; }},
        {"classic vehicle", false, true, [](QWidget *w) { return qobject_cast<ClassicVehicleScreen *>(w) != nullptr; }},
    };
    // The generation the report screen starts stays unanswered: no result dialog
    // comes over the screen while the route is checked.
    korvo::test::Answer unanswered;
    unanswered.hang = true;
    // Hanging the generation request keeps the report screen waiting, so no result dialog covers
    // it while the route is checked.
    backend.on("POST", "//api/generate-report", unanswered);
    for (const auto &c : cases) {
        // One credit per case keeps the route away from the purchase screen.
        app().userProfile.credits = 1;
        app().incorrectVin = c.incorrect;
        // A lookup of its own: the incorrect-VIN screen of the case before ended the one before.
        app().beginLookup().showClassicVehicle(c.classic ? std::optional<ClassicVehicle>(ClassicVehicle()) : std::nullopt);
        open();
        ASSERT_TRUE(tap("checkRecordsButton", [&] { return c.is(navigator()->currentScreen()); })) << c.name;
        // The next screen replaces the preview, so the depth stays 2.
        EXPECT_EQ(navigator()->depth(), 2) << c.name;
        navigator()->pop();
        settle();
    }
}

TEST_F(Preview, WithoutCreditsThePlansAreFetchedBeforeTheStorePurchaseOpens)
{
    const QByteArray plans = "//landing/app-cart-plans";
    Answer later = answer(Json{{"plans", Json{{"a", planJson("p1")}}}});
    // The delay keeps the plans in flight for a moment, so the check below shows that the purchase
    // screen waits for them.
    later.delayMs = 150;
    // The opening step's request gets nothing; the one of "Check records" the plans.
    backend.onQueue("GET", plans, {answer(500, "busy"), later});
    open();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(plans) == 1; }));
    settle();
    // The first fetch, started when the preview opens, got 500, so no plans are known before the
    // tap.
    ASSERT_TRUE(app().plans.empty());

    std::size_t plansWhenOpened = 0;
    ASSERT_TRUE(tap("checkRecordsButton", [&] {
        auto *purchase = qobject_cast<InAppPurchaseScreen *>(navigator()->currentScreen());
        // Counts the plans when the purchase screen first shows; 1 means it opened only after the
        // second fetch brought the plan.
        if (purchase)
            plansWhenOpened = app().plans.size();
        return purchase != nullptr;
    }));
    EXPECT_EQ(plansWhenOpened, 1u);
    EXPECT_EQ(requestsTo(plans), 2u);
    EXPECT_TRUE(qobject_cast<InAppPurchaseScreen *>(navigator()->currentScreen())->secondFlag());
    // The purchase screen is pushed on top of the preview, so the depth is 3.
    EXPECT_EQ(navigator()->depth(), 3); // on top of the preview
}

TEST_F(Preview, ThePhotoCardShowsTheMarkWhileItLoadsAndWhenNoPhotoComes)
{
    // More than a few pixels in the card's middle are not the bare tint.
    auto marked = [](PreviewPhoto &card) {
        const QImage image = card.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The middle half of the card: for a 200 by 170 card that is 100 by 85 = 8500 pixels, and
        // more than 425 of them must differ from the tint.
        const QRect middle(card.width() / 4, card.height() / 4, card.width() / 2, card.height() / 2);
        int drawn = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y)
            for (int x = middle.left(); x <= middle.right(); ++x)
                drawn += (image.pixel(x, y) | 0xFF000000u) != 0xFFE8F1F8u;
        return drawn > middle.width() * middle.height() / 20;
    };
    Answer missing = answer(404, "missing");
    missing.delayMs = 100; // still loading while the card is first looked at
    backend.on("GET", kPhotoTarget, missing);
    withPhoto();
    // A card built on its own, outside any screen, shows the mark before any address is given.
    PreviewPhoto card;
    EXPECT_TRUE(marked(card)); // nothing asked for yet
    card.showUrl(app().blurredImageUrl);
    auto *loader = card.findChild<sardel::NetworkImage *>();
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(loader->status(), sardel::NetworkImage::Status::Loading);
    EXPECT_TRUE(marked(card)); // loading
    ASSERT_TRUE(waitUntil([&] { return loader->status() == sardel::NetworkImage::Status::Failed; }));
    EXPECT_TRUE(card.picture().isNull());
    EXPECT_TRUE(marked(card)); // no photo came
}
