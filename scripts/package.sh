#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package orvel_<version>_<arch>.deb: a Release build in
# build-package/ (or $ORVEL_PACKAGE_DIR) for the prefix /usr, packed by CPack.
# Its dependencies come from the shared libraries the programs link
# (dpkg-shlibdeps) plus the data packages they read at run time.
#
#   scripts/package.sh          # then: sudo apt install ./orvel_1.0.0_amd64.deb
#
# lintian checks the package at the end.
#
# The package is left in the repository's top folder.
set -euo pipefail
cd "$(dirname "$0")/.."

# Installs what the build needs (and dpkg-dev for dpkg-shlibdeps, file for
# CPack, lintian) when missing.
ORVEL_SETUP_ONLY=1 ORVEL_PACKAGING=1 scripts/setup.sh

BUILD_DIR=${ORVEL_PACKAGE_DIR:-build-package}
# Debian's hardening: fortified libc calls, a stack protector and a read-only
# relocation table bound at start. Debian's speech-dispatcher finds its
# output modules in /usr/lib/speech-dispatcher-modules.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_LIBEXECDIR=lib -DORVEL_SPEECHD_CONF_DIR=/etc/speech-dispatcher/modules \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_CXX_FLAGS="-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
# Only what the package holds (the programs, the speech-dispatcher module, the
# icons, the manual pages), not the tests.
cmake --build "$BUILD_DIR" -j"$(nproc)" --target orvel orvel-cli sd_orvel orvel_man orvel_changelog
(cd "$BUILD_DIR" && cpack -G DEB > /dev/null)

deb=$(ls -t "$BUILD_DIR"/orvel_*.deb | head -n 1)
mv -f "$deb" .
deb=$(basename "$deb")
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Depends

# Debian's package checker: an error or a warning fails the build of the
# package; information tags are listed.
tags=$(lintian --info "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -n "$tags" ] && echo "$tags"
if echo "$tags" | grep -qE '^[EW]: '; then
  echo "package: lintian reports errors or warnings" >&2
  exit 1
fi
echo "package: lintian reports no error and no warning"
