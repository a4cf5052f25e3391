// Every list the app reads from a service (orders, history reports, plans, VIN
// suggestions), answered with one unreadable entry, with nothing but
// unreadable entries and without the list: the readable entries show, or the
// page says the list could not be loaded. A failure never shows as the empty
// state that tells the user there is nothing.

#include "tests/search_flow/flow_support.h"

#include "pages/error_vin/error_vin_screen.h"
#include "pages/my_reports/my_reports_screen.h"
#include "pages/my_reports/reports_main_screen.h"
#include "pages/order_history/order_history_screen.h"
#include "pages/select_package_screen.h"

#include <QRegularExpression>

#include <functional>

using namespace korvo;
using namespace korvo::test;

namespace {

// Checks each list page against three malformed answers from its service: one unreadable entry
// among three readable ones, only unreadable entries, and a success answer without the list.
// kReaders describes the four readers as data: the request to route, how to build good and bad
// entries, how to wrap a list, and the object names of the entry, not-loaded and empty widgets.
// For each reader and case the test builds a body with listOf, routes it to the backend or the
// middleware, opens the page through ListReaders::open and compares the returned Shown. The failed
// VIN feeds both the suggestions target and the error screen.
const QString kFailed = QStringLiteral("1HGCM82633A00435X");

// What a list page shows once its load has ended.
struct Shown
{
    // Counts widgets whose object name is the reader's entry name, alone or followed by digits.
    int entries = 0;
    bool notLoaded = false; // "could not be loaded"
    bool emptyState = false; // "there is nothing"
};

// One list reader: where its list comes from, a readable and an unreadable
// entry, the answer around a list (or without one), and its page.
struct Reader
{
    const char *name;
    // True routes the answer through the middleware object instead of the backend.
    bool fromMiddleware;
    QByteArray method;
    QByteArray target;
    std::function<Json(int)> goodEntry;
    Json badEntry;
    std::function<Json(Json)> answerWith; // the answer holding `list`
    Json answerWithout;                    // an answer of the right kind without the list
    // Suggestions come as a JSON array; the other lists are objects keyed by entry, as listOf
    // builds them.
    bool listIsArray;
    const char *entryName;    // the object name of one shown entry
    const char *notLoadedName;
    // Null when the page has no empty-state widget, as for plans; emptyState is then false without
    // a lookup.
    const char *emptyName;
};

// Every field is a string, counts included; the unreadable order differs only by nos being the
// number 3 instead of the string "3".
Json orderEntry(int i)
{
    return Json{{"vin", "1G4GD5ER0CF00000" + std::to_string(i)}, {"order_status", "completed"}, {"cdt", "2025-01-02 10:00:00"},
                {"name", "Single report"}, {"price", "$19.99"}, {"nos", "3"}, {"used", "1"}};
}

// The unreadable plan differs only by name being the number 3.
Json planEntry(int i)
{
    return Json{{"price", "9.99"}, {"name", "Plan " + std::to_string(i)}, {"nos", "5"}, {"currency_sign", "$"},
                {"code", "p" + std::to_string(i)}};
}

// The unreadable suggestion differs only by suggestedVin being the number 3.
Json suggestionEntry(int i)
{
    return Json{{"suggestedVin", "1HGCM82633A00435" + std::to_string(i)}, {"description", "corrected"}, {"modelYear", "2003"},
                {"makeName", "Honda"}, {"seriesName", "Accord"}, {"numOfHistoryRecords", "3"}};
}

// Each bad entry is a good one with a single string field replaced by the number 3. Every
// answerWithout is a success status with no list key at all.
const Reader kReaders[] = {
    {"orders", false, "GET", "//api/total-orders", orderEntry,
     [] { Json bad = orderEntry(9); bad["nos"] = 3; return bad; }(),
     [](Json list) { return Json{{"status", "success"}, {"orders", std::move(list)}}; },
     Json{{"status", "success"}}, false, "orderRow", "ordersNotLoaded", "noOrders"},
    {"history reports", false, "GET", "//api/report-lists",
     [](int i) { return reportJson("1G4GD5ER0CF00000" + std::to_string(i)); },
     [] { Json bad = reportJson("1G4GD5ER0CF000009"); bad["vin"] = 3; return bad; }(),
     [](Json list) { return Json{{"report", std::move(list)}}; },
     Json{{"status", "success"}}, false, "reportCard", "reportsNotLoaded", "WhoopsColumn"},
    {"plans", false, "GET", "//landing/app-cart-plans", planEntry,
     [] { Json bad = planEntry(9); bad["name"] = 3; return bad; }(),
     [](Json list) { return Json{{"plans", std::move(list)}}; },
     Json{{"status", "success"}}, false, "PlanItem", "plansNotLoaded", nullptr},
    {"suggestions", true, "GET", "/api/sagecore/report/" + kFailed.toUtf8(), suggestionEntry,
     [] { Json bad = suggestionEntry(9); bad["suggestedVin"] = 3; return bad; }(),
     [](Json list) { return Json{{"suggestions", std::move(list)}}; },
     Json{{"status", "success"}}, true, "suggestionItem", "suggestionsNotLoaded", "noSuggestions"},
};

// Arrays keep entry order; objects key entries "e0", "e1" and so on, so with three good entries
// and one bad inserted at index 1 the bad one is e1.
Json listOf(const Reader &reader, std::vector<Json> entries)
{
    Json list = reader.listIsArray ? Json::array() : Json::object();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (reader.listIsArray)
            list.push_back(std::move(entries[i]));
        else
            list["e" + std::to_string(i)] = std::move(entries[i]);
    }
    return list;
}

