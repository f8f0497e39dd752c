#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix, as `cmake --install` or the
# Debian package would, and uses it as a user would: the console reader reads
# the installed sample into a WAV file with the installed settings and lexicon,
# and the menu entry, the software centre data and the manual pages are checked
# with the tools a desktop uses. Then the per-user install into ~/.local of a
# private HOME, whose share/orvel is also the user's data folder.
#
#   test_install.sh BUILD_DIR
set -euo pipefail
build=${1:?"usage: test_install.sh BUILD_DIR"}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

# What the prefix holds: the two programs (no test or benchmark helper), their data,
# the icon in every size, the menu entry, the metadata and the manual pages.
expected=(
  bin/orvel bin/orvel-cli
  share/orvel/application-lexicon.txt share/orvel/sample-ja.txt share/orvel/sample.ini
  share/icons/hicolor/scalable/apps/orvel.svg
  share/applications/io.github.orvel.Orvel.desktop
  share/metainfo/io.github.orvel.Orvel.metainfo.xml
  share/man/man1/orvel.1.gz share/man/man1/orvel-cli.1.gz
  share/doc/orvel/copyright share/doc/orvel/changelog.gz
  libexec/speech-dispatcher-modules/sd_orvel etc/speech-dispatcher/modules/orvel.conf
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/orvel.png")
done
for f in "${expected[@]}"; do
  [[ -s "$prefix/$f" ]] || fail "$f is not installed"
done
# The licence file is the machine-readable form Debian's tools read, and it
# credits the dictionary data read at run time.
head -n 1 "$prefix/share/doc/orvel/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
grep -q 'KANJIDIC' "$prefix/share/doc/orvel/copyright" || fail "the copyright file does not credit KANJIDIC"
gzip -t "$prefix/share/doc/orvel/changelog.gz" || fail "changelog.gz is no gzip file"
programs=$(cd "$prefix/bin" && ls)
[[ "$programs" == $'orvel\norvel-cli' ]] || fail "bin holds more than the two programs: $programs"

# The user's folders are empty ones of this test; no sound server is reachable,
# which a WAV file does not need.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_STATE_HOME=$work/state
export PULSE_SERVER=unix:/nonexistent
mkdir -p "$HOME"
cli=$prefix/bin/orvel-cli

voices=$("$cli" voices) || fail "orvel-cli voices failed"
grep -q . <<< "$voices" || fail "orvel-cli voices lists no voice"

# The application lexicon is the installed one, found from the program's folder:
# the same entries as the build's (an unreadable one lists none).
listed=$("$cli" lexicon list --application) || fail "orvel-cli lexicon list --application failed"
[[ -n "$listed" && "$listed" == "$("$build/app/orvel-cli" lexicon list --application)" ]] ||
  fail "the installed application lexicon lists other entries than the build's"

cd "$work"
"$cli" read "$prefix/share/orvel/sample-ja.txt" --settings "$prefix/share/orvel/sample.ini" \
  --wav out.wav --yes 2> read.log || { cat read.log >&2; fail "orvel-cli read"; }

# The WAV file: walks its chunks for the format's byte rate and the data's size.
le() { od -An -t u"$2" -j "$1" -N "$2" out.wav | tr -d ' '; }
[[ $(head -c 4 out.wav) == RIFF && $(dd if=out.wav bs=1 skip=8 count=4 status=none) == WAVE ]] ||
  fail "out.wav is not a WAV file"
size=$(stat -c %s out.wav)
pos=12 rate=0 data=0 data_at=0
while ((pos + 8 <= size)); do
  id=$(dd if=out.wav bs=1 skip="$pos" count=4 status=none)
  len=$(le $((pos + 4)) 4)
  case "$id" in
    "fmt ") rate=$(le $((pos + 16)) 4) ;;
    data) data=$len data_at=$((pos + 8)) && break ;;
  esac
  pos=$((pos + 8 + len + len % 2))
done
((rate > 0 && data > 0)) || fail "out.wav has no format or no audio (byte rate $rate, data $data)"
# The sample is a dozen lines spoken with line numbers and notices: tens of seconds.
tenths=$((data * 10 / rate))
echo "out.wav: $((tenths / 10)).$((tenths % 10)) s"
((tenths >= 100 && tenths <= 3000)) || fail "out.wav plays $((tenths / 10)).$((tenths % 10)) s, not the sample's reading"
# Speech, not silence: most of the samples are not zero.
nonzero=$(tail -c +$((data_at + 1)) out.wav | head -c "$data" | tr -d '\0' | wc -c)
((nonzero * 4 > data)) || fail "out.wav is mostly silence ($nonzero of $data bytes not zero)"
# And the very reading the build's program gives with the same files.
"$build/app/orvel-cli" read "$prefix/share/orvel/sample-ja.txt" --settings "$prefix/share/orvel/sample.ini" \
  --wav build.wav --yes 2> build-read.log || { cat build-read.log >&2; fail "the build's orvel-cli read"; }
cmp -s out.wav build.wav || fail "the installed program reads the sample otherwise than the build's"

