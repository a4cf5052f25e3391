// The classic-vehicle picker against the back-end stand-in: the opening load,
// the order of the choices and what each one clears, the make's spelling and
// picture, the model check and what "generate_report" leaves in the shared
// state.

#include "tests/classic/classic_support.h"

#include "pages/classic/submit_classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "sardel/ui/network_image.h"
#include "tests/support/ink.h"
#include "widgets/icon_glyph.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Endpoints are matched exactly as written, query string included. The make goes out in lower case
// ("ford") even though the lists answer "FORD", so a request built with any other spelling would
// not match and would not be counted.
const QByteArray kYears = "/api/get_classic_year";
const QByteArray kMakes1965 = "/api/get_classic_make?year=1965";
const QByteArray kSeriesFord = "/api/get_classic_series?year=1965&make=ford";
const QByteArray kModelsMustang = "/api/get_classic_model?year=1965&make=ford&series=Mustang";
const QByteArray kModelsFalcon = "/api/get_classic_model?year=1965&make=ford&series=Falcon";
const QByteArray kClassicReport = "//api/generate-classic-report";

class ClassicPicker : public ClassicTest
{
protected:
    // Scripts every list the picker walks: three years, the makes of 1965 and 1966, Ford's series
    // for both years, and the models of each series. The report request hangs, so generating a
    // report only shows which screen comes next, never a finished report.
    void SetUp() override
    {
        ClassicTest::SetUp();
        backend.on("GET", kYears, answer(listAnswer("years", {"1964", "1965", "1966"})));
        backend.on("GET", kMakes1965, answer(listAnswer("make", {"FORD", "rolls royce"})));
        backend.on("GET", "/api/get_classic_make?year=1966", answer(listAnswer("make", {"FORD"})));
        backend.on("GET", kSeriesFord, answer(seriesAnswer({"Mustang", "Falcon"})));
        backend.on("GET", "/api/get_classic_series?year=1966&make=ford", answer(seriesAnswer({"Mustang"})));
        backend.on("GET", kModelsMustang,
                   answer(modelsAnswer({{"FASTBACK", "m1"}, {"coupe", "m2"}, {"Convertible", "m3"}})));
        backend.on("GET", kModelsFalcon, answer(modelsAnswer({{"Futura", "f1"}})));
        backend.on("GET", "/api/get_classic_model?year=1966&make=ford&series=Mustang",
                   answer(modelsAnswer({{"Coupe", "n2"}})));
        backend.on("POST", kClassicReport, hanging());
        app().setVin(QStringLiteral("5F07C123"));
    }

    // The state the classic decode leaves: a vehicle on show and a classic
    // vehicle under work, both from the decode.
    void decoded()
    {
        // Both records say 1965 FORD Mustang, and the picker opens on that year and make. The
        // decode map is a shared pointer, and a later test compares its identity, not its
        // contents.
        Vehicle vehicle;
        vehicle.vin = "5F07C123";
        vehicle.year = "1965";
        vehicle.make = "FORD";
        vehicle.model = "Mustang";
        vehicle.trim = "GT";
        vehicle.decodeMap = std::make_shared<Json>(Json{{"vin", "5F07C123"}, {"year", 1965}, {"make", "FORD"}});
        app().currentLookup().showVehicle(vehicle);
        ClassicVehicle classic;
        classic.vin = "5F07C123";
        classic.year = "1965";
        classic.make = "FORD";
        classic.model = "Mustang";
        app().currentLookup().showClassicVehicle(classic);
    }

