#pragma once
// A screen or control whose content is built from its state: build() makes the
// content, and a change of a model it listens to (or of the locale) rebuilds it
// on the next turn of the loop, once per burst of changes.
//
// A rebuild replaces the whole content, so controls that hold what the user is
// doing (a field with its text, cursor, selection and focus; a scrolled list)
// are members made once, marked with keep(), and placed by every build() into
// the new content. The rebuild keeps the keyboard focus on such a control: the
// user can type on while the view rebuilds on every keystroke.

#include "sardel/ui/change_notifier.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace sardel {

class View : public QWidget
{
    Q_OBJECT
public:
    explicit View(QWidget *parent = nullptr);
    ~View() override;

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

    // Makes `control` a member that lives across builds: the view owns it, and a
    // build that leaves it out puts it aside (hidden) instead of deleting it
    // with the old content. Returns `control`.
    template<class T>
    T *keep(T *control)
    {
        keepWidget(control);
        return control;
    }

private:
    void keepWidget(QWidget *control);

    QWidget *m_content = nullptr;
    // Holds the kept controls that no content shows; never shown itself.
    QWidget *m_aside;
    std::vector<QPointer<QWidget>> m_kept;
    bool m_pending = false;
};

} // namespace sardel
