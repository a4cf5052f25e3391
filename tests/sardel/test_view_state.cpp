// Controls that hold what the user is doing keep it while their view rebuilds:
// a field's text, cursor, selection and keyboard focus, a list's scroll position.

#include "sardel/ui/change_notifier.h"
#include "sardel/ui/view.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace sardel;
using korvo::test::waitUntil;

namespace {

// Holds the typed VIN and notifies, as the app's state does.
class VinModel final : public ChangeNotifier
{
public:
    // setVin stores the text and notifies; the view listens to this model, so each typed key is
    // expected to cause one rebuild.
    QString vin;
    void setVin(const QString &value)
    {
        vin = value;
        notifyListeners();
    }
};

class VinView final : public View
{
public:
    explicit VinView(VinModel *model)
        : m_model(model)
    {
        // field and list are made once and kept across builds, which is what lets their text,
        // cursor, focus and scroll survive; other is made anew in each build.
        field = keep(new QLineEdit);
        list = keep(new QScrollArea);
        auto *tall = new QWidget;
        tall->setMinimumHeight(3000);
        list->setWidget(tall);
        list->setWidgetResizable(true);
        // textEdited fires only on user edits, not on setText, so the setText in build does not
        // feed back into the model.
        connect(field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model->setVin(text); });
        // Qt emits editingFinished on Return or when the field loses focus, so any rebuild that
        // took focus from the field would raise this count above 0.
        connect(field, &QLineEdit::editingFinished, this, [this] { ++editingFinished; });
        listen(model);
    }

    QLineEdit *field;
    QScrollArea *list;
    QLineEdit *other = nullptr;
    int builds = 0;
    int editingFinished = 0;
    bool showField = true;

protected:
    QWidget *build() override
    {
        ++builds;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        // Shows the length over 17, e.g. "17/17" once the whole VIN is typed.
        column->addWidget(new QLabel(QStringLiteral("%1/17").arg(m_model->vin.size())));
        if (showField) {
            // Set only when different, because setText moves the cursor to the end and drops the
            // selection.
            if (field->text() != m_model->vin)
                field->setText(m_model->vin);
            column->addWidget(field);
        }
        // Made anew each build: a focus that wandered here must not select its text.
        other = new QLineEdit(QStringLiteral("made each build"));
        column->addWidget(other);
        column->addWidget(list, 1);
        return content;
    }

private:
    VinModel *m_model;
};

class ViewState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<VinView>(&model);
        view->resize(400, 500);
        view->show();
        // The window must be active so that keyClicks with a null widget reach the focus widget.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        view->field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(view->field->hasFocus());
    }
    void expectFieldStillWorking()
    {
        EXPECT_EQ(QApplication::focusWidget(), view->field);
        EXPECT_EQ(view->editingFinished, 0);
        EXPECT_FALSE(view->other->hasSelectedText());
    }

    VinModel model;
    std::unique_ptr<VinView> view;
};

} // namespace

TEST_F(ViewState, TypingGoesOnWhileTheViewRebuildsOnEveryKeystroke)
{
    const QString vin = QStringLiteral("1HGCM82633A004352");
    for (int i = 0; i < vin.size(); ++i) {
        const int before = view->builds;
        // Keys go to whatever has the focus, as a user's typing does.
        QTest::keyClicks(nullptr, vin.mid(i, 1));
        // The next key is sent only after the build count reached before + 1, one build per key.
        ASSERT_TRUE(waitUntil([&] { return view->builds == before + 1; })) << "key " << i;
    }
    EXPECT_EQ(model.vin, vin);
    EXPECT_EQ(view->field->text(), vin);
    // 17: the cursor stays at the end after the last rebuild.
    EXPECT_EQ(view->field->cursorPosition(), vin.size());
    expectFieldStillWorking();
    EXPECT_EQ(view->findChild<QLabel *>()->text(), QStringLiteral("17/17"));
}

TEST_F(ViewState, KeystrokesArrivingDuringARebuildAreNotLost)
{
    // The harshest case: the view rebuilds inside the field's own key handling.
    QObject::connect(&model, &ChangeNotifier::changed, view.get(), [this] { view->rebuild(); });
    QTest::keyClicks(nullptr, QStringLiteral("5YJ3E1EA7KF"));
    // The first build plus one for each of the 11 keys: the extra rebuilds add none, and no key is
    // lost.
    EXPECT_EQ(view->builds, 1 + 11);
    EXPECT_EQ(view->field->text(), QStringLiteral("5YJ3E1EA7KF"));
    expectFieldStillWorking();
}

TEST_F(ViewState, CursorAndSelectionSurviveARebuild)
{
    struct Case
    {
        const char *name;
        int selectionStart, selectionLength; // length 0: a plain cursor at selectionStart
        const char *typed, *expected;
    };
    // On "ABCDEF": the cursor at 3 takes X to "ABCXDEF"; selecting "BCD" from 1 and typing X gives
    // "AXEF"; length -4 from 4 selects "ABCD" with the cursor at 0, so Y gives "YEF".
    const Case cases[] = {
        {"cursor in the middle", 3, 0, "X", "ABCXDEF"},
        {"selection", 1, 3, "X", "AXEF"},
        {"selection to the start", 4, -4, "Y", "YEF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.setVin(QStringLiteral("ABCDEF"));
        QCoreApplication::processEvents();
        if (c.selectionLength == 0)
            view->field->setCursorPosition(c.selectionStart);
        else
            view->field->setSelection(c.selectionStart, c.selectionLength);
        const QString selected = view->field->selectedText();
        const int cursor = view->field->cursorPosition();
        view->rebuild();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->field->selectedText(), selected);
        EXPECT_EQ(view->field->cursorPosition(), cursor);
        expectFieldStillWorking();
        QTest::keyClicks(nullptr, QString::fromLatin1(c.typed));
        EXPECT_EQ(view->field->text(), QString::fromLatin1(c.expected));
        // Lets the rebuild caused by the typed key run before the next case sets the model again.
        QCoreApplication::processEvents();
    }
}

TEST_F(ViewState, AScrolledListKeepsItsPosition)
{
    QScrollBar *bar = view->list->verticalScrollBar();
    // The list's content is 3000 tall in a 500-tall window, so its range goes past 1000.
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(900);
    for (int i = 0; i < 3; ++i) {
        view->rebuild();
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->value(), 900);
    }
}

TEST_F(ViewState, AKeptControlLeftOutOfABuildWaitsAside)
{
    model.setVin(QStringLiteral("kept"));
    view->showField = false;
    QPointer<QLineEdit> field = view->field;
    view->rebuild();
    // Deletes the old content now; the kept field must not go with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(field.isNull()); // not deleted with the old content
    EXPECT_FALSE(view->field->isVisible());
    // A hidden field must not keep the keyboard focus.
    EXPECT_NE(QApplication::focusWidget(), view->field);

    view->showField = true;
    view->rebuild();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view->field->isVisible());
    // Shown again, the same field comes back with the model's text.
    EXPECT_EQ(view->field->text(), QStringLiteral("kept"));
}
