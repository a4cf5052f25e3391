#!/bin/sh
# Renders the product's pictures from their SVG sources into assets/images.
# The PNGs are committed, so only someone who redraws a picture needs this.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
images=$(cd "$here/../../assets/images" && pwd)
mkdir -p "$images/icons" "$images/benefits"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render.sh: rsvg-convert is missing; install it with: apt-get install librsvg2-bin" >&2
    exit 1
fi

# render SOURCE OUTPUT WIDTH HEIGHT
render() {
    rsvg-convert --width "$3" --height "$4" --format png --output "$2" "$1"
    # Lossless recompression when the tool is there; the pictures are fine without it.
    if command -v optipng >/dev/null 2>&1; then
        optipng -quiet -o5 -strip all "$2"
    fi
    echo "$2: $3x$4"
}

render "$here/splash.svg" "$images/splash.png" 1600 1000
render "$here/logo.svg" "$images/AppLogo.png" 480 120
render "$here/mark.svg" "$images/mainLogo.png" 256 256
render "$here/pointer.svg" "$images/pointer.png" 48 48
render "$images/app_icon.svg" "$images/app_icon.png" 256 256
render "$images/app_icon.svg" "$images/app_icon_48.png" 48 48
# The record-card pictures of the vehicle preview: drawn on a 48 grid, shown
# 30 high, rendered at twice that for sharp edges on high-density screens.
for icon in auction_records title_records owner_records service_records; do
    render "$here/icons/$icon.svg" "$images/icons/$icon.png" 60 60
done
# The upcoming-services result: its vehicle (shown 120 high), the banner's
# picture (shown as high as the 320 banner) and the repair-difficulty gauges
# (shown 70 high), each at twice its size.
render "$here/service_vehicle.svg" "$images/2.png" 480 240
render "$here/recall_upsell.svg" "$images/recall-upsell.png" 600 640
for level in good normal average poor; do
    render "$here/difficulty/$level.svg" "$images/$level.png" 400 224
done
# The sign-up screen's benefit pictures: drawn on a 48 grid, shown 60 by 60,
# rendered at twice that.
for picture in laptop-search tools report; do
    render "$here/benefits/$picture.svg" "$images/benefits/$picture.png" 120 120
done
