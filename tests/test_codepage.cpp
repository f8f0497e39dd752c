#include "base/CodePage.h"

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
