// The classic-vehicle request form against the back-end stand-in: what it
// starts with, the model check, what it sends, and which answers confirm the
// request.

#include "tests/classic/classic_support.h"

#include "pages/classic/submit_classic_vehicle_screen.h"
#include "pages/classic/success_screen.h"
#include "widgets/primary_button.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Path the form posts to; sent() keeps only the recorded requests made to it, so other traffic the
// screens start is not counted.
const QByteArray kRequest = "/api/error_vin";

class ClassicRequest : public ClassicTest
{
protected:
    // Opens a fresh form above a plain picker page and lets it lay out; with the picker beneath, a
    // success screen that takes the form's place leaves the depth at the 3 the answer test checks.
    SubmitClassicVehicleScreen *openForm()
    {
        navigator()->push(new QLabel(QStringLiteral("picker")));
        auto *form = new SubmitClassicVehicleScreen;
        navigator()->push(form);
        settle();
        return form;
    }
    static CustomTextField *field(QWidget *form, const char *name)
    {
        return form->findChild<CustomTextField *>(QString::fromLatin1(name));
    }
    // Selecting everything first makes the typed text replace what the field held, such as a
    // prefilled VIN, instead of being appended; keyClicks sends real key events, so the field's
    // own input handling applies. A missing field ends only this helper, through the failed
    // ASSERT, not the test.
    static void type(QWidget *form, const char *name, const QString &text)
    {
        CustomTextField *target = field(form, name);
        ASSERT_NE(target, nullptr) << name;
        target->field()->setFocus();
        target->field()->selectAll();
        QTest::keyClicks(target->field(), text);
        settle();
    }
    // Returns a fresh copy of the recorded list on each call, so the waitUntil predicates see
    // requests that arrive while they poll.
    std::vector<RecordedRequest> sent() const { return korvo::test::requestsTo(backend, kRequest); }
};

} // namespace

TEST_F(ClassicRequest, StartsFromTheVehicleOnShowOrEmpty)
{
    // The empty pass runs first; nothing in the loop clears the vehicle once it has been shown.
    for (const bool withVehicle : {false, true}) {
        SCOPED_TRACE(withVehicle);
        if (withVehicle) {
            Vehicle vehicle;
            vehicle.year = "1965";
            vehicle.make = "FORD";
            app().currentLookup().showVehicle(vehicle);
        }
        // The VIN comes from the stored value in both passes; year and make come only from a shown
        // vehicle.
        app().setVin(QStringLiteral("5F07C123"));
        SubmitClassicVehicleScreen *form = openForm();
        EXPECT_EQ(field(form, "vinField")->text(), QStringLiteral("5F07C123"));
        EXPECT_EQ(field(form, "yearField")->text(), withVehicle ? QStringLiteral("1965") : QString());
        EXPECT_EQ(field(form, "makeField")->text(), withVehicle ? QStringLiteral("FORD") : QString());
        EXPECT_TRUE(field(form, "modelField")->text().isEmpty());
        EXPECT_EQ(field(form, "vinField")->label(), QStringLiteral("VIN"));
        EXPECT_EQ(field(form, "modelField")->label(), QStringLiteral("Model"));
        // Clearing the stack to a single page lets the next pass open its form from the same
        // start.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(ClassicRequest, OnlyTheModelIsRequiredAndSpacesPassAsAnEmptyModel)
{
    // A reply that never comes keeps a sent request in flight, so the loading state can be checked
    // after the second click.
    backend.on("POST", kRequest, hanging());
    SubmitClassicVehicleScreen *form = openForm();
    click(form, "submitButton");
    settle();
    EXPECT_EQ(textOf(form, "errorMessage"), QStringLiteral("Model is required!"));
    // Nothing the screen asked is left on its way: a request for the form would be.
    ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 0; }));
    EXPECT_TRUE(sent().empty());

    // Three spaces pass the required check, so no message shows, yet they go out as an empty
    // model, as the checks below show.
    type(form, "modelField", QStringLiteral("   "));
    click(form, "submitButton");
    settle();
    EXPECT_EQ(textOf(form, "errorMessage"), QStringLiteral("<absent>"));
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 1; }));
    EXPECT_TRUE(form->isLoading());
    EXPECT_TRUE(form->findChild<PrimaryButton *>(QStringLiteral("submitButton"))->isLoading());
    const RecordedRequest request = sent()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(formValue(request, QStringLiteral("model")), QString());
    // Nothing was stored or typed for these here, so both are sent empty.
    EXPECT_EQ(formValue(request, QStringLiteral("vin")), QString());
    EXPECT_EQ(formValue(request, QStringLiteral("year")), QString());
    EXPECT_EQ(formValue(request, QStringLiteral("email")), kEmail);
    EXPECT_EQ(formValue(request, QStringLiteral("vehicle_type")), QStringLiteral("Classic"));
}

