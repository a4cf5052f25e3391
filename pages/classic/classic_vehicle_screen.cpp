/*
 * Runs the classic vehicle picker: year, make and series dropdowns filled from back-end lists,
 * model cards for the chosen series, and a button that passes the choice on to report generation.
 * The constructor defers the first load to the event loop. There getDecode loads the series for
 * the classic vehicle under work, takes year and make from the vehicle on show, then starts the
 * years and makes loads. Every list load is a coroutine bound to the screen and to a counter for
 * that list; choosing a value bumps the counters of the lists below it, so answers for the old
 * choice are dropped. Each state change calls markNeedsBuild, and build lays the screen out again
 * from the fields, reusing the widgets the constructor made and passed to keep.
 */
#include "pages/classic/classic_vehicle_screen.h"

#include "config/config.h"
#include "models/classic_vehicle.h"
#include "models/record_error.h"
#include "models/vehicle.h"
#include "pages/classic/submit_classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/arc_spinner.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/text_styles.h"
#include "widgets/custom_dropdown.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/model_card.h"
#include "widgets/primary_button.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>

#include <cmath>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// Colour of the one-pixel line drawn above the generate report button.
const QColor kLightLine(0xFFE0E0E0);

// Four squares at the corners that grow and shrink in turn.
class SquaresSpinner final : public QWidget
{
public:
    // Each value the repeating animation gives is stored as the phase and triggers a repaint, so
    // the squares move once per cycleMs.
    SquaresSpinner(int size, int cycleMs, const QColor &colour)
        : m_colour(colour)
    {
        setObjectName(QStringLiteral("squaresSpinner"));
        setFixedSize(size, size);
        sardel::Animation::repeating(this, 0, 1, cycleMs, false, [this](double value) {
            m_phase = value;
            update();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        const qreal half = width() / 2.0;
        // Clockwise from the top left, each a quarter cycle after the one before.
        const QPointF corners[] = {{0, 0}, {half, 0}, {half, half}, {0, half}};
        for (int i = 0; i < 4; ++i) {
            // |sin| repeats once per phase unit, so each square's scale runs between 0.35 and 0.9
            // of a quadrant. At phase 0.5, square 0 gets sin(π/2) = 1, giving 0.9, while square 2
            // gets sin(0) = 0, giving 0.35.
            const qreal scale = 0.35 + 0.55 * std::abs(std::sin(M_PI * (m_phase - i * 0.25)));
            const qreal side = half * scale;
            // Each square is centred in its own quadrant. Its side is at most 0.9 of the quadrant,
            // so a margin of at least 0.05 of half stays on each side and neighbours never touch.
            const QPointF centre = corners[i] + QPointF(half / 2, half / 2);
            painter.drawRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
        }
    }

private:
    QColor m_colour;
    double m_phase = 0;
};


// Whatever exception a load throws, this one toast is what the user sees.
void showNoAnswer()
{
    Toaster::showToast(sardel::tr("No Internet connection"), QStringLiteral("error"));
}

} // namespace

// The loads, each bound to the screen: one the user has left ends unseen.
struct ClassicVehicleScreen::Steps
{
    static sardel::Step<> getDecode(ClassicVehicleScreen *screen);
    // Loads one of the picker's lists into `into`; an answer that a newer load
    // of the same list overtook is dropped.
    static sardel::Step<> loadList(ClassicVehicleScreen *screen, unsigned ClassicVehicleScreen::*loads,
                                   QStringList ClassicVehicleScreen::*into,
                                   std::function<QCoro::Task<QStringList>()> request);
    static sardel::Step<> getYears(ClassicVehicleScreen *screen);
    static sardel::Step<> getMakes(ClassicVehicleScreen *screen);
    static sardel::Step<> getSeries(ClassicVehicleScreen *screen);
    static sardel::Step<> getModels(ClassicVehicleScreen *screen);
    // A binding to the load it begins of the kind `loads` counts: a later
    // load of that kind ends it. Bind to the screen first.
    static sardel::Binding newestLoad(ClassicVehicleScreen *screen, unsigned ClassicVehicleScreen::*loads);
};

// The VIN field, logo, spinner and scroll area are made once here and passed to keep; build places
// the same objects again on each rebuild.
ClassicVehicleScreen::ClassicVehicleScreen(QWidget *parent)
    : sardel::View(parent)
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
{
    setObjectName(QStringLiteral("ClassicVehicleScreen"));
    // The field starts from the provider's VIN and writes every edit back. onGenerateReport reads
    // the VIN from m_app.vin, not from the field.
    m_vinField = keep(new CustomTextField(sardel::tr("VIN"), nullptr, m_app.vin,
                                          [this](const QString &text) { m_app.setVin(text); }));
    m_vinField->setObjectName(QStringLiteral("vinField"));
    m_logo = keep(new sardel::NetworkImage);
    m_logo->setObjectName(QStringLiteral("makeLogo"));
    m_logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    m_logo->setFallback(QStringLiteral("images/mainLogo.png"));
    m_logo->setFit(sardel::NetworkImage::Fit::Contain);
    m_logo->setFixedSize(96, 64);
    // 100 px square with a 1200 ms cycle, shown only while the screen is opening.
    m_spinner = keep(new SquaresSpinner(100, 1200, brandBlue()));
    m_scroll = keep(new sardel::ScrollArea);

    startLog(m_app, QStringLiteral("Navigated to Classic Vehicle YMSM selection screen"));
    // The loads bind to the screen's stack entry: they start once the opener
    // has put the screen on its stack (a screen gone before then starts
    // nothing), and until then the screen shows that it is opening.
    m_opening = true;
    QTimer::singleShot(0, this, [this] { Steps::getDecode(this); });
}

// Splitting on single spaces keeps runs of spaces as empty words, which are skipped and then
// restored by join. For example, "LAND  ROVER" becomes "Land  Rover".
QString ClassicVehicleScreen::titleCaseWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString ClassicVehicleScreen::makeLogoUrl(const QString &make)
{
    // The make comes from the makes list the back end sent: its logo address
    // is built as the record's, the make one encoded path segment.
    ClassicVehicle vehicle;
    vehicle.make = make.toStdString();
    return QString::fromStdString(vehicle.logoUrl());
}

// The counter is raised and its new value captured, so the binding holds only while no later load
// and no choice handler has raised it again. For example, with the counter at 3 this load takes 4;
// if chooseYear then raises it to 5, load 4 ends unseen.
sardel::Binding ClassicVehicleScreen::Steps::newestLoad(ClassicVehicleScreen *screen, unsigned ClassicVehicleScreen::*loads)
{
    const unsigned load = ++(screen->*loads);
    // Asked only while the screen-bound binding before it holds: the screen is there.
    return sardel::bindWhile([screen, loads, load] { return screen->*loads == load; });
}

// Unlike loadList, this step does not end when overtaken. It compares its series load number by
// hand, so it always ends the opening state and starts the years and makes loads.
sardel::Step<> ClassicVehicleScreen::Steps::getDecode(ClassicVehicleScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = screen->m_app;
    screen->m_opening = true;
    screen->markNeedsBuild();
    // The series request uses the year and make of the classic vehicle under work. The fields
    // shown in the dropdowns are taken afterwards from the vehicle on show.
    const std::optional<ClassicVehicle> classic = app.classicVehicle;
    const QString year = classic ? QString::fromStdString(classic->year) : QString();
    const QString make = classic ? QString::fromStdString(classic->make) : QString();
    const unsigned load = ++screen->m_seriesLoads;
    QStringList series;
    bool answered = true;
    try {
        series = co_await app.getClassicSeries(year, make);
    } catch (const std::exception &) {
        // On failure the series stays empty, but the steps below still run, and the toast comes
        // only after the rebuild.
        answered = false;
    }
    screen->m_opening = false;
    const std::optional<Vehicle> &showing = app.showingVehicle;
    screen->m_year = showing ? record::qText(showing->year).value_or(QString()) : QString();
    screen->m_make = showing ? record::qText(showing->make).value_or(QString()) : QString();
    // A choice or a newer series load made during the wait raises m_seriesLoads, so this older
    // answer is not written over the newer list.
    if (load == screen->m_seriesLoads)
        screen->m_seriesList = series;
    const std::optional<ClassicVehicle> &underWork = app.classicVehicle;
    screen->m_logoUrl = underWork ? QString::fromStdString(underWork->logoUrl()) : QString();
    screen->markNeedsBuild();
    if (!answered)
        showNoAnswer();
    // Both loads start only after m_year is set, because getMakes copies m_year when it is called.
    getYears(screen);
    getMakes(screen);
}

// The request is passed as a factory, so it is sent only after both bindings hold. A failed load
// leaves the list with its earlier contents.
sardel::Step<> ClassicVehicleScreen::Steps::loadList(ClassicVehicleScreen *screen, unsigned ClassicVehicleScreen::*loads,
                                                    QStringList ClassicVehicleScreen::*into,
                                                    std::function<QCoro::Task<QStringList>()> request)
{
    co_await sardel::bindToScreen(screen);
    // Only the newest load of a list is shown.
    co_await newestLoad(screen, loads);
    screen->markNeedsBuild();
    QStringList list;
    try {
        list = co_await request();
    } catch (const std::exception &) {
        showNoAnswer();
        co_return;
    }
    // Writes through the member pointer, so the same step fills whichever list the caller named.
    screen->*into = list;
    screen->markNeedsBuild();
}

sardel::Step<> ClassicVehicleScreen::Steps::getYears(ClassicVehicleScreen *screen)
{
    AppProvider &app = screen->m_app;
    return loadList(screen, &ClassicVehicleScreen::m_yearsLoads, &ClassicVehicleScreen::m_years,
                    [&app] { return app.getClassicYears(); });
}

// The year is copied now: the request asks for the year chosen when the load began, even if m_year
// changes later.
sardel::Step<> ClassicVehicleScreen::Steps::getMakes(ClassicVehicleScreen *screen)
{
    AppProvider &app = screen->m_app;
    const QString year = screen->m_year;
    return loadList(screen, &ClassicVehicleScreen::m_makesLoads, &ClassicVehicleScreen::m_makes,
                    [&app, year] { return app.getClassicMakes(year); });
}

sardel::Step<> ClassicVehicleScreen::Steps::getSeries(ClassicVehicleScreen *screen)
{
    AppProvider &app = screen->m_app;
    const QString year = screen->m_year;
    const QString make = screen->m_make;
    return loadList(screen, &ClassicVehicleScreen::m_seriesLoads, &ClassicVehicleScreen::m_seriesList,
                    [&app, year, make] { return app.getClassicSeries(year, make); });
}

// Models are loaded here rather than through loadList because the answer is JSON to be parsed into
// cards and the load sets m_modelsLoading.
sardel::Step<> ClassicVehicleScreen::Steps::getModels(ClassicVehicleScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = screen->m_app;
    // A later choice loads the models anew: this load then ends unseen.
    co_await newestLoad(screen, &ClassicVehicleScreen::m_modelsLoads);
    screen->m_modelsLoading = true;
    screen->markNeedsBuild();
    std::vector<ModelEntry> models;
    bool answered = true;
    try {
        // The year, make and series are read only after both bindings hold, so they are the values
        // of the newest choice.
        const Json list = co_await app.getClassicModels(screen->m_year, screen->m_make, screen->m_series);
        // A non-array answer, or an entry that is not an object, adds no card and raises no error.
        if (list.is_array())
            for (const Json &entry : list)
                if (entry.is_object()) {
                    // Texts as they are, numbers in their written form, any other kind empty.
                    const auto shown = [&entry](const char *key) {
                        const Json *value = record::find(entry, key);
                        const bool shows = value && (value->is_string() || value->is_number());
                        return shows ? record::qText(record::shownText(*value)) : QString();
                    };
                    // An entry such as {"model": "Coupe", "doors": 2} gives doors "2" from the
                    // number, while passengers and model_id come out empty because they are
                    // missing.
                    models.push_back({shown("model"), shown("doors"), shown("passengers"), shown("model_id")});
                }
    } catch (const std::exception &) {
        answered = false;
    }
    // This line is reached only if the binding still holds. If a choice overtakes the load, the
    // handler itself resets m_modelsLoading to false.
    screen->m_modelsLoading = false;
    screen->m_models = std::move(models);
    screen->markNeedsBuild();
    if (!answered)
        showNoAnswer();
}

// A changed year, make or series also drops the chosen model and the lists
// that belonged to the earlier choice (answers still on their way for it are
// dropped too): a report is never asked for a model the user no longer sees.
void ClassicVehicleScreen::chooseYear(const QString &year)
{
    m_year = year;
    m_make.clear();
    m_series.clear();
    m_model.clear();
    m_modelId.clear();
    m_seriesList.clear();
    // Ends a series answer still in flight, including the one getDecode awaits, so it cannot
    // refill the list just cleared.
    ++m_seriesLoads;
    m_models.clear();
    // Ends a models load in flight. That load will never clear m_modelsLoading, so the flag is
    // reset here.
    ++m_modelsLoads;
    m_modelsLoading = false;
    markNeedsBuild();
    Steps::getMakes(this);
}

void ClassicVehicleScreen::chooseMake(const QString &make)
{
    // The make is shown and sent for the report in title case, for example "FORD MOTOR" as "Ford
    // Motor". The logo address is built from the make as received.
    m_make = titleCaseWords(make);
    m_logoUrl = makeLogoUrl(make);
    // The series counter is not raised here: getSeries raises it through newestLoad. The old
    // series list stays shown until the new answer arrives.
    m_series.clear();
    m_model.clear();
    m_modelId.clear();
    m_models.clear();
    ++m_modelsLoads;
    m_modelsLoading = false;
    markNeedsBuild();
    Steps::getSeries(this);
}

// The models counter is not raised here: getModels raises it through newestLoad, and that ends any
// earlier models load.
void ClassicVehicleScreen::chooseSeries(const QString &series)
{
    m_series = series;
    m_model.clear();
    m_modelId.clear();
    m_models.clear();
    markNeedsBuild();
    Steps::getModels(this);
}

// Only the id and name are stored. At build, a card shows as selected when its model id equals
// m_modelId.
void ClassicVehicleScreen::chooseModel(const ModelEntry &entry)
{
    m_modelId = entry.modelId;
    m_model = entry.model;
    markNeedsBuild();
}

QWidget *ClassicVehicleScreen::build()
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("Classic Vehicle")));
    // While m_opening is set, the loading view replaces the whole picker under the app bar.
    layout->addWidget(m_opening ? _buildLoadingScreen() : buildPicker(), 1);
    return content;
}

