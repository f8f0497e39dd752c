// SPDX-License-Identifier: GPL-3.0-or-later
// Front-end figures: how fast Japanese text becomes what the engine reads,
// set against how long eSpeak NG takes to synthesise it, and how fast the
// markup reader goes through a long line.
#include "speech/platform/Lexicon.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/text/TextFrontEnd.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ordinary prose with what the front end has to work on: kanji, numbers with
// counters, dates, Latin words and punctuation.
QStringList japaneseLines(int count)
{
    const QStringList sentences = {
        QStringLiteral("今日は良い天気ですが、明日は雨が降るそうです。"),
        QStringLiteral("2024年12月25日に、東京駅で3人の友人と会いました。"),
        QStringLiteral("この本は1,234ページもあって、読み終えるまでに2か月かかりました。"),
        QStringLiteral("会議は午後3時30分から始まり、約90分続く予定です。"),
        QStringLiteral("新しいPCにはWindowsとLinuxの両方が入っています！"),
        QStringLiteral("人口はおよそ1億2千万人で、そのうち八千人が参加した。"),
        QStringLiteral("彼女は「ありがとう」と言って、静かに部屋を出ていった。"),
        QStringLiteral("価格は１２，８００円（税込み）ですが、本当に安いのでしょうか？"),
    };
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << sentences[i % sentences.size()];
    return lines;
}

// A user lexicon of `count` Japanese entries as people fill one: kanji
// compounds, kana words and some Latin words, a few of them in the text.
std::vector<LexiconEntry> userEntries(int count)
{
    const QString kanji =
        QStringLiteral("日本東京大阪会議新人口友駅時間本読書電話社長部課学校先生天気雨雪山川海空花"
                       "国語英数理科歴史地図音楽美術体育家族父母兄弟姉妹子供友達恋愛仕事休暇旅行");
    const QString kana = QStringLiteral(
        "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン");
    const QString latin = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    std::mt19937 random(20240101);
    const auto pick = [&](const QString& from, int length) {
        QString out;
        for (int i = 0; i < length; ++i)
            out += from[int(random() % std::uint32_t(from.size()))];
        return out;
    };
    std::vector<LexiconEntry> entries;
    // Words the text holds, as a user would have added them.
    for (const char* word : {"東京駅", "会議", "人口", "友人", "Windows", "Linux", "PC", "税込み"})
        entries.push_back(LexiconEntry{0x411, QString::fromUtf8(word), SPSNoun, pick(kana, 4)});
    while (int(entries.size()) < count) {
        const int kind = int(random() % 10);
        QString word;
        if (kind < 6)
            word = pick(kanji, 2 + int(random() % 3));
        else if (kind < 8)
            word = pick(kana, 3 + int(random() % 4));
        else
            word = pick(latin, 3 + int(random() % 6));
        entries.push_back(LexiconEntry{0x411, word, SPSNoun, pick(kana, 2 + int(random() % 5))});
    }
    return entries;
}

// The front end's time over the lines for each lexicon, the best of many
// rounds taken in turn, so that a busy machine slows all of them alike.
std::vector<double> frontEndSeconds(TextFrontEnd& frontEnd, const QStringList& lines, const SpTokenPtr& voice,
                                    const std::vector<const LexiconSnapshot*>& lexicons)
{
    std::vector<double> best(lexicons.size(), 1e9);
    for (int round = 0; round < 20; ++round) {
        for (std::size_t k = 0; k < lexicons.size(); ++k) {
            const Clock::time_point start = Clock::now();
            for (const QString& line : lines)
                frontEnd.prepare(line, 0, voice, nullptr, lexicons[k]);
            best[k] = std::min(best[k], secondsSince(start));
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SpTokenPtr japanese;
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        if (t->Id() == QStringLiteral("espeak-ng/ja"))
            japanese = t;
    }
    const std::shared_ptr<SpeechEngine> engine = VoiceCatalog::engineFor(japanese);
    if (!engine) {
        std::fprintf(stderr, "no eSpeak NG Japanese voice\n");
        return 1;
    }

    const QStringList lines = japaneseLines(800);
    qsizetype characters = 0;
    for (const QString& l : lines)
        characters += l.size();

    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    frontEnd.prepare(lines.front(), 0, japanese); // loads the dictionary
    std::vector<FrontEndResult> prepared;
    prepared.reserve(std::size_t(lines.size()));
    const Clock::time_point frontStart = Clock::now();
    for (const QString& line : lines)
        prepared.push_back(frontEnd.prepare(line, 0, japanese));
    const double frontSeconds = secondsSince(frontStart);

    std::size_t samples = 0;
    const PcmSink sink = [&](const std::int16_t*, std::size_t count) {
        samples += count;
        return true;
    };
    const Clock::time_point synthStart = Clock::now();
    for (const FrontEndResult& r : prepared) {
        for (const SpeechPiece& p : r.pieces)
            engine->speak(p.text, Prosody(), sink);
    }
    const double synthSeconds = secondsSince(synthStart);
    const double audioSeconds = double(samples) / engine->sampleRate();

    std::printf("Japanese text: %d lines, %lld characters, %.1f s of speech\n", int(lines.size()),
                static_cast<long long>(characters), audioSeconds);
    std::printf("front end:  %8.3f s  %10.0f characters/s\n", frontSeconds,
                double(characters) / frontSeconds);
    std::printf("synthesis:  %8.3f s  %10.0f characters/s  (%.0fx real time)\n", synthSeconds,
                double(characters) / synthSeconds, audioSeconds / synthSeconds);
    std::printf("front end share of the whole: %.2f %% (goal: under 5 %%)\n",
                100.0 * frontSeconds / (frontSeconds + synthSeconds));

    // Lexicon words are looked for at every character before MeCab reads the text.
    const std::vector<LexiconEntry> entries = userEntries(10000);
    const LexiconSnapshot empty;
    const Clock::time_point indexStart = Clock::now();
    const LexiconSnapshot lexicon(entries, {});
    const double indexSeconds = secondsSince(indexStart);
    const std::vector<double> times = frontEndSeconds(frontEnd, lines, japanese, {nullptr, &empty, &lexicon});
    const double without = times[0], withEmpty = times[1], with = times[2];
    std::printf("lexicon:    %zu user entries, indexed in %.3f s\n", entries.size(), indexSeconds);
    std::printf("front end without a lexicon:    %8.4f s (best of 20)\n", without);
    std::printf("front end with an empty one:    %8.4f s\n", withEmpty);
    std::printf("front end with %zu entries:  %8.4f s  ratio %.3f (goal: at most 1.10)\n", entries.size(),
                with, with / without);

    // The markup reader on one long line of tags and text.
    QString markup;
    while (markup.size() < (1 << 20))
        markup += QStringLiteral(
            "<volume level=\"50\">text &amp; more</volume><silence msec=\"1\"/><rate speed=\"1\"/>");
    const Clock::time_point markupStart = Clock::now();
    const FrontEndResult r = frontEnd.prepare(markup, SVSFIsXML);
    const double markupSeconds = secondsSince(markupStart);
    std::printf("markup:     %8.3f s for a %lld-character line (%zu pieces), %.0f characters/s\n",
                markupSeconds, static_cast<long long>(markup.size()), r.pieces.size(),
                double(markup.size()) / markupSeconds);
    return 0;
}
