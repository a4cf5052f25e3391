#pragma once
// The vehicle a lookup has just published: who makes it, its photo, the kinds
// of records a history report holds and the decoded specifications, with Save
// (or Delete) and "Check records" at its foot.
//
// The screen always shows AppProvider's current vehicle, VIN, plate and photo;
// it takes nothing from its opener. The photo of a VIN is cached under the
// documents folder ("Auction Images/<VIN>.png") so a later visit shows it,
// offline too.

#include "sardel/ui/view.h"

#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLabel;

namespace sardel {
class NetworkImage;
class ScrollArea;
} // namespace sardel

namespace korvo {

class AppProvider;
class DBProvider;
class DecodeReport;
class PreviewPhoto;

// Puts a "," between every three digits of the whole-number part of an amount:
// "25000.00" gives "25,000.00", "1234567" gives "1,234,567", "$32500" gives
// "$32,500". Text before the first digit and everything after the whole-number
// digits stay as they are; the result is trimmed.
QString formatAmount(const QString &text);

class VehiclePreviewScreen : public sardel::View
{
    Q_OBJECT
public:
    explicit VehiclePreviewScreen(QWidget *parent = nullptr);
    ~VehiclePreviewScreen() override;

    struct Spec
    {
        QString title;
        QString value;
        bool operator==(const Spec &) const = default;
    };
    // The rows of the facts grid: the vehicle's decode map when it has one
    // (titles from the keys), else its JSON form (titles from the built-in
    // fact labels); empty without a vehicle. Empty and "N/A" values
    // and the identity keys (VIN, year, make, model...) are left out.
    static std::vector<Spec> _vehicleSpecsToList(const AppProvider &provider);

    // The line under the photo heading ("We have found 3 images for this vehicle.").
    static QString imageCountText(const AppProvider &provider);

    // "Auction Images" under the documents folder; empty when there is no documents folder.
    static QString photoCacheFolder();
    // The cache file of `vin`; empty for a name that is not made of A-Z and 0-9
    // only, which could lead out of the folder.
    static QString photoCachePath(const QString &vin);
    // Narrows a cache that an earlier build left readable by others (folder
    // 0700, photos 0600): its names tell which VINs the user looked up.
    static void narrowPhotoCache();

    // A vehicle name longer than this takes two lines, and the parts under the
    // header move down.
    static constexpr int kLongNameLength = 36;

    // The state the screen shows.
    bool hasImage() const { return m_hasImage; }
    bool cachedImage() const { return m_cachedImage; }
    QString cachedImagePath() const { return m_cachedImagePath; }
    bool decodeSaved() const { return m_decodeSaved; }
    bool historyExists() const { return m_historyExists; }
    QString historyUrl() const { return m_historyUrl; }
    bool saving() const { return m_saving; }

protected:
    QWidget *build() override;

private:
    // The steps that wait (the photo, saving the decode, the records check):
    // coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    QWidget *_buildMainView();
    QWidget *_buildVehicleInfoSection(AppProvider &provider);
    QWidget *_buildImage(AppProvider &provider, int nameLength);
    QWidget *_buildAuctionIcons(AppProvider &provider, int nameLength);
    QWidget *_buildSpecificationsSection(int nameLength);
    QWidget *_buildButtonSection(AppProvider &provider);

    void setSaving(bool saving);
    void setLoading();
    // Whether the screen is still on show (not closed or replaced).
    bool onShow() const;
    // Leaves the screen for `screen`, in its place.
    void replaceWith(QWidget *screen);
    // The key of the user's list in the store.
    QString storeKey() const;

    bool m_cachedImage = false;
    QString m_cachedImagePath;
    bool m_historyExists = false;
    QString m_historyUrl;
    bool m_hasImage = false;
    bool m_plate = false;
    int m_extraHeight = 0;
    bool m_saving = false;
    AppProvider *m_provider = nullptr;
    DBProvider *m_dbProvider = nullptr;
    std::vector<Spec> m_specs;
    bool m_decodeSaved = false;
    bool m_left = false;

    // Kept across builds: the grid keeps its scroll position, the pictures
    // their loads.
    sardel::ScrollArea *m_grid;
    PreviewPhoto *m_photo;
    sardel::NetworkImage *m_logo;
};

} // namespace korvo
