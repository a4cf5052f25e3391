#pragma once
// A screen or control whose content is built from its state: build() makes the
// content, and a change of a model it listens to (or of the locale) rebuilds it
// on the next turn of the loop, once per burst of changes.

#include "sardel/ui/change_notifier.h"

#include <QPointer>
#include <QWidget>

namespace sardel {

class View : public QWidget
{
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);

    // Rebuilds now (the first build happens when the view is first shown or laid out).
    void rebuild();
    // Asks for a rebuild on the next turn of the loop.
    void markNeedsBuild();
    // Rebuild whenever `model` notifies, for as long as this view lives.
    void listen(ChangeNotifier *model);
    bool built() const { return m_content != nullptr; }

protected:
    // Returns the new content; the old one is deleted.
    virtual QWidget *build() = 0;
    void ensureBuilt();
    bool event(QEvent *event) override;

private:
    QWidget *m_content = nullptr;
    bool m_pending = false;
};

} // namespace sardel
