#pragma once
// The history tab: the user's purchased history reports as the back end lists
// them (or the stored copy when the list cannot be fetched), searchable, six
// cards a page. Showing it removes the saved decoded VINs that now have a report.

#include "models/report.h"
#include "sardel/ui/view.h"

#include <vector>

namespace korvo {

class AppProvider;
class DBProvider;
class SearchField;

class MyReportsScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MyReportsScreen)

public:
    explicit MyReportsScreen(QWidget *parent = nullptr);
    ~MyReportsScreen() override;

    void setError(bool value);
    void setIsLoading(bool value);
    void search(const QString &text);
    void choosePage(int index);

    bool isEmpty() const { return m_empty; }
    bool isLoading() const { return m_loading; }
    int pageIndex() const { return m_pageIndex; }

    static constexpr int kCellHeight = 260;
    static constexpr int kShowReportsDelayMs = 2000;

protected:
    QWidget *build() override;

private:
    // The load of the reports: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    void opening();
    // Makes `reports` the full list and shows it as the search text filters it.
    void setReports(std::vector<Report> reports);
    QWidget *buildTitleSection();
    QWidget *buildUserReportsList();

    AppProvider *m_app;
    DBProvider *m_db;
    bool m_empty = true;
    SearchField *m_search;
    QString m_needle;
    std::vector<int> m_shown;
    std::vector<Report> m_full;
    bool m_loading = false;
    // The back end's list could not be had while online, and no stored copy
    // stands in: told as such, never as no reports.
    bool m_failed = false;
    int m_pageIndex = 0;
};

} // namespace korvo