    // Picks Ford, Mustang and the given model card.
    ClassicVehicleScreen *pickedMustang(int card)
    {
        // Each wait comes before the matching pick because pick asserts that the entry exists;
        // picking too early would fail on a list that is still empty. "Ford" is how the dropdown
        // shows "FORD". A card index outside 0–2, such as -1, leaves every model unchosen.
        decoded();
        ClassicVehicleScreen *screen = openPicker();
        EXPECT_TRUE(waitUntil([&] { return screen->makes().size() == 2; }));
        pick(screen, "makeDropdown", QStringLiteral("Ford"));
        EXPECT_TRUE(waitUntil([&] { return screen->seriesList().size() == 2; }));
        pick(screen, "seriesDropdown", QStringLiteral("Mustang"));
        EXPECT_TRUE(waitUntil([&] { return !screen->modelsLoading(); }));
        settle();
        const auto shown = cards(screen);
        EXPECT_EQ(shown.size(), 3);
        if (card >= 0 && card < shown.size()) {
            QTest::mouseClick(shown[card], Qt::LeftButton);
            settle();
        }
        return screen;
    }

    void generate(QWidget *screen)
    {
        // Settling after the click lets a toast or a navigation become visible before the caller
        // checks for it.
        click(screen, "generateReportButton");
        settle();
    }
};

} // namespace

TEST_F(ClassicPicker, OpensOnTheDecodedVehicleWithTheClassicVehiclesSeries)
{
    // The series answer is delayed 200 ms, so the opening "Hold on!" view can be seen before any
    // dropdown exists. After the wait, year and make come from the decoded vehicle, but no series
    // is chosen.
    decoded();
    backend.on("GET", kSeriesFord, delayed(answer(seriesAnswer({"Mustang", "Falcon"})), 200));
    auto *screen = new ClassicVehicleScreen;
    navigator()->push(screen);
    settle();
    EXPECT_TRUE(screen->isOpening());
    EXPECT_NE(screen->findChild<QLabel *>(QStringLiteral("holdOnText")), nullptr);
    EXPECT_EQ(textOf(screen, "holdOnText"), QStringLiteral("Hold on!"));
    EXPECT_EQ(screen->findChild<CustomDropdown *>(), nullptr);

    ASSERT_TRUE(waitUntil([&] { return !screen->isOpening() && screen->years().size() == 3 && screen->makes().size() == 2; }));
    settle();
    EXPECT_EQ(screen->year(), QStringLiteral("1965"));
    EXPECT_EQ(screen->make(), QStringLiteral("FORD"));
    EXPECT_EQ(screen->seriesList(), (QStringList{QStringLiteral("Mustang"), QStringLiteral("Falcon")}));
    EXPECT_TRUE(screen->series().isEmpty());
    // The logo path uses the lower-cased make: "FORD" becomes ford.png.
    EXPECT_EQ(screen->logoUrl(), backend.url(QStringLiteral("/public/logos/classicVehicle/ford.png")));
    EXPECT_EQ(dropdown(screen, "seriesDropdown")->selectedText(), QStringLiteral("Select Series"));
    EXPECT_EQ(dropdown(screen, "yearDropdown")->selectedText(), QStringLiteral("1965"));
    EXPECT_EQ(dropdown(screen, "makeDropdown")->fieldText(), QStringLiteral("Ford"));
    // The series list has no search box and lists every series.
    CustomDropdown *series = dropdown(screen, "seriesDropdown");
    series->openPopup();
    ASSERT_NE(series->popup(), nullptr);
    EXPECT_EQ(series->searchBox(), nullptr);
    EXPECT_EQ(series->shownItems(), (QStringList{QStringLiteral("Mustang"), QStringLiteral("Falcon")}));
    series->popup()->close();
    // The series and makes for the decoded year and make are each asked for only once during the
    // opening.
    EXPECT_EQ(requestsTo(kSeriesFord), 1u);
    EXPECT_EQ(requestsTo(kMakes1965), 1u);
    // No series chosen: neither the model question nor the button.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("generateReportButton")), nullptr);
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("modelQuestion")), nullptr);
}

