#pragma once
// Measures and drawing helpers the vehicle preview's parts share.

#include <QColor>
#include <QRect>
#include <QRectF>
#include <Qt>

class QPainter;
class QWidget;

namespace korvo::preview {

constexpr int kMaxWidth = 1200;
constexpr int kButtonRowHeight = 70;
constexpr int kHeaderWithPhoto = 258;
constexpr int kHeaderWithoutPhoto = 190;
constexpr int kHeaderRadius = 25;
constexpr int kLogoWidth = 140;
constexpr int kPhotoWidth = 200;
constexpr int kPhotoHeight = 170;
constexpr int kPhotoRadius = 15;
// The photo card sits this far from the leading edge and reaches this far up
// into the header; the header's second row starts beside it.
constexpr int kPhotoInset = 20;
constexpr int kPhotoIntoHeader = 120;
constexpr int kBesidePhoto = 240;
// A second line of the vehicle name.
constexpr int kNameLineHeight = 30;
constexpr int kRecordRowHeight = 140;
constexpr int kRecordSpacing = 5;
constexpr int kSpecRowHeight = 90;
constexpr int kSpecRowSpacing = 25;
constexpr int kSpecColumnSpacing = 15;

QColor brand();

// Text placed on the leading side whatever the text's own direction: a VIN or
// a vehicle name stays on the right in Arabic too.
Qt::Alignment leadingText(Qt::Alignment vertical = Qt::AlignVCenter);

bool rightToLeft(const QWidget *widget);

// `rect` laid out from the left, placed from the right edge of a parent `width`
// wide in right-to-left languages.
QRect leading(const QRect &rect, int width, bool rtl);

// A soft shadow under a rounded shape: a few widening, fading outlines.
void paintSoftShadow(QPainter &painter, const QRectF &shape, qreal radius, int spread = 4);

} // namespace korvo::preview
