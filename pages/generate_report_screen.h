#pragma once
// Spends one report credit: asks the back end for the full history report of
// the VIN under work and shows the progress while the request runs.

#include "models/vehicle.h"
#include "providers/app_results.h"
#include "sardel/ui/view.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace sardel {
class NetworkImage;
}

namespace korvo {

class AppProvider;
class DBProvider;

class GenerateReportScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit GenerateReportScreen(QWidget *parent = nullptr);
    ~GenerateReportScreen() override;

    // The record labels the progress runs through, as translation keys.
    static const QStringList &recordLabelKeys();
    static constexpr int kLabelRunMs = 15000;
    // Retry is offered after this many failures in a row; then only Cancel.
    static constexpr int kRetries = 3;

    bool isGenerating() const { return m_isGenerating; }
    int errorTimes() const { return m_errorTimes; }
    // The Retry action of a failed attempt's dialog: the next attempt, unless
    // one is running.
    void retry();

protected:
    QWidget *build() override;

private:
    // The report's generation: a coroutine, defined in the unit.
    struct Steps;
    friend struct Steps;

    // What one attempt works on, taken when it starts: the user may leave and
    // start another lookup before the answer comes.
    struct Subject
    {
        QString vin;
        std::optional<Vehicle> vehicle;
        QString vehicleName;
        QString blurredImageUrl;
        QString fullImageUrl;
        int imageCount = 0;
        QString profileEmail;
        // Where the signed-in user's saved list is kept.
        QString listKey;
        int creditsAtStart = 0;
    };
    // Shared by the screen and its attempts, which may outlive it.
    struct Background
    {
        // Credits the home button took off the count on show.
        int creditsTaken = 0;
        int attemptsRunning = 0;
    };
    static Subject subjectOf(const AppProvider &app);

    void opening();
    void scheduleLabels();
    QWidget *_buildAnimationSection(AppProvider &app);
    QWidget *buildLoadingSection();
    QWidget *buildLogoSection(AppProvider &app);

    // Shows the first of `actions` in the result dialog.
    void showAlertDialog(std::vector<QWidget *> actions, const QString &message, const QString &title);
    // Keeps the decoded VIN of a failed attempt in the user's saved list.
    static void addDecodeReport(const Subject &subject, DBProvider &db);
    void handleBackBtn();
    void setIsGenerating(bool value);
    void setErrorTimes(int value);

    AppProvider &m_app;
    DBProvider &m_db;
    bool m_isGenerating = true;
    int m_errorTimes = 0;
    int m_currentLabel = 0;
    QStringList m_recordLabels;
    std::shared_ptr<Background> m_background;
    sardel::NetworkImage *m_logo;
    QWidget *m_spinner;
};

} // namespace korvo