TEST_F(ClassicPicker, OpensEmptyWithoutAVehicleAndTheYearSearchCountsLetterCase)
{
    // With no vehicle decoded, year and make stay empty. Both lists are still requested, with
    // empty parameters, and no logo is shown.
    ClassicVehicleScreen *screen = openPicker();
    EXPECT_TRUE(screen->year().isEmpty());
    EXPECT_TRUE(screen->logoUrl().isEmpty());
    EXPECT_EQ(screen->findChild<sardel::NetworkImage *>(QStringLiteral("makeLogo"))->isVisible(), false);
    // Both lists are asked for as the screen opens; on a busy machine the
    // stand-in reads the second request a moment after the screen is ready.
    const QByteArray series = "/api/get_classic_series?year=&make=", makesOfNoYear = "/api/get_classic_make?year=";
    ASSERT_TRUE(waitUntil([&] { return requestsTo(series) + requestsTo(makesOfNoYear) >= 2; }));
    settle();
    EXPECT_EQ(requestsTo(series), 1u);
    EXPECT_EQ(requestsTo(makesOfNoYear), 1u);

    // The hints read as written: the make's capitalising is for the makes only.
    EXPECT_EQ(dropdown(screen, "makeDropdown")->fieldText(), QStringLiteral("Select Make"));
    EXPECT_EQ(dropdown(screen, "seriesDropdown")->fieldText(), QStringLiteral("Select Series"));

    ASSERT_TRUE(waitUntil([&] { return screen->years().size() == 3; }));
    settle();
    CustomDropdown *years = dropdown(screen, "yearDropdown");
    years->openPopup();
    // "96" appears in 1964, 1965 and 1966 alike, so the year search filters none of them out.
    QTest::keyClicks(years->searchBox(), QStringLiteral("96"));
    EXPECT_EQ(years->shownItems(), (QStringList{QStringLiteral("1964"), QStringLiteral("1965"), QStringLiteral("1966")}));
    years->popup()->close();

    pick(screen, "yearDropdown", QStringLiteral("1965"));
    ASSERT_TRUE(waitUntil([&] { return screen->makes().size() == 2; }));
    settle();
    CustomDropdown *makes = dropdown(screen, "makeDropdown");
    makes->openPopup();
    // The search runs against the stored spellings, case-sensitively. "ro" matches "rolls royce"
    // but not "FORD". "OR" matches "FORD" but not "rolls royce", even though the entries read
    // "Ford" and "Rolls royce".
    QTest::keyClicks(makes->searchBox(), QStringLiteral("ro"));
    EXPECT_EQ(makes->shownItems(), QStringList{QStringLiteral("Rolls royce")});
    makes->searchBox()->clear();
    QTest::keyClicks(makes->searchBox(), QStringLiteral("OR"));
    EXPECT_EQ(makes->shownItems(), QStringList{QStringLiteral("Ford")}) << "FORD contains OR";
    makes->popup()->close();
}

TEST_F(ClassicPicker, AMakeOfTwoWordsIsStoredWordByWordAndItsPictureUsesHyphens)
{
    // The space in "rolls royce" goes into the query as %20, still in lower case.
    const QByteArray series = "/api/get_classic_series?year=1965&make=rolls%20royce";
    backend.on("GET", series, answer(seriesAnswer({"Silver Cloud"})));
    decoded();
    ClassicVehicleScreen *screen = openPicker();
    ASSERT_TRUE(waitUntil([&] { return screen->makes().size() == 2; }));
    pick(screen, "makeDropdown", QStringLiteral("Rolls royce"));
    // The chosen make is stored with each word capitalised ("Rolls Royce"), while the dropdown
    // still shows "Rolls royce". The logo path joins the words with a hyphen.
    EXPECT_EQ(screen->make(), QStringLiteral("Rolls Royce"));
    EXPECT_EQ(dropdown(screen, "makeDropdown")->displayText(screen->make()), QStringLiteral("Rolls royce"));
    EXPECT_EQ(screen->logoUrl(), backend.url(QStringLiteral("/public/logos/classicVehicle/rolls-royce.png")));
    ASSERT_TRUE(waitUntil([&] { return screen->seriesList() == QStringList{QStringLiteral("Silver Cloud")}; }));
    EXPECT_EQ(requestsTo(series), 1u);
    settle();
    // The summary is year, make and series joined by spaces, so an empty series leaves a trailing
    // space.
    EXPECT_EQ(textOf(screen, "choiceText"), QStringLiteral("1965 Rolls Royce "));
}

