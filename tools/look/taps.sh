# Sourced by the look scripts. look_steps STEPS TAPS prints the step file
# STEPS as look plays it: every "tap TARGET X Y" becomes "click X Y" and its
# line "X Y TARGET" goes to the file TAPS, in order, for the click locator
# (tools/look/click_locator.cpp, preloaded into the program) to move that
# click onto the widget TARGET names wherever the language puts it.
# TAPS.clicks gets, for every click, the widgets it landed on.
look_steps() {
  local steps="$1" taps="$2" repo verb rest target x y
  repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
  echo "env LD_PRELOAD=${KORVO_LOOK_BUILD:-$repo/build-tests}/tests/bin/korvo-look-locator.so"
  echo "env KORVO_LOOK_TAPS=$taps"
  echo "env KORVO_LOOK_CLICKS=$taps.clicks"
  : >"$taps"
  while read -r verb rest; do
    if [ "$verb" = tap ]; then
      read -r target x y <<<"$rest"
      echo "$x $y $target" >>"$taps"
      echo "click $x $y"
      # A moved click lands a moment later: what is typed next waits for it.
      echo "wait 0.5"
    else
      echo "$verb $rest"
    fi
  done <"$steps"
}
