#pragma once
// Page 2 of the frame: the upcoming-services search, then, after a successful
// lookup, its result. A user has DBProvider::kLookupLimit free lookups.

#include "sardel/ui/step.h"
#include "sardel/ui/view.h"

#include <QCoroFwd>
#include <QPointer>
#include <QString>

#include <functional>

class QLineEdit;

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;
class UpcomingFormsContainer;

// The search page: the title texts, the form, the message and "Search".
class UpcomingMileageSearchPage final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingMileageSearchPage)

public:
    // `onResult(true)` asks for the result page.
    explicit UpcomingMileageSearchPage(std::function<void(bool)> onResult, QWidget *parent = nullptr);

    QLineEdit *vinField() const { return m_vin; }
    QLineEdit *mileageField() const { return m_mileage; }
    UpcomingFormsContainer *form() const { return m_form; }
    bool isLoading() const { return m_loading; }
    QString message() const { return m_message; }
    bool vinError() const { return m_vinError; }
    bool mileageError() const { return m_mileageError; }

    // The search button. A press while a lookup runs is ignored.
    sardel::Step<> search();

protected:
    QWidget *build() override;

private:
    // The lookup behind the search button: a coroutine, defined in the unit.

    void showFailure(const QString &message);
    void setLoading(bool loading);
    void setMessage(const QString &message);

    AppProvider *m_app;
    std::function<void(bool)> m_onResult;
    bool m_loading = false;
    QLineEdit *m_vin;
    QLineEdit *m_mileage;
    bool m_vinError = false;
    bool m_mileageError = false;
    QString m_message;
    UpcomingFormsContainer *m_form;
    sardel::ScrollArea *m_scroll;
};

class UpcomingServices final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingServices)

public:
    explicit UpcomingServices(QWidget *parent = nullptr);

    bool isResultShown() const { return m_resultShown; }
    // The search page's result callback.
    void setSearching(bool resultShown);
    UpcomingMileageSearchPage *searchPage() const { return m_searchPage; }

    static constexpr int kMaxWidth = 860;

protected:
    QWidget *build() override;

private:
    bool m_resultShown = false;
    QPointer<UpcomingMileageSearchPage> m_searchPage;
    QWidget *m_resultPage = nullptr;
};

} // namespace korvo