// Each earlier choice takes the chosen model with it, so the report asked for
// is always the model the cards show.
TEST_F(ClassicPicker, ChangingYearMakeOrSeriesDropsTheChosenModel)
{
    // Each round builds a fresh picker with the coupe chosen, then changes one earlier choice. A
    // new year or make clears the series and the cards. A new year also clears the make. A new
    // series reloads the cards without any of them chosen.
    struct Case
    {
        const char *name;
        const char *dropdown;
        QString entry;
    };
    const Case cases[] = {
        {"year", "yearDropdown", QStringLiteral("1966")},
        {"make", "makeDropdown", QStringLiteral("Ford")},
        {"series", "seriesDropdown", QStringLiteral("Falcon")},
    };
    for (const Case &change : cases) {
        SCOPED_TRACE(change.name);
        ClassicVehicleScreen *screen = pickedMustang(1);
        // The coupe is the second card because the Mustang answer lists FASTBACK (m1), coupe (m2)
        // and Convertible (m3) in that order.
        ASSERT_EQ(screen->modelId(), QStringLiteral("m2"));
        ASSERT_EQ(screen->model(), QStringLiteral("coupe"));
        ASSERT_TRUE(cards(screen)[1]->isSelected());
        // Waits for the year list as well, because the year case picks from it and pick needs the
        // entry to be there.
        ASSERT_TRUE(waitUntil([&] { return screen->years().size() == 3; }));
        settle();

        pick(screen, change.dropdown, change.entry);
        EXPECT_TRUE(screen->modelId().isEmpty());
        EXPECT_TRUE(screen->model().isEmpty());
        // The dropdown name is a const char*, so it is wrapped in std::string to compare by text
        // rather than by pointer.
        if (change.dropdown != std::string("seriesDropdown")) {
            EXPECT_TRUE(screen->series().isEmpty());
            EXPECT_TRUE(cards(screen).isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !screen->modelsLoading(); }));
            settle();
            ASSERT_EQ(cards(screen).size(), 1);
            EXPECT_FALSE(cards(screen)[0]->isSelected());
            generate(screen);
            // Falcon's single card is shown but not chosen, so generating only raises the toast
            // and records no model id in the shared state.
            EXPECT_EQ(toasts(), QStringList{QStringLiteral("Model is required!")});
            EXPECT_FALSE(app().classicVehicle && !app().classicVehicle->modelId.empty());
        }
        if (change.dropdown == std::string("yearDropdown")) {
            EXPECT_TRUE(screen->make().isEmpty());
        }
        EXPECT_EQ(current(), screen);
        // Home replaces the whole stack, and the manual clock is moved on before the next round
        // builds its own picker.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
        clock.advance(4000);
    }
}