QWidget *ClassicVehicleScreen::_buildLoadingScreen()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("classicLoading"));
    auto *column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_spinner->show();
    column->addSpacing(20);
    auto *holdOn = new InterText(sardel::tr("hold_on"), styled(22, QFont::Medium, darkGrey()), Qt::AlignCenter);
    holdOn->setObjectName(QStringLiteral("holdOnText"));
    column->addWidget(holdOn);
    column->addStretch(1);
    return view;
}

QWidget *ClassicVehicleScreen::buildPicker()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(15);
    _addIntro(column);
    m_vinField->setLabel(sardel::tr("VIN"));
    column->addWidget(m_vinField);
    m_vinField->show();

    _addDropdowns(column);
    _addChoice(column);
    _addModels(column);
    _addTroubleLink(column);
    column->addStretch(1);

    auto *scroll = static_cast<sardel::ScrollArea *>(m_scroll);
    scroll->setContent(form);
    scroll->show();
    return scroll;
}

void ClassicVehicleScreen::_addIntro(QVBoxLayout *column)
{
    auto *headline = new InterText(sardel::tr("Uncover the hidden history of Classic Vehicles"),
                                   styled(30, QFont::Bold, brandBlue()));
    headline->setObjectName(QStringLiteral("classicHeadline"));
    headline->setWordWrap(true);
    column->addWidget(headline);
    auto *intro = new InterText(sardel::tr("Enter VIN, and select the year,make and series to proceed."), styled(18));
    intro->setWordWrap(true);
    column->addWidget(intro);
}

