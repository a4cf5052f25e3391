#pragma once
// The classic-vehicle picker: the user confirms the VIN and picks model year,
// make, series and model from the back end's lists; "generate_report" makes
// the choice the classic vehicle under work and opens report generation.

#include "sardel/ui/view.h"

#include <QString>
#include <QStringList>

#include <vector>

class QVBoxLayout;

namespace sardel {
class NetworkImage;
}

namespace korvo {

class AppProvider;
class CustomTextField;

class ClassicVehicleScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit ClassicVehicleScreen(QWidget *parent = nullptr);

    // One model offered for the chosen series.
    struct ModelEntry
    {
        QString model;
        QString doors;
        QString passengers;
        QString modelId;
    };

    bool isOpening() const { return m_opening; }
    bool modelsLoading() const { return m_modelsLoading; }
    QString year() const { return m_year; }
    QString make() const { return m_make; }
    QString series() const { return m_series; }
    QString model() const { return m_model; }
    QString modelId() const { return m_modelId; }
    QString logoUrl() const { return m_logoUrl; }
    const QStringList &years() const { return m_years; }
    const QStringList &makes() const { return m_makes; }
    const QStringList &seriesList() const { return m_seriesList; }
    const std::vector<ModelEntry> &models() const { return m_models; }

    // The choices, as the drop-downs and model cards make them.
    void chooseYear(const QString &year);
    void chooseMake(const QString &make);
    void chooseSeries(const QString &series);
    void chooseModel(const ModelEntry &entry);

    // "Rolls royce" and "ROLLS ROYCE" become "Rolls Royce".
    static QString titleCaseWords(const QString &text);
    // The make's picture on the back end.
    static QString makeLogoUrl(const QString &make);

protected:
    QWidget *build() override;

private:
    // The loads of the vehicle under work and of the lists: coroutines,
    // defined in the unit.
    struct Steps;
    friend struct Steps;

    QWidget *_buildLoadingScreen();
    QWidget *buildPicker();
    // The picker's parts, top to bottom: the headline, the three lists, the
    // vehicle chosen so far, its models with Generate, and the request link.
    void _addIntro(QVBoxLayout *column);
    void _addDropdowns(QVBoxLayout *column);
    void _addChoice(QVBoxLayout *column);
    void _addModels(QVBoxLayout *column);
    void _addTroubleLink(QVBoxLayout *column);
    void onGenerateReport();
    void openRequestForm();

    AppProvider &m_app;
    QStringList m_years;
    bool m_modelsLoading = false;
    bool m_opening = false;
    QString m_year;
    QString m_make;
    QString m_model;
    QString m_series;
    QString m_modelId;
    QString m_logoUrl;
    std::vector<ModelEntry> m_models;
    QStringList m_makes;
    QStringList m_seriesList;

    // Each load counts its list's requests; an answer to an earlier request
    // than the list's latest one is dropped, so a list always belongs to the
    // choices that show.
    unsigned m_yearsLoads = 0;
    unsigned m_makesLoads = 0;
    unsigned m_seriesLoads = 0;
    unsigned m_modelsLoads = 0;

    CustomTextField *m_vinField;
    sardel::NetworkImage *m_logo;
    QWidget *m_spinner;
    QWidget *m_scroll;
};

} // namespace korvo
