// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

// One Japanese text in UTF-8, Shift-JIS (CP932) and EUC-JP, written out byte
// by byte so that no conversion of ours makes a test's input. Long enough
// that each form is valid in its own character set only.
namespace EncodedTexts {

inline const std::string kUtf8 = "吾輩は猫である。\r\n名前はまだ無い。\r\n今日は良い天気です。\r\n";
inline const std::string kSjis =
    "\x8c\xe1\x94\x79\x82\xcd\x94\x4c\x82\xc5\x82\xa0\x82\xe9\x81\x42\r\n"
    "\x96\xbc\x91\x4f\x82\xcd\x82\xdc\x82\xbe\x96\xb3\x82\xa2\x81\x42\r\n"
    "\x8d\xa1\x93\xfa\x82\xcd\x97\xc7\x82\xa2\x93\x56\x8b\x43\x82\xc5\x82\xb7\x81\x42\r\n";
inline const std::string kEuc =
    "\xb8\xe3\xc7\xda\xa4\xcf\xc7\xad\xa4\xc7\xa4\xa2\xa4\xeb\xa1\xa3\r\n"
    "\xcc\xbe\xc1\xb0\xa4\xcf\xa4\xde\xa4\xc0\xcc\xb5\xa4\xa4\xa1\xa3\r\n"
    "\xba\xa3\xc6\xfc\xa4\xcf\xce\xc9\xa4\xa4\xc5\xb7\xb5\xa4\xa4\xc7\xa4\xb9\xa1\xa3\r\n";

// A text of kana only, in UTF-8 and EUC-JP: its EUC-JP form is valid
// Shift-JIS too, as half-width katakana and kanji nobody writes.
inline const std::string kKanaUtf8 = "アイウエオ カキクケコ\r\nきょうは いい てんきです。\r\n";
inline const std::string kKanaEuc =
    "\xa5\xa2\xa5\xa4\xa5\xa6\xa5\xa8\xa5\xaa\x20\xa5\xab\xa5\xad\xa5\xaf\xa5\xb1\xa5\xb3\r\n"
    "\xa4\xad\xa4\xe7\xa4\xa6\xa4\xcf\x20\xa4\xa4\xa4\xa4\x20\xa4\xc6\xa4\xf3\xa4\xad"
    "\xa4\xc7\xa4\xb9\xa1\xa3\r\n";

// Bytes of the first line of the Shift-JIS and EUC-JP forms, with its line
// end; and of the first two lines of the UTF-8 form.
inline const std::size_t kLegacyFirstLine = 18;
inline const std::size_t kUtf8FirstTwoLines = 52;

} // namespace EncodedTexts
