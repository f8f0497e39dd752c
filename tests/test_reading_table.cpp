// The table of Japanese sentences read as a Speak reads them: the front end
// with the installed Japanese voice and the user's and the application's
// lexicons.
#include "speech/platform/VoiceCatalog.h"
#include "tests/support/ReadingTable.h"

#include <gtest/gtest.h>

// Every sentence of the reading table reads as a careful reader reads it,
// except the lines marked todo, which must still read differently: a line
// that starts to read right is unmarked, one that stops is a regression.
TEST(JapaneseReadingTable, EveryLineReadsAsTheTableSays)
{
    const std::vector<ReadingTable::Line> lines = ReadingTable::load(QStringLiteral(ORVEL_READINGS_TABLE));
    ASSERT_GE(lines.size(), 80u);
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
