// Reading figures: for each category of the Japanese reading table, how many
// sentences the front end reads exactly as a careful reader does.
// bench_readings [TABLE.tsv] [--misses]
#include "tests/support/ReadingTable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

int main(int argc, char** argv)
{
    // The figures are the shipped front end's: a user lexicon of whoever runs this stays out.
    QTemporaryDir noUserData;
    qputenv("XDG_DATA_HOME", noUserData.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QString path = QStringLiteral(ORVEL_READINGS_TABLE);
    bool misses = false;
    for (const QString& a : app.arguments().mid(1)) {
        if (a == QStringLiteral("--misses"))
            misses = true;
        else
            path = a;
    }
    const std::vector<ReadingTable::Line> lines = ReadingTable::load(path);
    const SpTokenPtr voice = ReadingTable::japaneseVoice();
    if (lines.empty() || !voice) {
        std::fprintf(stderr, "bench_readings: %s\n", lines.empty() ? "no table" : "no Japanese voice");
        return 1;
    }
    struct Count {
        int right = 0, total = 0;
    };
    // In the order the categories first appear in the table.
    std::vector<QString> order;
    std::map<QString, Count> counts;
    Count all;
    TextFrontEnd frontEnd;
    for (const ReadingTable::Line& line : lines) {
        if (!counts.count(line.category))
            order.push_back(line.category);
        const QString got = ReadingTable::readingOf(frontEnd, line.sentence, voice);
        const bool right = ReadingTable::sameReading(got, line.reading);
        Count& c = counts[line.category];
        c.right += right;
        ++c.total;
        all.right += right;
        ++all.total;
        if (!right && misses)
            std::printf("miss %s\t%s\n     wanted %s\n     got    %s\n", qPrintable(line.category),
                        qPrintable(line.sentence), qPrintable(line.reading), qPrintable(got));
    }
    std::printf("%-12s %7s %6s\n", "category", "right", "rate");
    for (const QString& category : order) {
        const Count& c = counts[category];
        std::printf("%-12s %3d/%-3d %5.1f%%\n", qPrintable(category), c.right, c.total,
                    100.0 * c.right / c.total);
    }
    std::printf("%-12s %3d/%-3d %5.1f%%\n", "all", all.right, all.total, 100.0 * all.right / all.total);
    return 0;
}
