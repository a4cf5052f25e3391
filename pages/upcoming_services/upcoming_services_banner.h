#pragma once
// The upsell under the upcoming-services result: what a full history report
// holds and the button that leads to one for the VIN of the result.

#include "sardel/ui/step.h"

#include <QAbstractButton>
#include <QCoroFwd>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvo {

class UpcomingServicesBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingServicesBanner)

public:
    explicit UpcomingServicesBanner(QWidget *parent = nullptr);

    struct TitleParts
    {
        QString year;
        QString make;
        QString model;
    };
    // The title split at every single blank: its first three words, or three
    // empty texts when it has fewer.
    static TitleParts parseTitle(const QString &title);

    bool isLoading() const { return m_loading; }
    QAbstractButton *upgradeButton() const { return m_button; }
    // The upgrade button: an existing report opens the reports page; otherwise
    // report generation, the checkout or the sign-up, by the user's account.
    sardel::Step<> upgradeToPremium();

    static constexpr int kCardHeight = 320;
    static constexpr int kTopGap = 70;
    // How far the picture reaches beyond the card's edge.
    static constexpr int kPictureOverhang = 20;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The upgrade's wait on the back end: a coroutine, defined in the unit.

    void setLoading(bool loading);
    void buildTexts();
    void placeButton();
    bool arabic() const;
    QRect cardRect() const;

    bool m_loading = false;
    QPointer<QWidget> m_texts;
    QPointer<QAbstractButton> m_button;
};

} // namespace korvo