TEST_F(ClassicPicker, AModelMustBeChosenWhenModelsAreOffered)
{
    // An index of -1 leaves every card unchosen. Generating then only raises the toast, keeps the
    // picker on top and leaves the shared model id empty.
    ClassicVehicleScreen *screen = pickedMustang(-1);
    generate(screen);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Model is required!")});
    EXPECT_EQ(current(), screen);
    EXPECT_EQ(app().classicVehicle->modelId, std::string());

    // Card 2 is the Convertible, id m3.
    QTest::mouseClick(cards(screen)[2], Qt::LeftButton);
    settle();
    generate(screen);
    ASSERT_NE(qobject_cast<GenerateReportScreen *>(current()), nullptr);
    // The stack is now home, the picker and the report screen.
    EXPECT_EQ(navigator()->depth(), 3) << "the picker stays beneath";
    const ClassicVehicle &classic = *app().classicVehicle;
    EXPECT_EQ(classic.vin, "5F07C123");
    EXPECT_EQ(classic.year, "1965");
    // The shared state stores the make as shown ("Ford"), while the report request sends it in
    // lower case ("ford") together with the model's id.
    EXPECT_EQ(classic.make, "Ford");
    EXPECT_EQ(classic.series, "Mustang");
    EXPECT_EQ(classic.model, "Convertible");
    EXPECT_EQ(classic.modelId, "m3");
    ASSERT_TRUE(waitUntil([&] { return requestsTo(kClassicReport) == 1; }));
    // Picks the first recorded request to the report endpoint. If there is none, it returns an
    // empty request, and the form checks below then fail.
    const RecordedRequest request = [&] {
        for (const RecordedRequest &r : backend.requests())
            if (r.target == kClassicReport)
                return r;
        return RecordedRequest{};
    }();
    EXPECT_EQ(formValue(request, QStringLiteral("model")), QStringLiteral("m3"));
    EXPECT_EQ(formValue(request, QStringLiteral("make")), QStringLiteral("ford"));
}

TEST_F(ClassicPicker, WithoutModelsTheReportIsGeneratedAndTheNewVehicleKeepsOnlyTheDecodeMap)
{
    // The models list is empty, so no card can be chosen and the report goes ahead without a
    // model. The VIN is changed to lower case after the decode.
    backend.on("GET", kModelsMustang, answer(listAnswer("list", Json::array())));
    decoded();
    const Vehicle::SharedMap decodeMap = app().showingVehicle->decodeMap;
    app().setVin(QStringLiteral("5f07c999"));
    ClassicVehicleScreen *screen = openPicker();
    ASSERT_TRUE(waitUntil([&] { return screen->makes().size() == 2; }));
    pick(screen, "makeDropdown", QStringLiteral("Ford"));
    ASSERT_TRUE(waitUntil([&] { return screen->seriesList().size() == 2; }));
    pick(screen, "seriesDropdown", QStringLiteral("Mustang"));
    ASSERT_TRUE(waitUntil([&] { return !screen->modelsLoading(); }));
    settle();
    EXPECT_TRUE(cards(screen).isEmpty());
    generate(screen);
    ASSERT_NE(qobject_cast<GenerateReportScreen *>(current()), nullptr);
    const Vehicle &vehicle = *app().showingVehicle;
    // The new vehicle takes the VIN as typed, with its lower-case letters. Year and make come from
    // the picker, and the model is empty. It keeps the decode's map pointer but has no trim and no
    // logo.
    EXPECT_EQ(vehicle.vin, "5f07c999") << "short numbers keep their letters";
    EXPECT_EQ(vehicle.year, "1965");
    EXPECT_EQ(vehicle.make, "Ford");
    EXPECT_EQ(vehicle.model, "");
    EXPECT_EQ(vehicle.decodeMap, decodeMap);
    EXPECT_FALSE(vehicle.trim.has_value());
    EXPECT_FALSE(vehicle.logoUrl.has_value());
    EXPECT_EQ(app().classicVehicle->modelId, std::string());
}

