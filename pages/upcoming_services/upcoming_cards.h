#pragma once
// The cards of the upcoming-services result: an upcoming issue with its repair
// costs and difficulty, a warranty item, and a recall that opens its screen.

#include "models/glowmoth_report.h"

#include <QString>
#include <QWidget>

namespace korvo {

class IssueItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IssueItem)

public:
    IssueItem(const QString &issueName, const QString &labourCost, const QString &totalCost, const QString &partsCost,
              const QString &difficulty, const QString &percent, QWidget *parent = nullptr);
    // The card of `issue`; an issue whose percent holds no number shows no difficulty picture.
    static IssueItem *of(const Issue &issue);

    QString difficulty() const { return m_difficulty; }
    static constexpr int kHeight = 410;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_difficulty;
};

class WarrantyCardItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WarrantyCardItem)

public:
    // `colour` "green" shows an active item, "red" an expired one, any other word
    // (an empty one included) an active item in blue.
    WarrantyCardItem(const QString &warranty, const QString &colour, QWidget *parent = nullptr);

    // The text before the first lower-case "warranty", trimmed; the whole text
    // when it has none.
    static QString getTitle(const QString &warranty);
    // The text from the first "warranty" on without any "warranty", trimmed;
    // empty when it has none.
    static QString getYears(const QString &warranty);

    static constexpr int kHeight = 120;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class RecallCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecallCard)

public:
    explicit RecallCard(Recall recall, QWidget *parent = nullptr);
    const Recall &recall() const { return m_recall; }
    // "View recall details".
    void openDetails();

    static constexpr int kHeight = 110;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Recall m_recall;
};

} // namespace korvo
