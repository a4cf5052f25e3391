/*
 * Shows a decoded vehicle: a header with its name, VIN or plate, logo and photo texts, a band of
 * record cards, a two-column grid of specs, and a footer with save or delete and "Check records".
 * The constructor starts the provider calls, launches the photo download into the cache and checks
 * whether the VIN is already saved. Each build reads the provider again and rebuilds the whole
 * tree, reusing the photo, logo and scroll area members. The work that waits runs in the static
 * Steps members, which take the screen pointer. m_left, set when the screen replaces itself, makes
 * setSaving and setLoading stop rebuilding.
 */
#include "pages/vehicle_preview_screen.h"

#include "config/config.h"
#include "models/decode_report.h"
#include "models/record_error.h"
#include "pages/auth/create_account_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/error_vin/error_vin_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/inapp_purchase.h"
#include "pages/preview/bands.h"
#include "pages/preview/fitted_text.h"
#include "pages/preview/foot_button.h"
#include "pages/preview/logo_card.h"
#include "pages/preview/photo_cache.h"
#include "pages/preview/preview_photo.h"
#include "pages/preview/preview_stack.h"
#include "pages/preview/preview_style.h"
#include "pages/preview/record_card_item.h"
#include "pages/preview/vehicle_fact_tile.h"
#include "providers/app_provider.h"
#include "providers/data_validator.h"
#include "providers/db_provider.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/network_image.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/data_and_patterns.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "utils/url_opener.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"
#include "widgets/quiet_scroll_bar.h"
#include "widgets/korvo_appbar.h"
#include "widgets/modals/offline_modal.h"
#include "widgets/rounded_box.h"

#include <QApplication>
#include <QCoroTask>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>

