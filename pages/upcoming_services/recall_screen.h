#pragma once
// One recall in full: the defect, its consequence and the corrective action.

#include "models/glowmoth_report.h"
#include "sardel/ui/view.h"

namespace sardel {
class ScrollArea;
}

namespace korvo {

class RecallScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecallScreen)

public:
    explicit RecallScreen(Recall recall, QWidget *parent = nullptr);
    const Recall &recall() const { return m_recall; }

    static constexpr int kMaxWidth = 860;

protected:
    QWidget *build() override;

private:
    Recall m_recall;
    sardel::ScrollArea *m_scroll;
};

} // namespace korvo