TEST_F(ClassicRequest, SendsYearAndMakeAsTypedAndTheVinAsStored)
{
    backend.on("POST", kRequest, hanging());
    SubmitClassicVehicleScreen *form = openForm();
    type(form, "vinField", QStringLiteral("1hgcm82633a00iq52"));
    type(form, "yearField", QStringLiteral(" 1965"));
    type(form, "makeField", QStringLiteral("rolls royce"));
    type(form, "modelField", QStringLiteral("  Silver Cloud "));
    click(form, "submitButton");
    ASSERT_TRUE(waitUntil([&] { return sent().size() == 1; }));
    const RecordedRequest request = sent()[0];
    // The VIN is sent as stored, not as typed: letters are raised to capitals, and here i became 1
    // and q became 9. Year and make keep their spaces and case, while the model loses its outer
    // spaces.
    EXPECT_EQ(formValue(request, QStringLiteral("vin")), QStringLiteral("1HGCM82633A001952"));
    EXPECT_EQ(formValue(request, QStringLiteral("year")), QStringLiteral(" 1965"));
    EXPECT_EQ(formValue(request, QStringLiteral("make")), QStringLiteral("rolls royce"));
    EXPECT_EQ(formValue(request, QStringLiteral("model")), QStringLiteral("Silver Cloud"));
}

// Every answer of status 200 but one whose "status" is "error" confirms the
// request; the others keep the form, with its texts, to be sent again.
TEST_F(ClassicRequest, AnyAnswerButAnErrorShowsTheSuccessScreen)
{
    struct Case
    {
        const char *name;
        Answer reply;
        QString message; // empty: the success screen replaces the form
    };
    const QString wrong = QStringLiteral("Something went wrong.");
    const QString offline = QStringLiteral("No Internet connection");
    // A readable map that fails, with status "error" or with HTTP 500, shows the generic text; a
    // body that is not a JSON map, or a dropped connection, shows the offline text.
    const Case cases[] = {
        {"success", answer(Json{{"status", "success"}, {"msg", "Received"}}), QString()},
        {"status error", answer(Json{{"status", "error"}}), wrong},
        {"no status", answer(Json{{"msg", "Received"}}), QString()},
        {"other status", answer(Json{{"status", "received"}}), QString()},
        {"status not a text", answer(Json{{"status", false}}), QString()},
        {"an empty map", answer(Json::object()), QString()},
        {"HTTP 500", answer(Json{{"status", "success"}}, 500), wrong},
        {"not JSON", answer(200, "<html>busy</html>"), offline},
        {"a list", answer(Json::array({1, 2})), offline},
        {"dropped", dropped(), offline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass sets the reply for the path before a new form is opened, so each form meets
        // one answer.
        backend.on("POST", kRequest, c.reply);
        SubmitClassicVehicleScreen *form = openForm();
        type(form, "yearField", QStringLiteral("1965"));
        type(form, "modelField", QStringLiteral("Coupe"));
        click(form, "submitButton");
        if (c.message.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessScreen *>(current()) != nullptr; }));
            EXPECT_EQ(navigator()->depth(), 3) << "the form is replaced";
        } else {
            // Waiting on the screen's own message and then settling lets the label show it before
            // its text is read.
            ASSERT_TRUE(waitUntil([&] { return !form->errorMessage().isEmpty(); }));
            settle();
            EXPECT_EQ(textOf(form, "errorMessage"), c.message);
            EXPECT_EQ(current(), form);
            EXPECT_FALSE(form->isLoading());
            EXPECT_EQ(field(form, "yearField")->text(), QStringLiteral("1965"));
            EXPECT_EQ(field(form, "modelField")->text(), QStringLiteral("Coupe"));
        }
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}
