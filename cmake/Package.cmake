# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (scripts/package.sh): orvel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvel)
set(CPACK_PACKAGE_VENDOR "Orvel developers")
# The package is not released and the project has no public contact: its
# maintainer is whoever builds it, named as Debian's own tools take it
# (DEBFULLNAME and DEBEMAIL), else an address under .invalid, the domain
# reserved for addresses that reach no one.
set(ORVEL_NO_CONTACT "Orvel developers <nobody@orvel.invalid>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" MATCHES "[<>]")
  set(CPACK_PACKAGE_CONTACT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
else()
  set(CPACK_PACKAGE_CONTACT "${ORVEL_NO_CONTACT}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text reader that reads a file aloud line by line")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvel reads a plain text file aloud, line by line, with the voices of eSpeak NG
and Flite, or renders the same reading into a WAV file. Its window has a
Japanese user interface; Japanese text is read with MeCab and KANJIDIC.
Comment lines, line numbers and notices can each have a voice of their own,
and a user lexicon sets the readings of words. orvel-cli reads without a
window, for batch conversion into WAV files.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Read at run time, not linked: voices, the Japanese dictionaries, the window's
# font, the opener of the help links and Qt's own Japanese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "espeak-ng-data, mecab-ipadic-utf8, kanjidic, fonts-ipafont-gothic, xdg-utils, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")
# speech-dispatcher: sd_orvel gives the whole desktop Orvel's voices through it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mbrola, speech-dispatcher")
# The module's settings under /etc are the administrator's: an upgrade keeps their changes.
if(IS_ABSOLUTE "${ORVEL_SPEECHD_CONF_DIR}")
  file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "${ORVEL_SPEECHD_CONF_DIR}/orvel.conf\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
endif()
include(CPack)
