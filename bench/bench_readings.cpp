// SPDX-License-Identifier: GPL-3.0-or-later
// Reading figures: for each category of the Japanese reading table and of the
// table of Aozora Bunko lines, how many sentences the front end reads exactly
// as a careful reader does; the front end's share of the time on an
// Aozora-style text; then, in the Japanese manual pages, how many Latin words
// of four letters or more it spells letter by letter.
// bench_readings [TABLE.tsv] [--misses] [--aozora-text OUT.txt]
// --aozora-text writes the Aozora-style text (Shift-JIS, CR LF) for timing
// `orvel-cli reading --file` and for trying it in the window.
#include "speech/platform/Lexicon.h"
#include "speech/text/japanese/Japanese.h"
#include "tests/support/ReadingTable.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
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

// Each category's rate of lines read as the table says, in the order the
// categories first appear; false when the table cannot be read.
bool tableFigures(const QString& path, TextFrontEnd& frontEnd, const SpTokenPtr& voice, bool misses)
{
    const std::vector<ReadingTable::Line> lines = ReadingTable::load(path);
    if (lines.empty()) {
        std::fprintf(stderr, "bench_readings: no table %s\n", qPrintable(path));
        return false;
    }
    struct Count {
        int right = 0, total = 0;
    };
    std::vector<QString> order;
    std::map<QString, Count> counts;
    Count all;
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
    std::printf("%-12s %7s %6s   (%s)\n", "category", "right", "rate",
                qPrintable(QFileInfo(path).fileName()));
    for (const QString& category : order) {
        const Count& c = counts[category];
        std::printf("%-12s %3d/%-3d %5.1f%%\n", qPrintable(category), c.right, c.total,
                    100.0 * c.right / c.total);
    }
    std::printf("%-12s %3d/%-3d %5.1f%%\n", "all", all.right, all.total, 100.0 * all.right / all.total);
    return true;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An Aozora-style text of `count` lines: the title, the block on its signs,
// then the table's lines with plain prose between them, then the credits.
QStringList aozoraText(int count)
{
    QStringList body;
    for (const ReadingTable::Line& line : ReadingTable::load(QStringLiteral(ORVEL_AOZORA_TABLE)))
        body << line.sentence;
    body << QStringLiteral("　吾輩は猫である。名前はまだ無い。") << QString()
         << QStringLiteral("　どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で泣いていた事だけ"
                           "は記憶している。");
    const QString rule(55, u'-');
    QStringList lines = {QStringLiteral("吾輩は猫である"),
                         QStringLiteral("夏目漱石"),
                         QString(),
                         rule,
                         QStringLiteral("【テキスト中に現れる記号について】"),
                         QString(),
                         QStringLiteral("《》：ルビ"),
                         QStringLiteral("（例）吾輩《わがはい》"),
                         QStringLiteral("［＃］：入力者注　主に外字の説明や、傍点の位置の指定"),
                         rule,
                         QString()};
    for (int i = 0; int(lines.size()) < count - 3; ++i)
        lines << body[i % body.size()];
    lines << QString() << QStringLiteral("底本：「吾輩は猫である」岩波文庫、岩波書店")
          << QStringLiteral("入力：青空文庫");
    return lines;
}

// The front end against eSpeak NG's synthesis on the Aozora-style text.
void aozoraSpeed(TextFrontEnd& frontEnd, const SpTokenPtr& voice, const QString& writeTo)
{
    const QStringList lines = aozoraText(2000);
    if (!writeTo.isEmpty()) {
        QStringEncoder toShiftJis("Shift_JIS");
        QFile out(writeTo);
        if (out.open(QIODevice::WriteOnly))
            out.write(toShiftJis.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        std::printf("Aozora-style text written to %s\n", qPrintable(writeTo));
    }
    const std::shared_ptr<SpeechEngine> engine = VoiceCatalog::engineFor(voice);
    if (!engine) {
        std::printf("Aozora-style text: no engine for the voice; figure skipped\n");
        return;
    }
    frontEnd.prepare(lines.front(), SVSFAozora, voice); // loads the dictionary
    std::vector<FrontEndResult> prepared;
    const Clock::time_point frontStart = Clock::now();
    for (const QString& line : lines)
        prepared.push_back(frontEnd.prepare(line, SVSFAozora, voice));
    const double frontSeconds = secondsSince(frontStart);
    std::size_t samples = 0;
    const PcmSink sink = [&](const std::int16_t*, std::size_t n) {
        samples += n;
        return true;
    };
    const Clock::time_point synthStart = Clock::now();
    for (const FrontEndResult& r : prepared) {
        for (const SpeechPiece& p : r.pieces)
            engine->speak(p.text, Prosody(), sink);
    }
    const double synthSeconds = secondsSince(synthStart);
    std::printf("Aozora-style text: %d lines, %.1f s of speech; front end %.3f s, synthesis %.3f s\n",
                int(lines.size()), double(samples) / engine->sampleRate(), frontSeconds, synthSeconds);
    std::printf("front end share of the whole: %.2f %% (goal: under 5 %%)\n",
                100.0 * frontSeconds / (frontSeconds + synthSeconds));
}

} // namespace

int main(int argc, char** argv)
{
    // The figures are the shipped front end's: a user lexicon of whoever runs this stays out.
    QTemporaryDir noUserData;
    qputenv("XDG_DATA_HOME", noUserData.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QString path = QStringLiteral(ORVEL_READINGS_TABLE);
    QString aozoraOut;
    bool misses = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--misses"))
            misses = true;
        else if (args[i] == QStringLiteral("--aozora-text") && i + 1 < args.size())
            aozoraOut = args[++i];
        else
            path = args[i];
    }
    const SpTokenPtr voice = ReadingTable::japaneseVoice();
    if (!voice) {
        std::fprintf(stderr, "bench_readings: no Japanese voice\n");
        return 1;
    }
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    if (!tableFigures(path, frontEnd, voice, misses) ||
        !tableFigures(QStringLiteral(ORVEL_AOZORA_TABLE), frontEnd, voice, misses))
        return 1;
    aozoraSpeed(frontEnd, voice, aozoraOut);
    manPageFigures(misses);
    return 0;
}