namespace korvo {

namespace {

// Keys listed here never become spec tiles, whatever their value.
const char *const kSkippedKeys[] = {"id",    "vin",        "source", "report_theme", "year",
                                    "make",  "model",      "error_code", "valid",   "logoUrl"};

// A value is skipped when it is null, an empty string, the text "N/A", or an empty object or
// array. Numbers and booleans are always kept.
bool skippedValue(const nlohmann::ordered_json &value)
{
    if (value.is_null())
        return true;
    if (value.is_string()) {
        const std::string &s = value.get_ref<const std::string &>();
        return s.empty() || s == "N/A";
    }
    return (value.is_object() || value.is_array()) && value.empty();
}

bool skippedKey(const std::string &key)
{
    return std::any_of(std::begin(kSkippedKeys), std::end(kSkippedKeys), [&](const char *k) { return key == k; });
}

// Every crash log is also printed; a null provider only prints.
void crashLog(AppProvider *provider, const QString &message)
{
    printl(message, LogType::error);
    if (provider)
        provider->createCrashLog(message);
}

} // namespace

// Only the first run of digits is grouped; the text around it is kept. "$25000 USD" gives digits
// "25000", a comma goes in before index 2 because (5 - 2) % 3 == 0, and the result is "$25,000
// USD". "25000.50" gives "25,000.50". A text with no digits comes back only trimmed.
QString formatAmount(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    while (start < trimmed.size() && !trimmed[start].isDigit())
        ++start;
    qsizetype end = start;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    const QString digits = trimmed.mid(start, end - start);
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    return (trimmed.left(start) + grouped + trimmed.mid(end)).trimmed();
}

// ---- VehiclePreviewScreen

// The steps that wait. Those that touch the screen take it and hold a guard
// on it across every wait: the screen may be closed meanwhile.
struct VehiclePreviewScreen::Steps
{
    static QCoro::Task<> getImageFile(VehiclePreviewScreen *screen);
    // Fetches the photo into the cache; needs nothing of the screen once started.
    static QCoro::Task<> _downloadImage(AppProvider *provider, QString url, QString vin);
    static sardel::Step<> _handleSave(VehiclePreviewScreen *screen);
    static QCoro::Task<bool> addDecoded(VehiclePreviewScreen *screen, DBProvider &dbProvider);
    static sardel::Step<bool> _checkHistoryReportExists(VehiclePreviewScreen *screen, AppProvider &provider,
                                                       DBProvider &dbProvider);
    static sardel::Step<> _handleOnPressed(VehiclePreviewScreen *screen, AppProvider &provider);
};

VehiclePreviewScreen::VehiclePreviewScreen(QWidget *parent)
    : sardel::View(parent)
    , m_grid(keep(new sardel::ScrollArea()))
    , m_photo(keep(new PreviewPhoto()))
    , m_logo(keep(new sardel::NetworkImage()))
{
    setObjectName(QStringLiteral("VehiclePreviewScreen"));
    m_grid->setObjectName(QStringLiteral("specGrid"));
    // The bar never fades away while there is something to scroll, and shows
    // nothing over a grid that fits (a classic vehicle has no facts at all).
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The quiet style is applied to the area's own vertical scroll bar.
    makeQuietScrollBar(m_grid->verticalScrollBar());
    m_logo->setObjectName(QStringLiteral("vehicleLogo"));
    m_logo->setFit(sardel::NetworkImage::Fit::Contain);
    m_logo->setPlaceholder(QStringLiteral("images/mainLogo.png"));
    m_logo->setFallback(QStringLiteral("images/mainLogo.png"));

    // The opening step.
    auto &providers = sardel::Providers::instance();
    // The provider is listened to before the fetches start. The user details, plans and search
    // page are requested without waiting for them.
    m_provider = &providers.lookup<AppProvider>();
    listen(m_provider);
    m_provider->postUserDetailsToDB();
    m_provider->getPlans();
    m_provider->getSearchPage();
    m_provider->createLog(QStringLiteral("Navigated to Vehicle Preview Screen"));
    m_dbProvider = &providers.lookup<DBProvider>();
    // m_hasImage starts from the blurred URL; getImageFile can also set it when a cached photo
    // exists.
    m_hasImage = !m_provider->blurredImageUrl.isEmpty();
    m_plate = !m_provider->licensePlate.isEmpty();
    // A plate adds a line to the header, so the stack below is moved 10 px further down; see the
    // shift in _buildMainView.
    if (m_plate)
        m_extraHeight = 10;
    if (m_hasImage)
        Steps::_downloadImage(m_provider, m_provider->blurredImageUrl, m_provider->vin);
    // m_decodeSaved decides whether the footer offers save or delete.
    m_decodeSaved = DataValidator::checkDecodeReportExists(*m_dbProvider, m_provider->vin);
    Steps::getImageFile(this);
}

VehiclePreviewScreen::~VehiclePreviewScreen() = default;

QCoro::Task<> VehiclePreviewScreen::Steps::getImageFile(VehiclePreviewScreen *screen)
{
    // A photo already cached for this VIN replaces the URL: the screen shows the file and counts
    // as having an image.
    const QString path = photoCachePath(screen->m_provider->vin);
    if (preview::isStoredPhoto(path)) {
        screen->m_cachedImage = true;
        screen->m_cachedImagePath = path;
        screen->m_hasImage = true;
        screen->markNeedsBuild();
    }
    co_return;
}

QCoro::Task<> VehiclePreviewScreen::Steps::_downloadImage(AppProvider *provider, QString url, QString vin)
{
    const QString prefix = QStringLiteral("download image error: ");
    try {
        const QString folder = photoCacheFolder();
        // Without a cache folder nothing can be stored; the throw sends this to the crash log
        // below.
        if (folder.isEmpty())
            throw std::runtime_error("no documents folder");
        const QString path = photoCachePath(vin);
        if (path.isEmpty()) {
            // A VIN from the back end's answer that could name a file elsewhere.
            crashLog(provider, prefix + QStringLiteral("refused to cache the photo under the name \"") + vin
                                   + QStringLiteral("\""));
            co_return;
        }
        preview::createPhotoCacheFolder(folder);
        // A photo already stored is not downloaded again.
        if (preview::isStoredPhoto(path))
            co_return;
        net::Request request;
        request.url = url;
        request.kind = net::AnswerKind::Picture;
        const net::Response response = co_await net::send(std::move(request));
        // Only a 200 answer whose body decodes as an image is written, so the cache never holds an
        // error page.
        if (response.status != 200)
            throw std::runtime_error("the photo answer has status " + std::to_string(response.status));
        if (QImage::fromData(response.body).isNull())
            throw std::runtime_error("the photo answer is not a picture");
        preview::writeCachedPhoto(path, response.body);
    } catch (const std::exception &error) {
        crashLog(provider, prefix + QString::fromUtf8(error.what()));
    }
}

std::vector<VehiclePreviewScreen::Spec> VehiclePreviewScreen::_vehicleSpecsToList(const AppProvider &provider)
{
    std::vector<Spec> list;
    // Without a vehicle to show, the list is empty and the grid has no tiles.
    if (!provider.showingVehicle)
        return list;
    const Vehicle &vehicle = *provider.showingVehicle;
    // A decode map that is a JSON object is preferred; otherwise the vehicle's own JSON is used.
    // ordered_json keeps the source's key order, so the tiles follow it.
    const bool fromDecodeMap = vehicle.decodeMap && vehicle.decodeMap->is_object();
    const nlohmann::ordered_json source = fromDecodeMap ? *vehicle.decodeMap : vehicle.toJson();
    const nlohmann::ordered_json &labels = vehicleSpecsMap();
    for (const auto &[key, value] : source.items()) {
        if (skippedValue(value) || skippedKey(key))
            continue;
        const QString name = QString::fromStdString(key);
        QString title;
        if (fromDecodeMap) {
            // Decode-map keys become their own titles: "engine_size" becomes "ENGINE SIZE".
            title = name.split(QLatin1Char('_')).join(QLatin1Char(' ')).toUpper();
        } else {
            // Other keys take their label from the specs map, or the raw key when the map has
            // none.
            const std::string *label = record::textAt(labels, key);
            title = label ? record::qText(*label) : name;
        }
        const QString raw = record::qText(record::shownText(value));
        // MSRP goes through formatAmount. Other values are uppercased with '_' turned into blanks
        // and ';' into line breaks, so "gasoline;electric" shows as two lines.
        const QString shown = key == "msrp" ? formatAmount(raw)
                                            : raw.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')).replace(
                                                  QLatin1Char(';'), QLatin1Char('\n'));
        list.push_back({title, shown});
    }
    return list;
}

