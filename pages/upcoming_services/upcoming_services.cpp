/*
 * Runs the upcoming-services page: a search page that asks for a VIN and a mileage and spends one
 * of the user's free lookups, and a frame page that swaps it for the result page. The search page
 * reports each outcome through the onResult callback it was built with; UpcomingServices passes
 * setSearching, so onResult(true) marks the frame for a rebuild that shows the result page. Each
 * state change goes through a setter that stores the value and calls markNeedsBuild, and build
 * reads those fields back to lay the page out again.
 */
#include "pages/upcoming_services/upcoming_services.h"

#include "pages/screen_support.h"
#include "pages/upcoming_services/upcoming_forms_container.h"
#include "pages/upcoming_services/upcoming_search_result_page.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/primary_button.h"

#include <QCoroTask>
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

// The two title lines over the form.
QWidget *buildTitleText()
{
    // The box has 20 px above and below the two lines and 12 px between them, both centred and
    // wrapped.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("UpcomingTitleText"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(12);
    auto *title = new InterText(sardel::tr("upcoming_issues_title"), styled(28, QFont::Bold, darkGrey()), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("upcomingTitle"));
    title->setWordWrap(true);
    auto *subtitle = new InterText(sardel::tr("upcoming_issues_subtitle"), styled(18, std::nullopt, darkGrey()),
                                   Qt::AlignCenter);
    subtitle->setObjectName(QStringLiteral("upcomingSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(title);
    column->addWidget(subtitle);
    return box;
}

} // namespace

// ---- The search page

UpcomingMileageSearchPage::UpcomingMileageSearchPage(std::function<void(bool)> onResult, QWidget *parent)
    : sardel::View(parent)
    , m_app(&sardel::Providers::instance().lookup<AppProvider>())
    , m_onResult(std::move(onResult))
{
    // Each callback below holds a QPointer to the page, so a call that arrives after the page is
    // destroyed finds it null and does nothing.
    setObjectName(QStringLiteral("UpcomingMileageSearchPage"));
    m_vin = new LookupLineEdit(sardel::tr("enter_vin"));
    m_mileage = new LookupLineEdit(QString());
    QPointer<UpcomingMileageSearchPage> self(this);
    m_form = keep(new UpcomingFormsContainer(
        m_vin, m_mileage,
        [self](bool error) {
            if (self)
                self->m_vinError = error;
        },
        [self](bool error) {
            if (self)
                self->m_mileageError = error;
        }));
    // The form and the scroll area are made once here, and every build places these same objects
    // rather than new ones, so their state survives rebuilds.
    m_scroll = keep(new sardel::ScrollArea);
    // The mileage is the form's last field: Enter in it searches.
    connect(m_mileage, &QLineEdit::returnPressed, this, [self] {
        if (self)
            self->search();
    });
}

QWidget *UpcomingMileageSearchPage::build()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 10, 20, 30);
    layout->setSpacing(0);
    layout->addWidget(buildTitleText());
    layout->addWidget(m_form);
    // Without a message the form and the button are 40 px apart. With a message there are 10 px
    // above it and 10 px below it.
    layout->addSpacing(m_message.isEmpty() ? 40 : 10);
    if (!m_message.isEmpty()) {
        auto *message = new InterText(m_message, styled(18, QFont::Medium, QColor(Qt::red)), Qt::AlignCenter);
        message->setObjectName(QStringLiteral("upcomingMessage"));
        message->setWordWrap(true);
        layout->addWidget(message);
        layout->addSpacing(10);
    }
    QPointer<UpcomingMileageSearchPage> self(this);
    auto *button = new PrimaryButton(
        [self] {
            if (self)
                self->search();
        },
        std::nullopt, std::nullopt, sardel::tr("search"), m_loading);
    button->setObjectName(QStringLiteral("upcomingSearchButton"));
    layout->addWidget(button);
    layout->addStretch();
    m_scroll->setContent(centredColumn(column, UpcomingServices::kMaxWidth));

    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_scroll);
    return content;
}

