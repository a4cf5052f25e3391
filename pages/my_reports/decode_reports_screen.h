#pragma once
// The decoded tab: the VINs the user decoded and saved on this computer, as
// they were when the tab opened, searchable, six cards a page.

#include "models/decode_report.h"
#include "sardel/ui/view.h"

#include <memory>
#include <vector>

namespace korvo {

class SearchField;

class DecodeReportsScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DecodeReportsScreen)

public:
    explicit DecodeReportsScreen(QWidget *parent = nullptr);
    ~DecodeReportsScreen() override;

    void onChanged(const QString &text);
    void search(const QString &text);
    void choosePage(int index);

    int pageIndex() const { return m_pageIndex; }

    static constexpr int kCellHeight = 240;

protected:
    QWidget *build() override;

private:
    QWidget *_buildReportList();
    QWidget *_buildNoReportSection();

    SearchField *m_search;
    std::vector<std::shared_ptr<DecodeReport>> m_shown;
    int m_pageIndex = 0;
    std::vector<std::shared_ptr<DecodeReport>> m_full;
};

} // namespace korvo