QString VehiclePreviewScreen::imageCountText(const AppProvider &provider)
{
    // Auction photos and the sample report always claim 10 images.
    if (provider.imageSource == QLatin1String("auction") || provider.isSampleReport)
        return sardel::tr("we_found") + QStringLiteral(" 10 ") + sardel::tr("auction_images_for");
    const int count = provider.imageCount;
    // A count of 0 shows "10" with the singular text, a count of 1 shows "1" with the singular
    // text, and any other count uses the auction plural text.
    return sardel::tr("we_found") + QLatin1Char(' ') + QString::number(count == 0 ? 10 : count) + QLatin1Char(' ')
           + (count == 0 || count == 1 ? sardel::tr("image_for") : sardel::tr("auction_images_for"));
}

// ---- Build

QWidget *VehiclePreviewScreen::build()
{
    auto *content = new QWidget();
    // The palette fills the whole screen white behind the body.
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildKorvoAppbar(this, sardel::tr("Decoded VIN")));

    auto *centred = new QHBoxLayout();
    centred->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("previewBody"));
    body->setMaximumWidth(preview::kMaxWidth);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    // The main view takes all spare height; the button row below keeps its fixed height.
    bodyColumn->addWidget(_buildMainView(), 1);
    bodyColumn->addWidget(_buildButtonSection(*m_provider));
    centred->addWidget(body, 1);
    column->addLayout(centred, 1);
    return content;
}

QWidget *VehiclePreviewScreen::_buildMainView()
{
    // The spec list is worked out again at each build, so provider changes show at the next
    // rebuild.
    m_specs = _vehicleSpecsToList(*m_provider);
    const int nameLength = int(m_provider->vehicleName().size());
    preview::PreviewStack::Parts parts;
    parts.header = _buildVehicleInfoSection(*m_provider);
    // The stack gets the name label by its object name, set in _buildVehicleInfoSection; renaming
    // one breaks the other.
    parts.name = parts.header->findChild<QLabel *>(QStringLiteral("vehicleName"));
    parts.records = _buildAuctionIcons(*m_provider, nameLength);
    parts.grid = _buildSpecificationsSection(nameLength);
    if (m_hasImage)
        parts.photo = _buildImage(*m_provider, nameLength);
    else
        m_photo->hide();
    // With a plate and a long name the stack moves down by 10 + kNameLineHeight. With neither it
    // does not move.
    const int shift = m_extraHeight + (nameLength > kLongNameLength ? preview::kNameLineHeight : 0);
    return new preview::PreviewStack(parts, shift, m_hasImage);
}