# The speech-dispatcher module, driven as the server drives it, speaks a
# Japanese message with the installed data exactly as the build's module does.
module_session() {
  local line
  coproc SD { timeout 60 "$1" "$prefix/etc/speech-dispatcher/modules/orvel.conf" 2> /dev/null; }
  printf 'INIT\nAUDIO\naudio_output_method=server\n.\nSET\nlanguage=ja\n.\nSPEAK\n<speak>今日はGitHubで確認</speak>\n.\n' >&"${SD[1]}"
  while IFS= read -r line 2> /dev/null; do
    printf '%s\n' "$line"
    [[ "$line" == "702 END" || "$line" == 70[34]* ]] && break
  done <&"${SD[0]}"
  printf 'QUIT\n' >&"${SD[1]}"
  wait "$SD_PID" || true
}
module_session "$prefix/libexec/speech-dispatcher-modules/sd_orvel" > module.txt
module_session "$build/speechd/sd_orvel" > build-module.txt
grep -q '^299 OK LOADED SUCCESSFULLY$' module.txt && grep -q '^705 AUDIO$' module.txt &&
  grep -q '^702 END$' module.txt || { head -c 2000 module.txt >&2; fail "the installed sd_orvel did not speak"; }
cmp -s module.txt build-module.txt || fail "the installed sd_orvel speaks otherwise than the build's"

desktop-file-validate "$prefix/share/applications/io.github.orvel.Orvel.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.orvel.Orvel.metainfo.xml" > appstream.log ||
  { cat appstream.log >&2; fail "appstreamcli validate"; }

# The pages hold Japanese, which troff sets only for a UTF-8 locale, whatever the test's own.
for page in orvel orvel-cli; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" > "$page.txt" 2> "$page.err" ||
    { cat "$page.err" >&2; fail "man -l $page.1"; }
  [[ ! -s "$page.err" ]] || { cat "$page.err" >&2; fail "man -l $page.1 warns"; }
  grep -q "$page" "$page.txt" || fail "man -l $page.1 renders nothing"
done
echo "installed prefix checked"

# The per-user install of the README, with XDG_DATA_HOME at its default: the
# prefix's share/orvel is then the user's data folder too. The shipped files
# stay as installed, the user's words go to a file of their own, and
# installing again keeps them.
user=$work/user
(
  export HOME=$user LC_ALL=C.UTF-8
  unset XDG_CONFIG_HOME XDG_DATA_HOME
  mkdir -p "$HOME"
  local_prefix=$HOME/.local
  cmake --install "$build" --prefix "$local_prefix" > "$work/install-local.log" ||
    { cat "$work/install-local.log" >&2; fail "cmake --install --prefix ~/.local"; }
  shipped=$local_prefix/share/orvel
  # The installed files with their checksums, the user's lexicon and its lock aside.
  shipped_state() {
    (cd "$shipped" && find . ! -type d ! -name lexicon.txt ! -name lexicon.txt.lock | sort | xargs sha256sum)
  }
  installed=$(shipped_state)
  [[ -n "$installed" && ! -e "$shipped/lexicon.txt" ]] ||
    fail "the install put a user lexicon in \$HOME/.local/share/orvel"
  cli=$local_prefix/bin/orvel-cli

  mine=$("$cli" lexicon list) || fail "orvel-cli lexicon list (~/.local)"
  [[ -z "$mine" ]] || fail "a fresh user's lexicon lists the shipped entries: $(head -n 3 <<< "$mine")"
  add_word() {
    "$cli" lexicon add "$@" > "$work/add.log" 2>&1 || { cat "$work/add.log" >&2; fail "orvel-cli lexicon add $*"; }
  }
  add_word 猫又 名詞 ネコマタ
  add_word 化猫 名詞 バケネコ
  mine=$("$cli" lexicon list) || fail "orvel-cli lexicon list (~/.local)"
  [[ "$mine" == $'猫又\t名詞\tネコマタ\n化猫\t名詞\tバケネコ' ]] ||
    fail "the user's lexicon lists other than the two words added: $mine"
  grep -q '猫又' "$shipped/lexicon.txt" || fail "the words are not in \$HOME/.local/share/orvel/lexicon.txt"
  ! grep -q '猫又' "$shipped/application-lexicon.txt" || fail "lexicon add wrote the installed application lexicon"
  listed=$("$cli" lexicon list --application) || fail "orvel-cli lexicon list --application (~/.local)"
  [[ "$listed" == "$("$build/app/orvel-cli" lexicon list --application)" ]] ||
    fail "the installed application lexicon changed or lists the user's words"

  cmake --install "$build" --prefix "$local_prefix" > "$work/install-local.log" ||
    { cat "$work/install-local.log" >&2; fail "cmake --install --prefix ~/.local, again"; }
  [[ "$("$cli" lexicon list)" == "$mine" ]] || fail "installing again changed the user's lexicon"
  # Every installed file as it was installed, and nothing else came beside them.
  now=$(shipped_state)
  [[ "$now" == "$installed" ]] || fail "share/orvel changed: $(diff <(echo "$installed") <(echo "$now"))"
)
echo "per-user install in ~/.local checked"