class ListReaders : public FlowTest
{
protected:
    // Three credits; log posts get a success answer, and middleware requests with no route of
    // their own hang.
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(3);
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
        middleware.setFallback(hanging());
    }

    // Opens the reader's page and waits for its load to end.
    Shown open(const Reader &reader)
    {
        StandIn &service = reader.fromMiddleware ? middleware : backend;
        // The load counts as ended only once the page has asked its target, so a page that has not
        // started loading is not read too early.
        const auto asked = [&] { return !requestsTo(service, reader.target).empty(); };
        QWidget *screen = nullptr;
        std::function<bool()> loaded;
        const QString name = QString::fromLatin1(reader.name);
        // The reader's name picks how its page is opened; a name matching none of the first three
        // falls to the suggestions branch.
        if (name == QLatin1String("orders")) {
            auto *page = new OrderHistoryScreen;
            navigator()->push(page);
            loaded = [page] { return !page->isLoading(); };
            screen = page;
        } else if (name == QLatin1String("history reports")) {
            // The reports page needs showReports set; its tab is read once after settle(), and if
            // it is no MyReportsScreen the wait below fails.
            app().setShowReports(true);
            auto *page = new ReportsMainScreen;
            navigator()->push(page);
            settle();
            auto *tab = qobject_cast<MyReportsScreen *>(page->tabScreen());
            loaded = [tab] { return tab && !tab->isLoading(); };
            screen = page;
        } else if (name == QLatin1String("plans")) {
            // Cleared so plans from an earlier round cannot fill the page.
            app().plans.clear();
            auto *page = new SelectPackageScreen;
            navigator()->push(page);
            loaded = [page] { return !page->isLoading(); };
            screen = page;
        } else {
            // The VIN marked incorrect is kFailed, the one the suggestions target names.
            app().setVin(kFailed);
            app().setIncorrectVin(true);
            auto *page = new ErrorVinScreen;
            navigator()->push(page);
            loaded = [page] { return !page->isLoadingSuggestions(); };
            screen = page;
        }
        // EXPECT rather than ASSERT: a load that never ends still has what the page shows read and
        // compared.
        EXPECT_TRUE(waitUntil([&] { return asked() && loaded(); }));
        settle();
        Shown shown;
        // An entry's name, numbered on some pages ("orderRow0").
        const QRegularExpression entry(QStringLiteral("^%1\\d*$").arg(QString::fromLatin1(reader.entryName)));
        shown.entries = int(screen->findChildren<QWidget *>(entry).size());
        shown.notLoaded = screen->findChild<QWidget *>(QString::fromLatin1(reader.notLoadedName)) != nullptr;
        // Skips the lookup for readers without an empty-state name.
        shown.emptyState = reader.emptyName && screen->findChild<QWidget *>(QString::fromLatin1(reader.emptyName)) != nullptr;
        return shown;
    }
};

} // namespace

TEST_F(ListReaders, AnUnreadableEntryIsLeftOutAndAFailedListIsToldAsSuch)
{
    struct
    {
        const char *name;
        int good;
        int bad;
        bool withList;
        int shownEntries;
    } const cases[] = {
        {"one unreadable entry", 3, 1, true, 3},
        {"all unreadable", 0, 2, true, 0},
        {"the list missing", 0, 0, false, 0},
    };
    for (const Reader &reader : kReaders) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(reader.name) + ": " + c.name);
            std::vector<Json> entries;
            for (int i = 0; i < c.good; ++i)
                entries.push_back(reader.goodEntry(i));
            // Each unreadable entry is inserted at index 1 when entries exist, so it sits among
            // readable ones; with no readable entries it goes to the front.
            for (int i = 0; i < c.bad; ++i)
                entries.insert(entries.begin() + (entries.empty() ? 0 : 1), reader.badEntry);
            const Json body = c.withList ? reader.answerWith(listOf(reader, std::move(entries))) : reader.answerWithout;
            StandIn &service = reader.fromMiddleware ? middleware : backend;
            // Clearing drops the previous case's route for the same target before the new one is
            // set.
            service.clear();
            service.on(reader.method, reader.target, answer(body));

            const Shown shown = open(reader);
            EXPECT_EQ(shown.entries, c.shownEntries);
            // The not-loaded message shows exactly when no entry does, and the empty state never
            // shows, so an answer yielding nothing is told as a failure.
            EXPECT_EQ(shown.notLoaded, c.shownEntries == 0);
            EXPECT_FALSE(shown.emptyState);
            // A one-route stack closes the page before the next case opens it again.
            navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
            settle();
        }
    }
}
