#pragma once
// Ground of the classic-vehicle tests: the flow fixture (stand-ins, shared
// state, app root, manual clock) with the classic lists scripted on the back
// end and steps that drive the picker's drop-downs and model cards.

#include "tests/search_flow/flow_support.h"

#include "pages/classic/classic_vehicle_screen.h"
#include "widgets/custom_dropdown.h"
#include "widgets/model_card.h"

#include <QListWidget>

namespace korvo::test {

inline Json listAnswer(const char *key, Json list)
{
    Json json = Json::object();
    json["status"] = "success";
    json[key] = std::move(list);
    return json;
}

inline Json seriesAnswer(std::initializer_list<const char *> ids)
{
    Json list = Json::array();
    for (const char *id : ids)
        list.push_back({{"_id", id}, {"name", id}});
    return listAnswer("series", std::move(list));
}

inline Json modelsAnswer(std::initializer_list<std::pair<const char *, const char *>> models)
{
    Json list = Json::array();
    for (const auto &[name, id] : models)
        list.push_back({{"model", name}, {"doors", "2"}, {"passengers", "4"}, {"model_id", id}});
    return listAnswer("list", std::move(list));
}

class ClassicTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(2);
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
    }

    // The picker on top of home, once its opening load has ended.
    ClassicVehicleScreen *openPicker()
    {
        auto *screen = new ClassicVehicleScreen;
        navigator()->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isOpening(); }));
        settle();
        return screen;
    }

    // What shows: a rebuild's earlier content may still wait for its deletion.
    template<class T>
    static QList<T *> shown(QWidget *screen, const char *name)
    {
        QList<T *> found;
        for (T *widget : screen->findChildren<T *>(QString::fromLatin1(name)))
            if (widget->isVisible())
                found.append(widget);
        return found;
    }
    static CustomDropdown *dropdown(QWidget *screen, const char *name)
    {
        const auto found = shown<CustomDropdown>(screen, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Opens the drop-down and clicks the entry that reads `shown`.
    static void pick(QWidget *screen, const char *name, const QString &shown)
    {
        settle(); // lists that have just come in show after the rebuild
        CustomDropdown *box = dropdown(screen, name);
        ASSERT_NE(box, nullptr) << name;
        QTest::mouseClick(box, Qt::LeftButton);
        QListWidget *rows = box->list();
        ASSERT_NE(rows, nullptr);
        const auto found = rows->findItems(shown, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << shown.toStdString();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(found.first()).center());
        settle();
    }

    static QList<ModelCard *> cards(QWidget *screen)
    {
        return shown<ModelCard>(screen, "modelCard");
    }

    std::size_t requestsTo(const QByteArray &target) const
    {
        std::size_t count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.target == target;
        return count;
    }
};

} // namespace korvo::test
