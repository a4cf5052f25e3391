#pragma once
// The store purchase. This desktop has no app store; the screen's own content
// is still to come, and it names itself meanwhile.

#include "widgets/page_placeholder.h"

namespace korvo {

class InAppPurchaseScreen : public PagePlaceholder
{
    Q_OBJECT
public:
    // The screen reads neither flag; openers pass them all the same.
    explicit InAppPurchaseScreen(bool first = false, bool second = false, QWidget *parent = nullptr);

    bool secondFlag() const { return m_second; }

private:
    bool m_first;
    bool m_second;
};

} // namespace korvo