QWidget *VehiclePreviewScreen::_buildVehicleInfoSection(AppProvider &app)
{
    auto *header = new preview::HeaderBand();
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(30, 22, 30, 12);
    column->setSpacing(0);

    const QColor white(Qt::white);
    const int nameLength = int(app.vehicleName().size());
    auto *firstRow = new QHBoxLayout();
    firstRow->setSpacing(10);
    auto *left = new QVBoxLayout();
    left->setSpacing(2);
    auto *infoOf = new InterText(sardel::tr("vehicle_info_of"), styled(20, QFont::Normal, white), preview::leadingText());
    infoOf->setObjectName(QStringLiteral("vehicleInfoOf"));
    left->addWidget(infoOf);
    // The name fits into at most 2 lines when longer than kLongNameLength, and into 1 line
    // otherwise.
    auto *name = new preview::FittedText(app.vehicleName(), styled(25, QFont::Bold, white), 10,
                                nameLength > kLongNameLength ? 2 : 1);
    name->setObjectName(QStringLiteral("vehicleName"));
    // Aligned, so its narrower box does not narrow the column.
    left->addWidget(name, 0, Qt::AlignLeft);
    // The VIN line appears only without a photo; with a photo the VIN stands under the image count
    // in the second row.
    if (!m_hasImage) {
        auto *vinLine = new preview::FittedText(sardel::tr("VIN") + QStringLiteral(": ") + leftToRight(app.vin), styled(20, QFont::Normal, white), 8, 1);
        vinLine->setObjectName(QStringLiteral("vinLine"));
        left->addWidget(vinLine);
    }
    // leftToRight keeps the plate, the dash and the state in that order in right-to-left
    // languages.
    if (m_plate) {
        auto *plateLine = new preview::FittedText(sardel::tr("license_plate") + QStringLiteral(": ")
                                             + leftToRight(app.licensePlate + QStringLiteral(" - ") + app.selectedState)
                                             + QLatin1Char(' '),
                                         styled(20, QFont::Normal, white), 8, 1);
        plateLine->setObjectName(QStringLiteral("plateLine"));
        left->addWidget(plateLine);
    }
    left->addStretch(1);
    firstRow->addLayout(left, 1);

    if (app.isOnline) {
        // A classic vehicle's logo comes first, then the shown vehicle's. Offline, or with
        // neither, the URL is empty.
        const QString logo = app.classicVehicle ? QString::fromStdString(app.classicVehicle->logoUrl())
                                                : app.showingVehicle
                                                      ? QString::fromStdString(app.showingVehicle->logoUrl.value_or(""))
                                                      : QString();
        m_logo->setUrl(logo);
    } else {
        m_logo->setUrl(QString());
    }
    auto *logoSlot = new QVBoxLayout();
    logoSlot->addWidget(new preview::LogoCard(m_logo), 0, Qt::AlignHCenter | Qt::AlignTop);
    logoSlot->addStretch(1);
    auto *logoBox = new QWidget();
    logoBox->setFixedWidth(preview::kLogoWidth);
    logoBox->setLayout(logoSlot);
    logoSlot->setContentsMargins(0, 0, 0, 0);
    firstRow->addWidget(logoBox);
    column->addLayout(firstRow, 1);

    if (m_hasImage) {
        auto *secondRow = new QHBoxLayout();
        secondRow->setSpacing(0);
        // Subtracting the header's 30 px left margin starts the photo texts exactly kBesidePhoto
        // from the header's edge.
        secondRow->addSpacing(preview::kBesidePhoto - column->contentsMargins().left());
        auto *texts = new QVBoxLayout();
        texts->setSpacing(4);
        const bool auction = app.imageSource == QLatin1String("auction");
        auto *heading = new InterText(auction ? sardel::tr("Access auction photos") : sardel::tr("access_sales"),
                                      styled(22, QFont::DemiBold, white), preview::leadingText());
        heading->setObjectName(QStringLiteral("photoHeading"));
        texts->addWidget(heading);
        auto *count = new InterText(imageCountText(app) + QLatin1Char('\n') + app.vin, styled(20, QFont::Normal, white),
                                    preview::leadingText());
        count->setObjectName(QStringLiteral("photoCount"));
        texts->addWidget(count);
        secondRow->addLayout(texts, 1);
        column->addLayout(secondRow);
    }
    return header;
}

QWidget *VehiclePreviewScreen::_buildImage(AppProvider &app, int)
{
    // The cached file wins over the blurred URL. The same m_photo is shown at each build.
    if (m_cachedImage)
        m_photo->showFile(m_cachedImagePath);
    else
        m_photo->showUrl(app.blurredImageUrl);
    m_photo->show();
    return m_photo;
}