sardel::Step<> UpcomingMileageSearchPage::search()
{
    co_await sardel::bindToScreen(this);
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // The offline check comes before the m_loading guard, so a press while offline always gets its
    // answer, even during a lookup.
    AppProvider &app = *m_app;
    if (!app.isOnline) {
        const sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
        // The offline modal is shown only when no snackbar layer exists or none is up, so it does
        // not stack on top of a snackbar.
        if (!snackbars || !snackbars->hasSnackbars())
            co_await showOfflineModal();
        co_return;
    }
    if (m_loading)
        co_return;
    DBProvider &db = sardel::Providers::instance().lookup<DBProvider>();
    try {
        // Loading is set before validation so the button shows its busy state for the whole step.
        setLoading(true);
        m_form->validate();
        // Reaching the limit exactly shows both the reached and the buy texts and ends the step
        // before any lookup.
        if (db.lookupCount == DBProvider::kLookupLimit) {
            setMessage(sardel::tr("reached_lookup") + QLatin1Char('\n') + sardel::tr("buy_lookup"));
            setLoading(false);
            co_return;
        }
        setMessage(QString());
        // m_vinError and m_mileageError are set only by the form's callbacks given in the
        // constructor. A count below the limit with no field errors runs the lookup. A count above
        // the limit shows only the reached text. Field errors with a count below the limit just
        // clear loading.
        if (!m_vinError && !m_mileageError && db.lookupCount < DBProvider::kLookupLimit) {
            // A mileage field that does not hold an integer gives 0 here.
            const int mileage = m_mileage->text().toInt();
            const QString vin = m_vin->text();
            const OkMessage answer = co_await app.upcomingServices(mileage, vin, this);
            if (answer.ok) {
                // Counted before the page may go: a lookup that succeeded always counts.
                db.incrementLimit();
                m_onResult(true);
            } else {
                // A failed answer opens the dialog with the back end's message, and
                // onResult(false) keeps the search page in place.
                showFailure(answer.message);
                m_onResult(false);
            }
        } else if (db.lookupCount > DBProvider::kLookupLimit) {
            setMessage(sardel::tr("reached_lookup"));
        }
        setLoading(false);
    } catch (const sardel::Abandoned &) {
        // Another lookup took over: this page waits no more.
        setLoading(false);
    } catch (const std::exception &error) {
        // Any other failure is logged, reported as no result, and leaves the button usable again.
        printl(std::string("The upcoming-services lookup failed: ") + error.what(), LogType::error);
        m_onResult(false);
        setLoading(false);
    }
}

void UpcomingMileageSearchPage::showFailure(const QString &message)
{
    // With no navigator above the page no dialog appears; the caller still reports the failure
    // through onResult.
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    if (!navigator)
        return;
    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("oopsOk"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setFont(InterText::fontFor(styled(20, QFont::Medium)));
    ok->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 8px 24px; }")
                          .arg(brandBlue().name()));
    QPointer<sardel::Navigator> guard(navigator);
    // The click closes the dialog through a guarded navigator, so a click after the navigator is
    // gone does nothing.
    connect(ok, &QPushButton::clicked, ok, [guard] {
        if (guard)
            guard->closeDialog();
    });
    auto *dialog = new PlatformAwareDialog(sardel::tr("oops"), message, ok, IconGlyph{glyphs::named("alert-circle-outline")},
                                           brandBlue(), true);
    dialog->setObjectName(QStringLiteral("upcomingOopsDialog"));
    navigator->showDialog(dialog);
}

void UpcomingMileageSearchPage::setLoading(bool loading)
{
    m_loading = loading;
    markNeedsBuild();
}

void UpcomingMileageSearchPage::setMessage(const QString &message)
{
    m_message = message;
    markNeedsBuild();
}

// ---- The page of the frame

UpcomingServices::UpcomingServices(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("UpcomingServices"));
    // The visit is logged once, when the frame page is constructed, not on each rebuild.
    startLog(sardel::Providers::instance().lookup<AppProvider>(), QStringLiteral("Navigated to upcoming services screen"));
    QPointer<UpcomingServices> self(this);
    m_searchPage = keep(new UpcomingMileageSearchPage([self](bool shown) {
        if (self)
            self->setSearching(shown);
    }));
}

void UpcomingServices::setSearching(bool resultShown)
{
    m_resultShown = resultShown;
    markNeedsBuild();
}

QWidget *UpcomingServices::build()
{
    QWidget *page = nullptr;
    if (m_resultShown) {
        // The result page is created on the first build that shows a result and reused by later
        // builds.
        if (!m_resultPage)
            m_resultPage = keep(new UpcomingSearchResultPage);
        page = m_resultPage;
        // The search is over for this page: its form and floating list go.
        if (m_searchPage)
            m_searchPage->deleteLater();
    } else {
        page = m_searchPage;
    }
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    // The page spans the frame, so its scrollbar stands at the window's edge;
    // each page keeps its own content in the centred column.
    if (page)
        row->addWidget(page, 1);
    return content;
}

} // namespace korvo
