#!/usr/bin/env bash
# The screen tour: every page of the frame and the screens pushed on the main
# roads (lookup, preview, report generation, incorrect VIN, classic picker,
# upcoming services, plans, checkout, store, account, support, reports, order
# history, sign-in), with the dialogs, toasts and snackbars met on the way,
# against the stand-in services, in the eight languages, at the default window
# size and at 1200x650 (the window's minimum).
#
#   tools/look/tour.sh OUTDIR [LANG...]     (after a test build; KORVO_LOOK_BUILD
#   names its folder, build-tests by default)
#
# LANG: en de es fr ar zh pt th (default: all eight). Every picture lands in
# OUTDIR as LANG_SIZE_ROAD-SHOT.png, SIZE being "default" or "1200x650"; the
# program's console and the played steps of a run stay in OUTDIR/runs/.
# TOUR_ROADS="home checkout" limits the roads; TOUR_JOBS=N runs N programs at
# once (default 2), each on an X server of its own.
#
# The roads are the step files beside this script (ROAD_en.txt, played with
# the language's locale, and ROAD_ar.txt for Arabic, whose layout is mirrored).
# Their clicks are placed for the default size: each picture is taken there,
# then the window is shrunk to 1200x650 for the second picture and grown back
# before the road goes on. A click a translation can move is a tour step of its
# own, "tap TARGET X Y": played as "click X Y" (the English or Arabic place),
# it is moved inside the program onto the widget TARGET names (an object name,
# "name@N" for the N-th of that name, "name:ROW" for a row of a list), wherever
# the language puts it, by the click locator preloaded into the program
# (tools/look/click_locator.cpp). OUTDIR/runs/LANG_ROAD-clicks.txt tells, for
# every click, which widgets it landed on.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
[ $# -ge 1 ] || { sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
out="$1"
shift
langs=("$@")
[ ${#langs[@]} -gt 0 ] || langs=(en de es fr ar zh pt th)
bin="${KORVO_LOOK_BUILD:-$repo/build-tests}"
standin="$bin/tests/bin/korvo-standin"
[ -x "$standin" ] && [ -f "$bin/tests/bin/korvo-look-locator.so" ] && [ -x "$bin/runtree/korvodesktopapp" ] || { echo "tour: build the tests first ($bin)"; exit 2; }
. "$here/taps.sh"
mkdir -p "$out/runs"
out=$(readlink -f "$out")

# road: steps (without _en/_ar), scenario, decoded VINs to seed, signed in (1) or out (0)
roads=(
  "frame|frame_signed_in|signed_in.json|0|1"
  "signedout|frame_signed_out|auth.json|0|0"
  "signin|auth_signin|auth.json|0|0"
  "home|home|signed_in.json|0|1"
  "road|road|vin_lookup.json|0|1"
  "errorvin|error_vin|incorrect_vin.json|0|1"
  "classic|classic|classic.json|0|1"
  "upcoming|upcoming|upcoming_services.json|0|1"
  "checkout|checkout|checkout.json|0|1"
  "checkoutfail|checkout_failed|checkout_register_fails.json|0|1"
  "store|store|store_no_credits.json|0|1"
  "plansdown|store_plans_down|store_plans_down.json|0|1"
  "orders|order_history|order_history.json|0|1"
  "reports|reports|reports.json|0|1"
  "decoded|reports_decoded|signed_in.json|16|1"
  "account|account|account.json|0|1"
  "support|support|account.json|0|1"
)

locale_of() {
  case "$1" in
    en) echo en_US.UTF-8 ;; de) echo de_DE.UTF-8 ;; es) echo es_ES.UTF-8 ;; fr) echo fr_FR.UTF-8 ;;
    ar) echo ar_SA.UTF-8 ;; zh) echo zh_CN.UTF-8 ;; pt) echo pt_PT.UTF-8 ;; th) echo th_TH.UTF-8 ;;
    *) return 1 ;;
  esac
}

# The step file of a road in a language: the English steps (or the Arabic
# ones), the locale set, and every shot taken at both sizes; the taps go to
# the file TAPS names, in the order they are played.
steps_for() {
  local road="$1" lang="$2" taps="$3" file
  if [ "$lang" = ar ] && [ -f "$here/${road}_ar.txt" ]; then file="$here/${road}_ar.txt"
  elif [ -f "$here/${road}_en.txt" ]; then file="$here/${road}_en.txt"
  elif [ -f "$here/${road}.txt" ]; then file="$here/${road}.txt"
  else return 1; fi
  echo "env LANG=$(locale_of "$lang")"
  echo "env LC_ALL=$(locale_of "$lang")"
  grep -v -e '^env LANG=' -e '^env LC_ALL=' "$file" >"$taps.steps"
  look_steps "$taps.steps" "$taps" | while read -r verb rest; do
    if [ "$verb" = shot ]; then
      echo "shot default__$rest"
      echo "resize 1200 650"
      echo "wait 1"
      echo "shot 1200x650__$rest"
      echo "resize 1280 900"
      echo "wait 1"
    else
      echo "$verb $rest"
    fi
  done
  rm -f "$taps.steps"
}

run_one() {
  local lang="$1" entry="$2"
  local name road scenario seed signed
  IFS='|' read -r name road scenario seed signed <<<"$entry"
  local run="$out/runs/${lang}_$name" home="$out/runs/${lang}_$name-home"
  rm -rf "$run" "$home"
  mkdir -p "$home/.config/korvo"
  local steps
  steps=$(mktemp)
  if ! steps_for "$road" "$lang" "$run-taps.txt" >"$steps.body"; then rm -f "$steps" "$steps.body"; return; fi
  echo "env KORVO_SYSFS_NET=$repo/tests/fixtures/net/wired" >"$steps"
  cat "$steps.body" >>"$steps"
  rm -f "$steps.body"
  if [ "$signed" = 1 ]; then
    "$standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
    [ "$seed" = 0 ] || "$standin" --seed-decoded ann@example.com "$seed" "$home" >/dev/null
  fi
  "$standin" "$repo/tests/fixtures/standin/$scenario" "$home/.config/korvo/deployment.json" >"$run-standin.log" 2>&1 &
  local services=$!
  sleep 1
  LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$bin/runtree/korvodesktopapp" "$run" "$steps" \
    >/dev/null 2>&1 || true
  kill "$services" 2>/dev/null
  wait "$services" 2>/dev/null
  rm -f "$steps" "$run-taps.txt"
  [ -f "$run-taps.txt.clicks" ] && mv "$run-taps.txt.clicks" "$run-clicks.txt"
  local picture base
  for picture in "$run"/*__*.png; do
    [ -e "$picture" ] || continue
    base=$(basename "$picture" .png)
    mv "$picture" "$out/${lang}_${base%%__*}_${name}-${base#*__}.png"
  done
  rm -rf "$home"
}

selected=()
for entry in "${roads[@]}"; do
  name="${entry%%|*}"
  if [ -n "${TOUR_ROADS:-}" ] && ! [[ " $TOUR_ROADS " == *" $name "* ]]; then continue; fi
  selected+=("$entry")
done

jobs=${TOUR_JOBS:-2}
for lang in "${langs[@]}"; do
  locale_of "$lang" >/dev/null || { echo "tour: unknown language $lang"; continue; }
  for entry in "${selected[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
    run_one "$lang" "$entry" &
  done
done
wait
echo "tour: $(ls "$out"/*.png 2>/dev/null | wc -l) pictures in $out"
