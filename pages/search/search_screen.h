#pragma once
// The screen every lookup opens on top of the frame: the searching animation
// while AppProvider is loading, then the vehicle-found view.

#include "sardel/ui/view.h"

namespace korvo {

class SearchScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit SearchScreen(QWidget *parent = nullptr);

protected:
    QWidget *build() override;
};

} // namespace korvo
