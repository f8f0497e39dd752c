// SPDX-License-Identifier: GPL-3.0-or-later
// The tables of Japanese sentences read as a Speak reads them: the front end
// with the installed Japanese voice and the user's and the application's
// lexicons.
#include "speech/platform/VoiceCatalog.h"
#include "tests/support/ReadingTable.h"

#include <gtest/gtest.h>

namespace {

// Every line reads as a careful reader reads it, except the lines marked
// todo, which must still read differently: a line that starts to read right
// is unmarked, one that stops is a regression.
void expectTableRead(const char* path, std::size_t fewest)
{
    const std::vector<ReadingTable::Line> lines = ReadingTable::load(QString::fromUtf8(path));
    ASSERT_GE(lines.size(), fewest);
    const SpTokenPtr voice = ReadingTable::japaneseVoice();
    ASSERT_TRUE(voice);
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    std::string wrong, fixed;
    for (const ReadingTable::Line& line : lines) {
        const QString got = ReadingTable::readingOf(frontEnd, line.sentence, voice);
        const bool same = ReadingTable::sameReading(got, line.reading);
        const std::string where = "  line " + std::to_string(line.number) + " " + line.sentence.toStdString();
        if (!same && !line.todo)
            wrong += where + "\n    wanted " + line.reading.toStdString() + "\n    got    " +
                     got.toStdString() + "\n";
        else if (same && line.todo)
            fixed += where + "\n";
    }
    EXPECT_TRUE(wrong.empty()) << "read differently:\n" << wrong;
    EXPECT_TRUE(fixed.empty()) << "read right now; take todo off:\n" << fixed;
}

} // namespace

TEST(JapaneseReadingTable, EveryLineReadsAsTheTableSays)
{
    expectTableRead(ORVEL_READINGS_TABLE, 80u);
}

// Ruby, notes, gaiji notes, repeat marks and readings in brackets.
TEST(JapaneseReadingTable, EveryAozoraLineReadsAsTheTableSays)
{
    expectTableRead(ORVEL_AOZORA_TABLE, 40u);
}

// With the signs off, the lines read as they always did: the signs are text.
TEST(JapaneseReadingTable, AozoraSignsOffReadAsText)
{
    struct Case {
        const char* line;
        const char* reading;
    };
    const Case cases[] = {
        {"吾輩《わがはい》は猫である。", "ワガハイ ワガハイ ワ ネコデアル."},
        {"［＃改ページ］", "シャープ アラタメ ページ"},
        {"いろ／＼な事", "イロ ナ コト"},
        {"漢字（かんじ）を読む", "カンジ カンジ ヲ ヨム"},
    };
    const SpTokenPtr voice = ReadingTable::japaneseVoice();
    ASSERT_TRUE(voice);
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    for (const Case& c : cases) {
        const QString got = ReadingTable::readingOf(frontEnd, QString::fromUtf8(c.line), voice, SVSFDefault);
        EXPECT_TRUE(ReadingTable::sameReading(got, QString::fromUtf8(c.reading)))
            << c.line << "\n  got " << got.toStdString();
    }
}
