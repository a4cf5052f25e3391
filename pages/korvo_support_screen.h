#pragma once
// The help-desk form. Its fields are still to come; it names itself so the
// frame's help page and the links to it already work.

#include "widgets/page_placeholder.h"

namespace korvo {

class KorvoSupportScreen : public PagePlaceholder
{
    Q_OBJECT
public:
    explicit KorvoSupportScreen(bool showAppBar = true, QWidget *parent = nullptr);
};

} // namespace korvo
