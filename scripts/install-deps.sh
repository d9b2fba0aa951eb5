#!/usr/bin/env bash
# Installs the Debian packages Tenderloom builds, runs and tests with.
# Only what is missing is installed; when everything is present this prints nothing.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang ccache
  # windows (with Qt's own Chinese texts) and PDF viewing
  qt6-base-dev qt6-translations-l10n libpoppler-qt6-dev
  # PDF structure, drawing, fonts
  libqpdf-dev libcairo2-dev libpango1.0-dev libjpeg-dev fonts-noto-cjk
  # compression, XML, database, crypto
  zlib1g-dev libxml2-dev libsqlite3-dev libssl-dev
  # the programs' memory allocator (the check engine decodes and frees on several threads)
  libjemalloc-dev
  # disc burning
  libburn-dev libisofs-dev
  # spreadsheets (liborcus: the tests read the grid export back with it)
  liborcus-dev libixion-dev libboost-dev libxlsxwriter-dev
  # barcodes
  libzint-dev
  # tests and benchmarks, and the real peers the interop tests run against
  libgtest-dev libgmock-dev libbenchmark-dev
  zip unzip qpdf poppler-utils sqlite3 libxml2-utils xorriso xvfb xauth zbar-tools python3
  imagemagick
  # a FUSE view of a folder, put in place of a program folder by the folder tests
  bindfs
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "install-deps: missing packages (${missing[*]}) and not root; install them or run as root" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
