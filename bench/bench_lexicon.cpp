// SPDX-License-Identifier: GPL-3.0-or-later
// Lexicon figures: loading and listing a large user lexicon, one change to
// it, and importing lexicon text files of many lines (the lexicon stays
// locked against every other change for as long as an import takes).
#include "reading/LexiconText.h"
#include "speech/platform/Lexicon.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A katakana reading for entry i: distinct, and one the converter accepts.
QString reading(int i)
{
    // The 25 kana serve as the digits of a base-25 number.
    static const QString kana = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノ");
    QString out;
    // Writes i + 1 with the lowest digit first: i = 0 gives n = 1 and イ, i = 24 gives n = 25 and
    // アイ. Adding 1 keeps the reading of entry 0 from being empty, and since the last digit written
    // is never ア, no two numbers share a reading.
    for (int n = i + 1; n > 0; n /= int(kana.size()))
        out += kana[n % kana.size()];
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the lexicon is first read, so that the figures come from the file written below
    // in the temporary folder and not from the lexicon of whoever runs this.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    constexpr int kEntries = 10000;

    // A user lexicon of 10,000 entries, as years of use might leave it.
    QDir().mkpath(dir.filePath("orvel"));
    {
        // The braces matter: the end of the block closes the file and flushes it, before its size
        // is taken and the lexicon reads it.
        QFile f(dir.filePath("orvel/lexicon.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("orvel-lexicon 1\n");
        for (int i = 0; i < kEntries; ++i)
            f.write(QStringLiteral("411\t1000\t語%1\t%2\n").arg(i).arg(reading(i)).toUtf8());
    }
    std::printf("user lexicon of %d entries (%lld bytes)\n", kEntries,
                static_cast<long long>(QFile(dir.filePath("orvel/lexicon.txt")).size()));

    Clock::time_point t = Clock::now();
    const LexiconSnapshotPtr snapshot = Lexicon::current();
    std::printf("  first read and index:                %8.1f ms\n", msSince(t));
    t = Clock::now();
    // One look is too short to time well, so the total of 1,000 is divided by 1,000: 5 ms in all
    // prints as 0.005 ms.
    for (int i = 0; i < 1000; ++i)
        Lexicon::current();
    std::printf("  a look for changes, nothing changed:  %8.3f ms\n", msSince(t) / 1000);

    std::unique_ptr<SpLexicon> lexicon;
    SpLexicon::create(&lexicon);
    t = Clock::now();
    SpLexiconWords words;
    lexicon->GetWords(SLTUser, &words);
    std::printf("  GetWords(user):                       %8.1f ms (%d words)\n", msSince(t), words.Count());
    t = Clock::now();
    std::vector<LexiconText::Row> rows;
    LexiconText::listRows(*lexicon, SLTUser, LexiconText::kJapanese, &rows);
    std::printf("  rows as the browser lists them:       %8.1f ms (%zu rows)\n", msSince(t), rows.size());

    // The file holds 語0, 語1 and so on, never 新語, so this enters a new word and replaces none.
    t = Clock::now();
    lexicon->AddPronunciation(QStringLiteral("新語"), LexiconText::kJapanese, 0x1000,
                              QStringLiteral("シンゴ"));
    std::printf("  one AddPronunciation:                 %8.1f ms\n", msSince(t));
    // The same call as in the loop above, but now with a change to pick up; the difference between
    // the two figures is the price of that change.
    t = Clock::now();
    Lexicon::current();
    std::printf("  the next look after that change:      %8.1f ms\n", msSince(t));

    // Importing a file of 1,000 new lines into that lexicon.
    constexpr int kImported = 1000;
    // These words begin with 新語 and a number, so they match neither the 10,000 entries nor the one
    // just added. The columns are word, part of speech and reading, unlike those of the lexicon's
    // own file.
    const QString file = dir.filePath("import.txt");
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < kImported; ++i)
            f.write(QStringLiteral("新語%1\t名詞\t%2\r\n").arg(i).arg(reading(i)).toUtf8());
    }
    std::unique_ptr<SpPhoneConverter> converter;
    SpPhoneConverter::create(&converter);
    // The converter's language has to agree with the language given to the import below.
    converter->put_LanguageId(LexiconText::kJapanese);
    t = Clock::now();
    const LexiconText::ImportResult r =
        LexiconText::import(file, LexiconText::kJapanese, *lexicon, *converter);
    const double importMs = msSince(t);
    std::printf("  import of %d lines:                 %8.1f ms (%d entered)\n", kImported, importMs,
                r.processed);

    // Large files into an empty user lexicon, then the same file again,
    // which takes every entry out and enters it anew; Japanese, then English.
    std::printf("import into an empty user lexicon\n");
    // The English lines carry phone symbols instead of kana, so they need a converter set to
    // English.
    std::unique_ptr<SpPhoneConverter> english;
    SpPhoneConverter::create(&english);
    english->put_LanguageId(LexiconText::kEnglishUs);
    // The sizes show how the time grows: if it grew in step with the lines, 100,000 would take ten
    // times as long as 10,000.
    const struct {
        int langId;
        int lines;
    } runs[] = {{LexiconText::kJapanese, 10000},
                {LexiconText::kJapanese, 30000},
                {LexiconText::kJapanese, 100000},
                {LexiconText::kEnglishUs, 100000}};
    for (const auto& run : runs) {
        // Decides the words, the readings and the converter together; all three must fit
        // run.langId.
        const bool japanese = run.langId == LexiconText::kJapanese;
        // Language and line count together make the name unique; by the count alone, the two runs
        // of 100,000 lines would share a folder and a file.
        const QString name = QStringLiteral("%1-%2").arg(run.langId).arg(run.lines);
        // Changed for each run but not for each pass: a run begins without the entries of the one
        // before, while its second pass still finds those its first pass entered.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("imports-") + name).toUtf8());
        const QString big = dir.filePath(QStringLiteral("import-%1.txt").arg(name));
        {
            QFile f(big);
            f.open(QIODevice::WriteOnly);
            // The whole text is built in memory and written before the clock starts, so making the
            // file is not part of the import's time.
            QByteArray bytes;
            for (int i = 0; i < run.lines; ++i)
                bytes += (japanese ? QStringLiteral("語%1\t名詞\t%2\r\n").arg(i).arg(reading(i))
                                   : QStringLiteral("word%1\tNoun\tw er 1 d\r\n").arg(i))
                             .toUtf8();
            f.write(bytes);
        }
        for (const char* pass : {"new", "again"}) {
            t = Clock::now();
            const LexiconText::ImportResult imported =
                LexiconText::import(big, run.langId, *lexicon, japanese ? *converter : *english);
            std::printf("  %6d %s lines, %-5s           %8.1f ms (%d entered)\n", run.lines,
                        japanese ? "Japanese" : "English ", pass, msSince(t), imported.processed);
        }
    }
    return 0;
}