void ClassicVehicleScreen::_addDropdowns(QVBoxLayout *column)
{
    // A case-sensitive substring match, used to filter the year and make lists.
    const auto contains = [](const QString &item, const QString &query) { return item.contains(query); };
    // The dropdown callbacks check the guarded pointer, which Qt clears when the screen is
    // destroyed, so a late pick calls nothing.
    const QPointer<ClassicVehicleScreen> self(this);
    auto *yearBox = new CustomDropdown(
        m_years, m_year.isEmpty() ? sardel::tr("Select Year") : m_year, sardel::tr("Year"),
        [self](const QString &year) {
            if (self)
                self->chooseYear(year);
        },
        contains, false);
    yearBox->setObjectName(QStringLiteral("yearDropdown"));
    column->addWidget(yearBox);
    auto *makeBox = new CustomDropdown(
        m_makes, m_make.isEmpty() ? sardel::tr("Select Make") : m_make, sardel::tr("Make"),
        [self](const QString &make) {
            if (self)
                self->chooseMake(make);
        },
        contains, true);
    makeBox->setObjectName(QStringLiteral("makeDropdown"));
    makeBox->setHint(sardel::tr("Select Make"));
    column->addWidget(makeBox);
    // The series list has no search: every entry stays listed.
    auto *seriesBox = new CustomDropdown(
        m_seriesList, m_series.isEmpty() ? sardel::tr("Select Series") : m_series, sardel::tr("Series"),
        [self](const QString &series) {
            if (self)
                self->chooseSeries(series);
        },
        {}, false);
    seriesBox->setObjectName(QStringLiteral("seriesDropdown"));
    seriesBox->setSearchable(false);
    column->addWidget(seriesBox);
}