QWidget *VehiclePreviewScreen::_buildAuctionIcons(AppProvider &app, int)
{
    auto *band = new preview::RecordBand(!m_hasImage);
    auto *row = new QHBoxLayout(band);
    // Without a photo the band takes 20 px side margins and the header radius at the top.
    row->setContentsMargins(m_hasImage ? 0 : 20, m_hasImage ? 0 : preview::kHeaderRadius, m_hasImage ? 0 : 20, 0);
    row->setSpacing(preview::kRecordSpacing);
    const auto add = [&](const char *icon, const char *label) {
        row->addWidget(new RecordCardItem(QString::fromUtf8(icon), sardel::tr(label), app.language), 1, Qt::AlignBottom);
    };
    // The auction or sales card appears only with a photo, so the band holds 4 cards with one and
    // 3 without.
    if (m_hasImage)
        add("auction_records", app.imageSource == QLatin1String("auction") ? "Auction Records" : "Sales records");
    add("title_records", "Title Records");
    add("owner_records", "Owner Records");
    add("service_records", "Service Records");
    // Every card gets the same fixed height so the row stays level whatever the label lengths.
    for (auto *card : band->findChildren<RecordCardItem *>())
        card->setFixedHeight(preview::kRecordRowHeight);
    return band;
}

QWidget *VehiclePreviewScreen::_buildSpecificationsSection(int)
{
    auto *content = new QWidget();
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(60, 15, 60, 5);
    grid->setHorizontalSpacing(preview::kSpecColumnSpacing);
    grid->setVerticalSpacing(preview::kSpecRowSpacing);
    grid->setAlignment(Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Tile i goes to row i / 2 and column i % 2. With 5 specs the rows are 0 to 2 and the stretch
    // row is (5 + 1) / 2 = 3, the first empty one.
    for (std::size_t i = 0; i < m_specs.size(); ++i)
        grid->addWidget(new SpecItem(m_specs[i].title, m_specs[i].value), int(i / 2), int(i % 2));
    // Room left over goes below the tiles: a row is as high as its taller tile.
    grid->setRowStretch(int((m_specs.size() + 1) / 2), 1);
    m_grid->setContent(content);
    m_grid->show();
    return m_grid;
}

QWidget *VehiclePreviewScreen::_buildButtonSection(AppProvider &app)
{
    auto *row = new QWidget();
    row->setObjectName(QStringLiteral("buttonRow"));
    row->setFixedHeight(preview::kButtonRowHeight);
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    QPointer<VehiclePreviewScreen> self(this);
    // The sample report has no save button, so "Check records" fills the row. The save button
    // reads "delete" in red once the VIN is saved.
    if (!app.isSampleReport) {
        auto *save = new preview::FootButton(m_decodeSaved ? sardel::tr("delete") : sardel::tr("save"),
                                    m_decodeSaved ? QColor(0xFFE53935) : preview::brand(), Qt::white, m_saving, [self] {
                                        if (self)
                                            Steps::_handleSave(self);
                                    });
        save->setObjectName(QStringLiteral("saveButton"));
        buttons->addWidget(save, 1);
    }
    // The lambda keeps a plain pointer to the provider found in the registry, not a copy of it.
    AppProvider *shared = &app;
    auto *check = new preview::FootButton(sardel::tr("Check records"), Qt::white, preview::brand(), false, [self, shared] {
        if (self)
            Steps::_handleOnPressed(self, *shared);
    });
    check->setObjectName(QStringLiteral("checkRecordsButton"));
    buttons->addWidget(check, 1);
    return row;
}

// ---- Actions

bool VehiclePreviewScreen::onShow() const
{
    // A screen that has replaced itself counts as gone, so later setters leave its widgets alone.
    return !m_left;
}

void VehiclePreviewScreen::replaceWith(QWidget *screen)
{
    // m_left is set before navigating so steps still running after the switch do not rebuild this
    // screen.
    m_left = true;
    navigateTo(this, screen, true);
}

QString VehiclePreviewScreen::storeKey() const
{
    return DBProvider::savedListKey(*m_provider);
}

void VehiclePreviewScreen::setSaving(bool saving)
{
    // Only a screen still showing stores the flag and rebuilds.
    if (!onShow())
        return;
    m_saving = saving;
    markNeedsBuild();
}

void VehiclePreviewScreen::setLoading()
{
    if (onShow())
        markNeedsBuild();
}

sardel::Step<> VehiclePreviewScreen::Steps::_handleSave(VehiclePreviewScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider *app = screen->m_provider;
    DBProvider *db = screen->m_dbProvider;
    if (screen->m_decodeSaved) {
        // Every saved entry of this VIN goes, so the VIN does not come back as
        // saved at the next visit.
        const std::string vin = app->vin.toStdString();
        const QString key = screen->storeKey();
        const auto holdsVin = [&] {
            return std::any_of(db->decodeReports.begin(), db->decodeReports.end(),
                               [&](const auto &entry) { return entry->vin == vin; });
        };
        // The loop runs at most as many times as there were entries at the start, and stops as
        // soon as no entry holds the VIN. For example, two entries of the VIN take two rounds.
        for (std::size_t left = db->decodeReports.size(); left > 0 && holdsVin(); --left)
            db->deleteReportByVin(app->vin, key);
        screen->m_decodeSaved = false;
        screen->markNeedsBuild();
        co_return;
    }
    // The saving state goes up before the account check; without an email the screen replaces
    // itself with account creation.
    screen->setSaving(true);
    if (app->userProfile.email.empty()) {
        screen->replaceWith(new CreateAccountScreen(false, false));
        co_return;
    }
    bool exists = false;
    // The history report is checked only after a successful save. That gives four outcomes:
    // failure, a fresh save, a report shown in a snackbar, or a report shown in a toast.
    const bool saved = co_await addDecoded(screen, *db);
    if (saved)
        exists = co_await _checkHistoryReportExists(screen, *app, *db);
    if (!saved) {
        // Nothing was kept: the VIN must not look saved.
        Toaster::showToast(sardel::tr("vin_not_saved"), QStringLiteral("error"));
    } else if (!exists) {
        Toaster::showToast(sardel::tr("VIN saved successfully"));
        screen->m_historyExists = false;
        screen->m_decodeSaved = true;
        screen->markNeedsBuild();
    } else if (sardel::SnackbarLayer *snackbars = sardel::SnackbarLayer::root();
               snackbars && !snackbars->hasSnackbars()) {
        sardel::SnackbarOptions options;
        options.title = sardel::tr("Already exists");
        options.message = sardel::tr("Decode data already exists");
        options.durationMs = 2000;
        options.floating = false;
        snackbars->show(options);
    } else {
        // A snackbar is up already: the news goes into a toast rather than a
        // queue, and the found report stays what "Check records" opens.
        Toaster::showToast(sardel::tr("Decode data already exists"));
    }
    // The decode list is read again for the user's email before saving ends, whatever the outcome.
    co_await db->getDecodeReports(QString::fromStdString(app->userProfile.email));
    screen->setSaving(false);
}

QCoro::Task<bool> VehiclePreviewScreen::Steps::addDecoded(VehiclePreviewScreen *screen, DBProvider &db)
{
    // Photo links are stored only when the screen has an image; the key names are kept as the
    // store reads them.
    std::optional<nlohmann::ordered_json> images;
    if (screen->m_hasImage) {
        nlohmann::ordered_json map = nlohmann::ordered_json::object();
        map["blured"] = screen->m_provider->blurredImageUrl.toStdString();
        map["original"] = screen->m_provider->fullImageUrl.toStdString();
        map["numberOfAuctionImages"] = screen->m_provider->imageCount;
        images = std::move(map);
    }
    const std::string email = screen->m_provider->userProfile.email;
    const std::string vin = screen->m_provider->vin.toStdString();
    DecodeReport report = DecodeReport::create(email, vin, screen->m_provider->vehicleName().toStdString(),
                                               screen->m_provider->showingVehicle.value_or(Vehicle()),
                                               sardel::Clock::currentDateTime(), std::move(images));
    // A VIN the user saved before is updated in its place rather than saved twice.
    const auto stored = std::find_if(db.decodeReports.begin(), db.decodeReports.end(), [&](const auto &entry) {
        return entry && entry->vin == vin && entry->userEmail == email;
    });
    std::shared_ptr<DecodeReport> entry;
    // A matching entry is overwritten in place through its shared pointer; otherwise a new entry
    // is made.
    const bool added = stored == db.decodeReports.end();
    if (!added) {
        entry = *stored;
        *entry = std::move(report);
    } else {
        entry = std::make_shared<DecodeReport>(std::move(report));
    }
    // After a refusal only a newly made entry is removed from the in-memory list; an overwritten
    // one keeps its new contents.
    if (db.addOrUpdateReport(entry, screen->storeKey()))
        co_return true;
    // The store did not keep it: this run must not show it as saved either.
    if (added)
        std::erase(db.decodeReports, entry);
    co_return false;
}

sardel::Step<bool> VehiclePreviewScreen::Steps::_checkHistoryReportExists(VehiclePreviewScreen *screen,
                                                                         AppProvider &app, DBProvider &db)
{
    co_await sardel::bindToScreen(screen);
    const QString vin = app.vin;
    // The stored copy is checked first; the back end is asked only when that copy has no report
    // for the VIN.
    const bool found = co_await DataValidator::checkReportExistsOffline(db, vin);
    if (!found) {
        try {
            // Only a list the back end gave replaces the stored copy: offline or
            // after a refusal the copy keeps what it had.
            if (co_await app.getUserReports())
                db.setHistoryReports(app.userReports);
        } catch (const sardel::Abandoned &) {
            // The session ended meanwhile: the stored copy is all there is.
        } catch (const std::exception &error) {
            crashLog(&app, QStringLiteral("report list error: ") + QString::fromUtf8(error.what()));
        }
    }
    const std::string wanted = vin.toStdString();
    // The back end's list first; the stored copy gives the address offline.
    for (const std::vector<Report> *list : {&app.userReports, &db.historyReports}) {
        for (const Report &report : *list) {
            if (report.vin != wanted)
                continue;
            // The first report with the VIN wins. Every "download" in its URL becomes "vin", so
            // "reports/download/123" gives "reports/vin/123".
            screen->m_historyUrl = QString::fromStdString(report.downloadUrl).replace(QStringLiteral("download"), QStringLiteral("vin"));
            screen->m_historyExists = true;
            screen->markNeedsBuild();
            co_return true;
        }
    }
    co_return false;
}

sardel::Step<> VehiclePreviewScreen::Steps::_handleOnPressed(VehiclePreviewScreen *screen, AppProvider &app)
{
    co_await sardel::bindToScreen(screen);
    // The checks run in this order: account, connection, existing report, sample report, credits,
    // then purchase.
    if (app.userProfile.email.empty()) {
        screen->replaceWith(new CreateAccountScreen(false, false));
        co_return;
    }
    if (!app.isOnline) {
        co_await showOfflineModal();
        co_return;
    }
    // An existing report opens in the browser, and the app switches to tab 1 with the reports
    // shown.
    if (screen->m_historyExists) {
        openInBrowser(screen->m_historyUrl);
        // This screen closes itself: a back step would only close a snackbar
        // that is showing (such as the one the save has just shown).
        if (sardel::Navigator *navigator = sardel::Navigator::of(screen); navigator && navigator->currentScreen() == screen) {
            screen->m_left = true;
            navigator->pop();
        }
        app.setSelectedIndex(1);
        app.setShowReports(true);
        co_return;
    }
    // A config failure for the sample URL is only logged; the screen stays.
    if (app.isSampleReport) {
        try {
            openInBrowser(QString::fromStdString(configValue("sample_report_url")) + QLatin1Char('/')
                          + QString::fromStdString(configValue("sample_vin")));
        } catch (const std::exception &error) {
            printl(std::string("The sample report cannot be opened: ") + error.what(), LogType::error);
        }
        co_return;
    }
    // With a credit, an incorrect VIN goes to the error screen, a classic vehicle to the classic
    // screen, and any other vehicle to report generation. The rebuild before that runs only while
    // the screen still shows.
    if (app.userProfile.credits.value_or(0) >= 1) {
        screen->setLoading();
        if (app.incorrectVin)
            screen->replaceWith(new ErrorVinScreen());
        else if (!app.classicVehicle)
            screen->replaceWith(new GenerateReportScreen());
        else
            screen->replaceWith(new ClassicVehicleScreen());
        co_return;
    }
    // Plans are fetched only when none are loaded yet.
    if (app.plans.empty()) {
        try {
            co_await app.getPlans();
        } catch (const std::exception &error) {
            // The purchase screen opens all the same; it has its own word on plans.
            crashLog(&app, QStringLiteral("plans error: ") + QString::fromUtf8(error.what()));
        }
    }
    navigateTo(screen, new InAppPurchaseScreen(false, true));
}

} // namespace korvo
