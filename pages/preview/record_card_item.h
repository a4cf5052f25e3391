#pragma once
// Built by the vehicle preview; its unit is pages/preview/record_card_item.cpp, and it has
// a header of its own for the tests that look for it.

#include <QString>
#include <QWidget>

namespace korvo {

// One kind of record a full report holds: its picture in a white circle, the
// label and "Available".
class RecordCardItem final : public QWidget
{
    Q_OBJECT
public:
    // The label takes at most 2 lines in English and 4 in the other languages,
    // the further lines at a smaller size inside a box of two full-size lines.
    RecordCardItem(const QString &iconKey, const QString &label, const QString &language, QWidget *parent = nullptr);

    QString iconKey() const { return m_iconKey; }

private:
    QString m_iconKey;
};

} // namespace korvo