TEST_F(ClassicPicker, AModelsAnswerForAnEarlierSeriesIsDropped)
{
    // The hold keeps the Mustang models answer back until it is released, so a second series can
    // be picked while the first answer is still pending.
    const std::shared_ptr<Hold> mustang = backend.hold("GET", kModelsMustang, answer(modelsAnswer({{"Coupe", "m2"}})));
    decoded();
    ClassicVehicleScreen *screen = openPicker();
    ASSERT_TRUE(waitUntil([&] { return screen->makes().size() == 2; }));
    pick(screen, "makeDropdown", QStringLiteral("Ford"));
    ASSERT_TRUE(waitUntil([&] { return screen->seriesList().size() == 2; }));
    pick(screen, "seriesDropdown", QStringLiteral("Mustang"));
    EXPECT_TRUE(screen->modelsLoading());
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("modelsSpinner")), nullptr);
    generate(screen);
    // While the models are loading, no model counts as chosen, so generating only raises the
    // toast.
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Model is required!")}) << "while the models load";
    ASSERT_TRUE(waitUntil([&] { return mustang->arrived() == 1; }));
    pick(screen, "seriesDropdown", QStringLiteral("Falcon"));
    ASSERT_TRUE(waitUntil([&] { return requestsTo(kModelsMustang) == 1 && !screen->modelsLoading(); }));
    mustang->release();
    // Waits until the held answer has been delivered and no request is in flight. A late Mustang
    // answer would therefore already have replaced Falcon's single model if the picker let it.
    ASSERT_TRUE(waitUntil([&] { return mustang->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    ASSERT_EQ(screen->models().size(), 1u);
    EXPECT_EQ(screen->models()[0].modelId, QStringLiteral("f1"));
}

TEST_F(ClassicPicker, ListsWithoutAnAnswerLeaveTheWaitingViewAndSaySo)
{
    // All three opening lists get no answer. The waiting view still closes, a "No Internet
    // connection" toast appears, and the year dropdown is shown anyway.
    backend.on("GET", "/api/get_classic_series?year=&make=", dropped());
    backend.on("GET", kYears, dropped());
    backend.on("GET", "/api/get_classic_make?year=", dropped());
    ClassicVehicleScreen *screen = openPicker();
    ASSERT_TRUE(waitUntil([&] { return requestsTo(kYears) == 1 && !toasts().isEmpty(); }));
    EXPECT_FALSE(screen->isOpening());
    EXPECT_TRUE(toasts().contains(QStringLiteral("No Internet connection")));
    EXPECT_NE(dropdown(screen, "yearDropdown"), nullptr);
}

// The "Click here" hand points along the reading direction: drawn turned
// round in Arabic exactly once, and as it is in English.
TEST_F(ClassicPicker, TheClickHereHandPointsAlongTheReadingDirection)
{
    // Each round sets the locale, then compares the grabbed icon with the hand glyph drawn at size
    // 96, both as it is and turned round. The Arabic icon must match the turned drawing, and the
    // English icon the plain one.
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        ClassicVehicleScreen *screen = openPicker();
        QLabel *icon = iconLabelOf(screen->findChild<QWidget *>(QStringLiteral("clickHereButton")));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->isRightToLeft(), arabic);
        const IconGlyph hand{glyphs::named("hand-pointing-right")};
        const GlyphWay way = glyphWay(icon->grab().toImage(), hand.text(), hand.font(96));
        EXPECT_TRUE(arabic ? drawnTurned(way) : drawnPlain(way)) << way.asDrawn << " / " << way.turned;
        // Pops back to home so that the next locale gets a newly built picker.
        navigator()->pop();
        settle();
    }
}

TEST_F(ClassicPicker, TheVinFieldGoesStraightIntoTheSharedState)
{
    // Typed keys go into the shared VIN at once and keep their case: "io" is appended as it is.
    // The field also keeps its focus while typing. "Click here" pushes the submit screen above the
    // picker, which makes the stack three deep.
    app().setVin(QStringLiteral("5F07C"));
    ClassicVehicleScreen *screen = openPicker();
    auto *field = screen->findChild<CustomTextField *>(QStringLiteral("vinField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("5F07C"));
    field->field()->setFocus();
    QTest::keyClicks(field->field(), QStringLiteral("io"));
    settle();
    EXPECT_EQ(app().vin, QStringLiteral("5F07Cio"));
    EXPECT_TRUE(field->field()->hasFocus());

    click(screen, "clickHereButton");
    settle();
    EXPECT_NE(qobject_cast<SubmitClassicVehicleScreen *>(current()), nullptr);
    EXPECT_EQ(navigator()->depth(), 3);
}
