#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing.
#   scripts/setup-deps.sh          what the program needs to build and run
#   scripts/setup-deps.sh --tests  that, and what the tests, benchmarks and fuzz targets need
set -euo pipefail

# Building the program, and what it uses at run time (fonts, xdg-utils for the
# link handler and for opening links).
packages=(
  build-essential cmake ninja-build ccache pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svgwidgets6 qt6-qpa-plugins qcoro-qt6-dev
  nlohmann-json3-dev libssl-dev openssl zlib1g-dev libfontconfig-dev libphonenumber-dev libxcb1-dev
  fonts-inter fonts-dejavu-core fonts-tlwg-loma-otf fonts-wqy-microhei
  fonts-font-awesome fonts-materialdesignicons-webfont
  xdg-utils
)
case "${1:-}" in
  "") ;;
  --tests)
    packages+=(
      clang libclang-rt-14-dev libxcb-xtest0-dev libsqlite3-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      xvfb xauth tesseract-ocr tesseract-ocr-eng xdotool x11-apps imagemagick
      desktop-file-utils appstream
    ) ;;
  *) echo "usage: scripts/setup-deps.sh [--tests]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
