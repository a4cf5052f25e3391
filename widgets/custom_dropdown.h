#pragma once
// A searchable drop-down, 70 high: a filled field with the label and the
// selected text. A tap opens a list under the field (a panel raised inside the
// window) with a search box and the items, at most 350 high; choosing an item
// calls the change handler with it, a press elsewhere or Escape closes it.
//
// Without a filter of its own the search keeps the items that contain the
// search text, letter case not counting.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLineEdit;
class QListWidget;

namespace korvo {

using DropdownFilter = std::function<bool(const QString &item, const QString &query)>;

class CustomDropdown final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomDropdown)

public:
    CustomDropdown(QStringList items, const QString &selected, const QString &label,
                   std::function<void(const QString &)> onChanged, DropdownFilter filter = {},
                   bool capitalize = false, QWidget *parent = nullptr);
    ~CustomDropdown() override;

    static bool containsIgnoringCase(const QString &item, const QString &query);

    // How an item reads in the field and the list.
    QString displayText(const QString &item) const;
    QString selectedText() const { return m_selected; }
    // What the closed field shows: the selected item as it reads, or the hint.
    QString fieldText() const;
    QString label() const { return m_label; }

    // A text that stands in the field while nothing is chosen ("Select Make"):
    // given as the selected text, it reads as written, never capitalised.
    void setHint(const QString &hint);
    // Without the search box the popup lists every item (on by default).
    void setSearchable(bool searchable) { m_searchable = searchable; }

    // Opens the popup as a tap does; the open popup, or null.
    void openPopup();
    QWidget *popup() const { return m_popup; }
    QLineEdit *searchBox() const;
    QListWidget *list() const;
    // The items the open popup lists for its search text, as they read.
    QStringList shownItems() const;

    QSize sizeHint() const override;

    static constexpr int kHeight = 70;
    static constexpr int kPopupMaxHeight = 350;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Under the field, or over it when the window has more room there; never
    // past the window. Called again whenever the field or the window moves.
    void placePopup();
    // Closes the open list; the keys go back to the field when the list had them.
    void closePopup();
    // The field and its ancestors up to the window: any of them moving moves the field.
    void watchAncestors(bool watch);
    void applyFilter(const QString &query);
    void choose(const QString &item);
    int popupHeight() const;

    QStringList m_items;
    QString m_selected;
    QString m_label;
    std::function<void(const QString &)> m_onChanged;
    DropdownFilter m_filter;
    bool m_capitalize;
    bool m_searchable = true;
    QString m_hint;
    QPointer<QWidget> m_popup;
    // The field and its ancestors, watched while the list is open.
    QList<QObject *> m_watched;
    // A press on the field closed the list: its release opens nothing.
    bool m_swallowRelease = false;
};

} // namespace korvo
