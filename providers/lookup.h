#pragma once
// A lookup: one search for a vehicle (a VIN, the sample, a plate, a classic
// vehicle, the incorrect-VIN screen's suggestions, the upcoming services) or one
// vehicle the user puts on show from a list. What a lookup shows (the vehicle on
// show, the classic vehicle, the suggestions, the plate, the auction images and
// the loading flag) is written only through its Lookup, and a Lookup that is no
// longer the current one writes nothing: a late answer cannot change what a
// later lookup shows, whoever forgets to check.
//
// A lookup is current from AppProvider::beginLookup (which clears the loading
// flag of the one before) until the next one begins,
// until the searching screen shown for it leaves the stack, or, for one begun
// from a screen, until that screen leaves its stack.

#include "models/classic_vehicle.h"
#include "models/suggestion.h"
#include "models/vehicle.h"
#include "sardel/ui/step.h"

#include <nlohmann/json.hpp>

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace korvo {

class AppProvider;

class Lookup
{
public:
    // Belongs to no lookup: it is never current and writes nothing.
    Lookup() = default;

    bool isCurrent() const;
    // A step bound to this lookup goes on only while it is current.
    sardel::Binding binding() const;

    // ---- What the lookup shows. Each write notifies; none does anything once
    // the lookup is no longer current.
    void showVehicle(std::optional<Vehicle> vehicle) const;
    void showClassicVehicle(std::optional<ClassicVehicle> vehicle) const;
    // Forgets the vehicle on show and its images.
    void forgetVehicle() const;
    void setLoading(bool value) const;
    void setIsSampleReport(bool value) const;
    // "blured" (a text, empty when absent) and "image_count" (a whole number, 0 when
    // absent). Throws RecordError on another kind; nothing changes then.
    void setAuctionImages(const nlohmann::ordered_json &map) const;
    void setImageSource(const QString &source) const;
    // As AppProvider::setLicensePlate, for the plate this lookup searches.
    void setLicensePlate(const QString &plate) const;
    // `unavailable`: no readable list came (not: a list without suggestions).
    void setSuggestions(std::vector<Suggestion> suggestions, bool unavailable = false) const;

private:
    friend class AppProvider;
    Lookup(AppProvider *app, quint64 id);
    // The state, while this lookup is the current one.
    AppProvider *current() const;

    QPointer<AppProvider> m_app;
    quint64 m_id = 0;
};

} // namespace korvo
