// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CodePage.h"
#include "tests/support/EncodedTexts.h"

#include <gtest/gtest.h>

namespace {

class CodePageTest : public ::testing::Test {
protected:
    void TearDown() override { CodePage::set("UTF-8"); }
};

TEST_F(CodePageTest, Utf8RoundTripsThroughUtf16AndQString)
{
    ASSERT_TRUE(CodePage::set("UTF-8"));
    const std::string text = "行目 abc ｱ 𠮷";
    EXPECT_EQ(CodePage::fromUtf16(CodePage::toUtf16(text)), text);
    EXPECT_EQ(CodePage::fromQString(CodePage::toQString(text)), text);
    EXPECT_EQ(CodePage::toQString(text), QString::fromUtf8("行目 abc ｱ 𠮷"));
    EXPECT_EQ(CodePage::toUtf16(text).size(), 11u); // the last character takes a surrogate pair
}

TEST_F(CodePageTest, ShiftJisLocaleNamesBecomeCp932)
{
    for (const char* name : {"SHIFT_JIS", "sjis", "Windows-31J", "cp932"}) {
        ASSERT_TRUE(CodePage::set(name)) << name;
        EXPECT_EQ(CodePage::name(), "CP932") << name;
    }
}

TEST_F(CodePageTest, Cp932ConvertsDoubleByteTextAndKnowsLeadBytes)
{
    ASSERT_TRUE(CodePage::set("CP932"));
    const std::string gyoume = CodePage::fromUtf8("行目");
    EXPECT_EQ(gyoume, "\x8d\x73\x96\xda");
    EXPECT_EQ(CodePage::toUtf8(gyoume), "行目");
    EXPECT_EQ(CodePage::toQString(gyoume), QString::fromUtf8("行目"));
    // Characters only CP932 has (NEC specials, IBM extensions) survive.
    const std::string special = CodePage::fromUtf8("①髙");
    EXPECT_EQ(CodePage::toUtf8(special), "①髙");
    EXPECT_TRUE(CodePage::isLeadByte(0x8d));
    EXPECT_TRUE(CodePage::isLeadByte(0xE0));
    EXPECT_FALSE(CodePage::isLeadByte('A'));
    EXPECT_FALSE(CodePage::isLeadByte(0xB1)); // half-width katakana is one byte
}

TEST_F(CodePageTest, UndecodableBytesAreSkippedNotTheRest)
{
    ASSERT_TRUE(CodePage::set("UTF-8"));
    EXPECT_EQ(CodePage::toUtf16(std::string("a\xff"
                                            "b")),
              u"ab");
    ASSERT_TRUE(CodePage::set("CP932"));
    EXPECT_EQ(CodePage::fromUtf8("a😀b"), "ab"); // no CP932 form: dropped
}

using EncodedTexts::kEuc;
using EncodedTexts::kKanaEuc;
using EncodedTexts::kSjis;
using EncodedTexts::kUtf8;

struct DetectionCase {
    const char* name;
    std::string bytes;
    const char* underUtf8; // what the text is read as with a UTF-8 locale ("" the locale's own)
    const char* underCp932;
};

class TextEncoding : public CodePageTest, public ::testing::WithParamInterface<DetectionCase> {};

TEST_P(TextEncoding, IsTheValidOneThatReadsAsTheMostPlausibleJapanese)
{
    const DetectionCase& c = GetParam();
    ASSERT_TRUE(CodePage::set("UTF-8"));
    EXPECT_EQ(CodePage::textEncodingOf(c.bytes.data(), c.bytes.size()), c.underUtf8);
    ASSERT_TRUE(CodePage::set("CP932"));
    EXPECT_EQ(CodePage::textEncodingOf(c.bytes.data(), c.bytes.size()), c.underCp932);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextEncoding,
    ::testing::Values(DetectionCase{"Ascii", "plain text, 123\r\n// note\r\n", "", ""},
                      DetectionCase{"Empty", "", "", ""}, DetectionCase{"Utf8", kUtf8, "", "UTF-8"},
                      DetectionCase{"ShiftJis", kSjis, "CP932", ""},
                      DetectionCase{"EucJp", kEuc, "EUC-JP", "EUC-JP"},
                      // The first block ends inside a character: the rest comes with the next block.
                      DetectionCase{"Utf8CutAtTheEnd", kUtf8 + "\xe7\x8c", "", "UTF-8"},
                      DetectionCase{"ShiftJisCutAtTheEnd", kSjis + "\x8c", "CP932", ""},
                      DetectionCase{"EucJpCutAtTheEnd", kEuc + "\xb8", "EUC-JP", "EUC-JP"},
                      // Inside the block a cut character is no text.
                      DetectionCase{"ShiftJisCutInside", kSjis + "\x8c\r\n", "", ""},
                      DetectionCase{"Binary", "\x80\xff\xfe\xfd\x85\x40\x7f", "", ""},
                      // Valid Shift-JIS too, as runs of half-width katakana.
                      DetectionCase{"EucJpKanaOnly", kKanaEuc, "EUC-JP", "EUC-JP"},
                      // Half-width katakana the only valid reading gives is still taken.
                      DetectionCase{"ShiftJisHalfWidthKatakana", "\xba\xdd\xc6\xc1\xca \xbe\xb6\xb2\r\n",
                                    "CP932", ""},
                      // Valid Shift-JIS as kanji and half-width katakana, one by one.
                      DetectionCase{"Utf8KatakanaValidInShiftJis", "イタリア カメラ\r\n", "", "UTF-8"},
                      // Valid Shift-JIS with a private-use character.
                      DetectionCase{"Utf8EmojiValidInShiftJis", "ok 🎉\r\n", "", "UTF-8"},
                      DetectionCase{"Utf8ByteOrderMark", "\xef\xbb\xbf// note\r\n", "", "UTF-8"},
                      // Past a block of text that any character set reads alike.
                      DetectionCase{"ShiftJisAfterAscii", std::string(4096, 'x') + kSjis, "CP932", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CodePageTest, TextsInANamedCharacterSetConvert)
{
    ASSERT_TRUE(CodePage::set("UTF-8"));
    EXPECT_EQ(CodePage::toQStringFrom("CP932", kSjis), QString::fromStdString(kUtf8));
    EXPECT_EQ(CodePage::toQStringFrom("EUC-JP", kEuc), QString::fromStdString(kUtf8));
    // A marker in the text's character set, or nothing when part of it has no form there.
    EXPECT_EQ(CodePage::fromSystemTo("CP932", "＃"), "\x81\x94");
    EXPECT_EQ(CodePage::fromSystemTo("EUC-JP", "//"), "//");
    EXPECT_EQ(CodePage::fromSystemTo("CP932", "#😀"), "");
    ASSERT_TRUE(CodePage::set("CP932"));
    EXPECT_EQ(CodePage::fromSystemTo("UTF-8", "\x81\x94"), "＃");
}

TEST_F(CodePageTest, TerminalTextKeepsThePlaceOfWhatTheCodePageLacks)
{
    ASSERT_TRUE(CodePage::set("CP932"));
    // An emoji and a character outside the BMP are one '?' each, as is a lone surrogate.
    QString text = QString::fromUtf8("a😀b𠮷野家é");
    text += QChar(0xD800);
    text += u'z';
    EXPECT_EQ(CodePage::fromQStringSubstituting(text), "a?b?" + CodePage::fromUtf8("野家") + "??z");
    EXPECT_EQ(CodePage::fromQStringSubstituting(QString::fromUtf8("行目①")), "\x8d\x73\x96\xda\x87\x40");
    ASSERT_TRUE(CodePage::set("UTF-8"));
    EXPECT_EQ(CodePage::fromQStringSubstituting(QString::fromUtf8("行目 😀 é")), "行目 😀 é");
}

} // namespace
