#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages Orvel needs (only when some are missing),
# then configures and builds into build/. Only the sound client library and
# tools: a desktop has its own sound server, and this never replaces it.
#
# ORVEL_SANITIZE=ON or ORVEL_FUZZ=ON makes instead the one clang build with
# AddressSanitizer, UndefinedBehaviorSanitizer and the libFuzzer harnesses,
# in $ORVEL_BUILD_DIR or build-asan/: all of it with ORVEL_SANITIZE, only the
# harnesses and what they link with ORVEL_FUZZ alone.
#
# Every build compiles through ccache. Its cache is the user's own
# (CCACHE_DIR, by default ${XDG_CACHE_HOME:-~/.cache}/ccache), outside the
# clone, so a developer's builds and a fresh clone's share it.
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
  # Opus files are encoded with these directly, at a complexity libsndfile does not offer.
  libopus-dev libogg-dev
  # MP3 through LAME directly, at a faster quality than libsndfile asks for.
  libmp3lame-dev
  libgtest-dev clang-format
  # Every build compiles through it.
  ccache
  fonts-ipafont-gothic
  qt6-translations-l10n xdg-utils
  # Renders the program's icon from its SVG drawing at build time.
  librsvg2-bin
  # Japanese manual pages: bench_readings measures Latin words in real technical text.
  manpages-ja
  # bench/startup.sh times the window on a virtual X server with a window manager;
  # bench/connections.sh follows a reading's connections and threads.
  xvfb openbox libxcb1-dev strace procps
  # The Debian package (scripts/package.sh: dpkg-shlibdeps) and the checks of
  # what it installs: menu entry, software centre data, manual pages.
  dpkg-dev desktop-file-utils appstream man-db
  # sd_orvel's tests and benchmark drive a private speech-dispatcher daemon
  # and its clients (spd-say); the manual ships as info pages.
  speech-dispatcher info
  # The tests decode the MP3 and Opus files with a decoder of their own.
  ffmpeg
  # eSpeak NG's own memory faults are kept from it: a test runs the console reader under valgrind.
  valgrind
  # The console reader's tests make a Shift-JIS locale of their own (localedef).
  locales
  # .ci/run: the tracked sources (git ls-files) and the size check (python3).
  git python3
)
# scripts/package.sh: CPack reads the programs' type with file; lintian checks the package.
[[ "${ORVEL_PACKAGING:-}" == "1" ]] && PACKAGES+=(file lintian)
# The sanitized build, with the fuzz harnesses, is made by clang with its
# sanitizer runtimes and libFuzzer.
CLANG_BUILD=OFF
[[ "${ORVEL_FUZZ:-OFF}" == "ON" || "${ORVEL_SANITIZE:-OFF}" == "ON" ]] && CLANG_BUILD=ON
if [[ "$CLANG_BUILD" == "ON" ]]; then
  PACKAGES+=(clang libclang-rt-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then
    command -v sudo > /dev/null || {
      echo "setup: run this as root, or install sudo, to install these packages" >&2
      exit 1
    }
    SUDO="sudo"
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# scripts/package.sh configures and builds on its own.
[[ "${ORVEL_SETUP_ONLY:-}" == "1" ]] && exit 0

BUILD_DIR=${ORVEL_BUILD_DIR:-build}
[[ "$CLANG_BUILD" == "ON" ]] && BUILD_DIR=${ORVEL_BUILD_DIR:-build-asan}
WERROR=OFF
[[ "${CI:-}" == "true" ]] && WERROR=ON

export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# The launcher carries what makes a result reusable, so that a build started
# by hand in the same folder looks up the same entries: paths inside the clone
# reach the compiler relative to it (CCACHE_BASEDIR), and the working folder,
# which ccache otherwise hashes for -g, is left out (CCACHE_NOHASHDIR); two
# clones at different paths then share their results. The debug information
# of a result made in another clone names that clone's build folder. No
# sloppiness is set: there are no precompiled headers and no __DATE__ or
# __TIME__, and a header written in the same second as a compile only costs
# that compile ccache's direct mode, not the hit.
LAUNCHER="/usr/bin/env;CCACHE_BASEDIR=$PWD;CCACHE_NOHASHDIR=true;ccache"

# Builds the folder $1 (further arguments go to cmake --build), then shows how
# long it took and ccache's hits and misses for this build alone.
build() {
  local dir=$1 start=$SECONDS
  shift
  export CCACHE_STATSLOG
  CCACHE_STATSLOG="$(cd "$dir" && pwd)/ccache-stats.log"
  : > "$CCACHE_STATSLOG"
  cmake --build "$dir" -j"$(nproc)" "$@"
  echo "setup: $dir built in $((SECONDS - start)) s; ccache:"
  ccache --show-log-stats | grep -E '^ *(Cacheable|Hits|Direct|Preprocessed|Misses|Uncacheable|Errors)' || true
  ccache --show-stats | grep -E '^ *Cache size' || true
}

if [[ "$CLANG_BUILD" == "ON" ]]; then
  # One folder for the sanitized tests and the fuzz harnesses, so that they
  # are compiled once; only the harnesses link libFuzzer. A folder configured
  # earlier with another compiler is configured afresh.
  if [[ -f "$BUILD_DIR/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$BUILD_DIR/CMakeCache.txt"; then
    rm -rf "$BUILD_DIR/CMakeCache.txt" "$BUILD_DIR/CMakeFiles"
  fi
  # Warnings are errors in the gcc build only; clang's are shown.
  # -O1 with line tables only: what the sanitizers' reports need, and much
  # quicker to compile than the full debug information.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_LAUNCHER="$LAUNCHER" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
    -DORVEL_WERROR=OFF -DORVEL_SANITIZE=ON -DORVEL_FUZZ=ON > /dev/null
  if [[ "${ORVEL_SANITIZE:-OFF}" == "ON" ]]; then
    build "$BUILD_DIR"
  else
    build "$BUILD_DIR" --target fuzzers
  fi
  exit 0
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER="$LAUNCHER" -DORVEL_WERROR="$WERROR" \
  -DORVEL_SANITIZE=OFF > /dev/null
build "$BUILD_DIR"
