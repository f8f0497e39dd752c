#!/usr/bin/env bash
# Installs the Debian packages Orvel needs (only when some are missing),
# then configures and builds into build/. Only the sound client library and
# tools: a desktop has its own sound server, and this never replaces it.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev
  libespeak-ng-dev espeak-ng-data espeak-ng
  flite1-dev flite
  libmecab-dev mecab-ipadic-utf8 mecab-utils
  # Readings of the kanji MeCab's dictionary does not know.
  kanjidic
  libpulse-dev pulseaudio-utils
  libsoxr-dev libsndfile1-dev libicu-dev libsonic-dev
  libgtest-dev clang-format
  fonts-ipafont-gothic
  qt6-translations-l10n xdg-utils
  # Renders the program's icon from its SVG drawing at build time.
  librsvg2-bin
  # Japanese manual pages: bench_readings measures Latin words in real technical text.
  manpages-ja
  # The Debian package (scripts/package.sh: dpkg-shlibdeps) and the checks of
  # what it installs: menu entry, software centre data, manual pages.
  dpkg-dev desktop-file-utils appstream man-db
)
# The fuzz harnesses are built with clang and its libFuzzer.
[[ "${ORVEL_FUZZ:-OFF}" == "ON" ]] && PACKAGES+=(clang libclang-rt-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# scripts/package.sh configures and builds on its own.
[[ "${ORVEL_SETUP_ONLY:-}" == "1" ]] && exit 0

BUILD_DIR=${ORVEL_BUILD_DIR:-build}
WERROR=OFF
[[ "${CI:-}" == "true" ]] && WERROR=ON
if [[ "${ORVEL_FUZZ:-OFF}" == "ON" ]]; then
  # Only the harnesses and what they link are built.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DORVEL_FUZZ=ON > /dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target fuzzers
  exit 0
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DORVEL_WERROR="$WERROR" -DORVEL_SANITIZE="${ORVEL_SANITIZE:-OFF}" > /dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
