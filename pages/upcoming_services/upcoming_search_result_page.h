#pragma once
// The upcoming-services result: the vehicle's title, VIN and mileage, the
// folding sections (services, recalls, warranty, upcoming issues) and the
// upsell banner.

#include "sardel/ui/view.h"

#include <QString>

#include <map>

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;
class UpcomingServicesBanner;

class ServicesMainSection final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServicesMainSection)

public:
    explicit ServicesMainSection(AppProvider &app, QWidget *parent = nullptr);

    UpcomingServicesBanner *banner() const { return m_banner; }
    bool isOpen(const QString &section) const;
    void setOpen(const QString &section, bool open);

    // Heights of the grids: a row of cards each, with the gaps between rows.
    static int recallsHeight(int count);
    static int warrantyHeight(int count);
    static int issuesHeight(int count);
    static constexpr int kColumns = 3;

protected:
    QWidget *build() override;

private:
    QWidget *section(const QString &id, const QString &title, const QString &header, QWidget *body);

    AppProvider &m_app;
    UpcomingServicesBanner *m_banner;
    // Whether each section is open, for as long as the result shows.
    std::map<QString, bool> m_open;
};

class UpcomingSearchResultPage final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpcomingSearchResultPage)

public:
    explicit UpcomingSearchResultPage(QWidget *parent = nullptr);
    ServicesMainSection *mainSection() const { return m_section; }

protected:
    QWidget *build() override;

private:
    AppProvider &m_app;
    sardel::ScrollArea *m_scroll;
    ServicesMainSection *m_section;
};

} // namespace korvo
