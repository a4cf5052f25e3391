/*
 * Shows the account snackbars on the root layer and closes them by id, though the layer tells
 * which id is showing only through its shown and closed signals. follow() wires those signals once
 * per layer into one shared Watch; closeAccountNotice closes the showing snackbar at once and
 * marks a waiting one cancelled, so it is closed as soon as it appears.
 */
#include "pages/account/account_notices.h"

#include "sardel/ui/icon_font.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"

#include <QColor>
#include <QPointer>

#include <set>

namespace korvo {

namespace {

// Which notice shows: the layer tells ids only through its signals.
struct Watch
{
    int showing = 0;
    // Closed while still waiting for their turn: closed as soon as they show.
    std::set<int> cancelled;
};

Watch &watch()
{
    static Watch state;
    return state;
}

void follow(sardel::SnackbarLayer *layer)
{
    static QPointer<sardel::SnackbarLayer> followed;
    if (followed == layer)
        return;
    followed = layer;
    // A new layer starts with a fresh Watch, since the old layer's ids mean nothing on it.
    watch() = Watch{};
    QObject::connect(layer, &sardel::SnackbarLayer::shown, layer, [layer](int id) {
        watch().showing = id;
        if (watch().cancelled.erase(id))
            QMetaObject::invokeMethod(layer, [layer, id] {
                if (watch().showing == id)
                    layer->closeCurrent();
            }, Qt::QueuedConnection);
    });
    QObject::connect(layer, &sardel::SnackbarLayer::closed, layer, [](int id) {
        if (watch().showing == id)
            watch().showing = 0;
    });
}

} // namespace

int showAccountNotice(const QString &title, const QString &message, const char16_t *icon,
                      std::optional<int> durationMs, std::optional<QColor> iconColour, bool progress)
{
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    if (!layer)
        return 0;
    follow(layer);
    sardel::SnackbarOptions options;
    options.title = title;
    options.message = message;
    if (icon) {
        options.icon = sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons, icon);
        options.iconFamily = sardel::IconFont::family(sardel::IconSet::MaterialCommunityIcons);
    }
    options.iconColor = iconColour;
    options.background = QColor(0xFF303030);
    options.foreground = Qt::white;
    options.durationMs = durationMs;
    options.floating = true;
    options.progress = progress;
    return layer->show(options);
}

int showAccountError(const QString &message)
{
    return showAccountNotice(sardel::tr(QStringLiteral("error")), message, u"alert-circle-outline", 5000);
}

void closeAccountNotice(int id)
{
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    // Id 0 is what showAccountNotice returns without a layer, so it names no snackbar.
    if (!layer || id == 0)
        return;
    // With no snackbar on the layer, the id has already closed and is not recorded.
    if (watch().showing == id)
        layer->closeCurrent();
    else if (layer->hasSnackbars())
        watch().cancelled.insert(id);
}

} // namespace korvo