void ClassicVehicleScreen::_addChoice(QVBoxLayout *column)
{
    // The logo row appears only once a logo address is known: from the classic vehicle after
    // opening, or after a make is chosen. With no series, the joined text ends in a space.
    if (!m_logoUrl.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(15);
        m_logo->setUrl(m_logoUrl);
        row->addWidget(m_logo);
        m_logo->show();
        auto *name = new InterText(QStringList{m_year, m_make, m_series}.join(QLatin1Char(' ')), styled(20, QFont::DemiBold));
        name->setObjectName(QStringLiteral("choiceText"));
        // Beside the picture, on the reading side.
        name->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        row->addWidget(name, 1);
        column->addLayout(row);
    }
    column->addWidget(new LineDivider);
}

void ClassicVehicleScreen::_addModels(QVBoxLayout *column)
{
    const QPointer<ClassicVehicleScreen> self(this);
    const bool seriesChosen = !m_series.isEmpty();
    // The question, cards, divider and generate button need a chosen series. The spinner below
    // depends only on the loading flag.
    if (seriesChosen) {
        auto *ask = new InterText(sardel::tr("Select your vehicle's model, number of doors and passengers"),
                                  styled(18, QFont::Medium));
        ask->setObjectName(QStringLiteral("modelQuestion"));
        ask->setWordWrap(true);
        column->addWidget(ask);
    }
    if (m_modelsLoading) {
        // A turning arc while the models load.
        auto *spinner = new sardel::ArcSpinner(36, brandBlue(), 4, 3);
        spinner->setObjectName(QStringLiteral("modelsSpinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (seriesChosen) {
        for (const ModelEntry &entry : m_models) {
            auto *card = new ModelCard(entry.model, entry.doors, entry.passengers, entry.modelId == m_modelId,
                                       [self, entry] {
                                           if (self)
                                               self->chooseModel(entry);
                                       });
            card->setObjectName(QStringLiteral("modelCard"));
            column->addWidget(card);
        }
        auto *line = new QWidget;
        line->setFixedHeight(1);
        fillBackground(line, kLightLine);
        column->addWidget(line);
        // The button acts only while the screen exists, through the same guarded pointer as the
        // cards.
        auto *generate = new PrimaryButton([self] {
            if (self)
                self->onGenerateReport();
        },
                                           std::nullopt, std::nullopt, sardel::tr("generate_report"));
        generate->setObjectName(QStringLiteral("generateReportButton"));
        column->addWidget(generate);
    }
}

void ClassicVehicleScreen::_addTroubleLink(QVBoxLayout *column)
{
    const QPointer<ClassicVehicleScreen> self(this);
    auto *trouble = new InterText(sardel::tr("Trouble finding your vehicle?"), styled(18), Qt::AlignCenter);
    trouble->setObjectName(QStringLiteral("troubleText"));
    column->addWidget(trouble);
    auto *clickHere = iconTextButton("hand-pointing-right", 24, sardel::tr("Click here"), styled(18, QFont::Medium, brandBlue()),
                                     std::nullopt, [self] {
                                         if (self)
                                             self->openRequestForm();
                                     });
    clickHere->setObjectName(QStringLiteral("clickHereButton"));
    clickHere->setMinimumHeight(70);
    column->addWidget(clickHere, 0, Qt::AlignHCenter);
}

void ClassicVehicleScreen::onGenerateReport()
{
    // Refuses while models load, or when models are listed but none is picked. With an empty model
    // list the report goes ahead with an empty model and model id.
    if (m_modelsLoading || (m_modelId.isEmpty() && !m_models.empty())) {
        Toaster::showToast(sardel::tr("Model is required!"), QStringLiteral("error"));
        return;
    }
    // The choice is built as JSON so that ClassicVehicle::fromJson reads it just as it reads a
    // record from elsewhere.
    Json choice = Json::object();
    choice["vin"] = m_app.vin.toStdString();
    choice["year"] = m_year.toStdString();
    choice["make"] = m_make.toStdString();
    choice["model"] = m_model.toStdString();
    choice["series"] = m_series.toStdString();
    choice["model_id"] = m_modelId.toStdString();
    ClassicVehicle classic = ClassicVehicle::fromJson(choice);

    Vehicle vehicle;
    vehicle.vin = m_app.vin.toStdString();
    vehicle.make = m_make.toStdString();
    vehicle.year = m_year.toStdString();
    vehicle.model = m_model.toStdString();
    // Without a vehicle on show there is no decode to keep.
    if (m_app.showingVehicle)
        vehicle.decodeMap = m_app.showingVehicle->decodeMap;
    // The vehicle and classic vehicle are set on the lookup before the push. They stay set even
    // when no navigator is found and nothing is pushed.
    const Lookup lookup = m_app.beginLookup();
    lookup.showVehicle(std::move(vehicle));
    lookup.showClassicVehicle(std::move(classic));
    if (sardel::Navigator *navigator = sardel::Navigator::of(this))
        navigator->push(new GenerateReportScreen);
}

// Opens the request form for a vehicle the lists do not offer; nothing happens when the screen has
// no navigator.
void ClassicVehicleScreen::openRequestForm()
{
    if (sardel::Navigator *navigator = sardel::Navigator::of(this))
        navigator->push(new SubmitClassicVehicleScreen);
}

} // namespace korvo
