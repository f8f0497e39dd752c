// Reading figures: for each category of the Japanese reading table, how many
// sentences the front end reads exactly as a careful reader does; then, in the
// Japanese manual pages, how many Latin words of four letters or more it
// spells letter by letter.
// bench_readings [TABLE.tsv] [--misses]
#include "speech/platform/Lexicon.h"
#include "speech/text/japanese/Japanese.h"
#include "tests/support/ReadingTable.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr const char* kManPages = "/usr/share/man/ja";
constexpr int kManPageSample = 200;

// A gzipped manual page as plain text, troff requests and escapes stripped crudely.
QStringList manPageLines(const QString& path)
{
    QStringList lines;
    const QByteArray command = "gzip -dc '" + path.toLocal8Bit() + "'";
    FILE* pipe = popen(command.constData(), "r");
    if (!pipe)
        return lines;
    QByteArray raw;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        raw.append(buffer, qsizetype(n));
    pclose(pipe);
    static const QRegularExpression macro(QStringLiteral("^\\.(?:B|I|BR|RB|IR|RI|BI|IB|SH|SS|TP|IP)\\b\\s*"));
    static const QRegularExpression font(QStringLiteral("\\\\f(?:\\[[^\\]]*\\]|\\(..|.)"));
    static const QRegularExpression named(QStringLiteral("\\\\(?:\\(..|\\*\\(..|\\*.|s[-+]?\\d+|[&|^c,/])"));
    for (QString line : QString::fromUtf8(raw).split(u'\n')) {
        if (line.startsWith(u'.') || line.startsWith(u'\'')) {
            const QRegularExpressionMatch m = macro.match(line);
            if (!m.hasMatch())
                continue;
            line = line.mid(m.capturedLength());
        }
        line.replace(font, QString());
        line.replace(named, QString());
        line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        line.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
        line.remove(u'"');
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    return lines;
}

// How often the front end spells the Latin words of real technical text.
void manPageFigures(bool misses)
{
    QStringList pages;
    QDirIterator it(QString::fromLatin1(kManPages), {QStringLiteral("*.gz")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        pages << it.next();
    if (pages.isEmpty()) {
        std::printf("man pages: none under %s (install manpages-ja); figure skipped\n", kManPages);
        return;
    }
    pages.sort();
    // Every k-th page in name order: the same sample on every run.
    const qsizetype step = std::max<qsizetype>(1, pages.size() / kManPageSample);
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{4,}"));
    int words = 0, spelled = 0, read = 0;
    std::map<QString, int> spelledWords;
    for (qsizetype p = 0; p < pages.size(); p += step) {
        ++read;
        for (const QString& line : manPageLines(pages[p])) {
            const std::vector<SpokenWord> spoken = Japanese::read(
                line, {ReadingSpan{0, int(line.size()), ReadingContext::Plain, false}}, false, lexicon.get());
            for (auto m = latinWord.globalMatch(line); m.hasNext();) {
                const QRegularExpressionMatch w = m.next();
                const int b = int(w.capturedStart()), e = int(w.capturedEnd());
                // Within the words read for it, its letters' names one after another.
                QStringList around;
                for (const SpokenWord& s : spoken) {
                    if (s.begin < e && s.end > b)
                        around << s.text;
                }
                QStringList names;
                for (QChar c : w.captured())
                    names << Japanese::latinReading(QString(c));
                bool isSpelled = false;
                for (qsizetype k = 0; !isSpelled && k + names.size() <= around.size(); ++k)
                    isSpelled = around.mid(k, names.size()) == names;
                ++words;
                if (isSpelled) {
                    ++spelled;
                    ++spelledWords[w.captured()];
                }
            }
        }
    }
    std::printf("man pages: %d of %d, Latin words of 4+ letters spelled: %d/%d %5.1f%%\n", read,
                int(pages.size()), spelled, words, words ? 100.0 * spelled / words : 0.0);
    if (misses) {
        std::vector<std::pair<int, QString>> top;
        for (const auto& [word, count] : spelledWords)
            top.emplace_back(count, word);
        std::sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; i < std::min<std::size_t>(40, top.size()); ++i)
            std::printf("spelled %5d %s\n", top[i].first, qPrintable(top[i].second));
    }
}

} // namespace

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
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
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
    manPageFigures(misses);
    return 0;
}
