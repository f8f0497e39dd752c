// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvel driven over pipes as speech-dispatcher drives it, and the parts of
// it that are plain logic: SSML, audio escaping, what a character is read as.
#include "speechd/CharReadings.h"
#include "speechd/Protocol.h"
#include "speechd/Ssml.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/SpeechdModule.h"
#include "tests/support/WavFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Makes reply lines printable for failure messages. The prefix compared is ten bytes, the nine of
// 705-AUDIO and the NUL after them, so the binary data line shrinks to a placeholder while the
// other 705 lines stay readable. The length has to be given, as the NUL would otherwise end the
// literal.
std::string joined(const std::vector<QByteArray>& lines)
{
    std::string out;
    for (const QByteArray& l : lines)
        out +=
            (l.startsWith(QByteArray("705-AUDIO\0", 10)) ? QByteArray("705-AUDIO<data>") : l).toStdString() +
            "\n";
    return out;
}

// Compares whole lines, so a line with one more field or a trailing character does not count as
// found.
bool has(const std::vector<QByteArray>& lines, const QByteArray& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SpeechdProtocol, AudioBytesAreEscapedSoThatNoLineBreakRemains)
{
    // Two line breaks, two closing braces (one written as \x7d), a bracket and a star, then a NUL
    // added by count because a plain literal would end at it.
    const std::string bytes = std::string("a\n}\x7d\x5d\x2a\n", 7) + std::string(1, '\0');
    const std::string escaped = SdProtocol::escapeAudio(bytes);
    EXPECT_EQ(escaped.find('\n'), std::string::npos);
    // A line break or closing brace becomes a closing brace followed by the byte XOR 0x20: 0x0a
    // turns into 0x2a, the star, and 0x7d into 0x5d, the bracket. A star or bracket of the input
    // passes unchanged; the brace in front is what tells an escape from such a byte.
    EXPECT_EQ(escaped, std::string("a}*}]}]]*}*", 11) + std::string(1, '\0'));
    EXPECT_EQ(SdProtocol::unescapeAudio(escaped), bytes);

    // The two bytes of each sample are equal, so the block is the same in either byte order. Left
    // unescaped, the first sample would add two line breaks to the seven counted below.
    const std::int16_t samples[] = {0x0a0a, 0x7d7d, -1};
    const std::string block = SdProtocol::audioBlock(samples, 3, 22050);
    EXPECT_EQ(std::count(block.begin(), block.end(), '\n'), 7) << "five format lines, the data line, the end";
    EXPECT_NE(block.find("705-num_samples=3\n"), std::string::npos);
    EXPECT_NE(block.find("705-sample_rate=22050\n"), std::string::npos);
    // A space after the number, where the lines before it have a hyphen, marks the last line of
    // the block.
    EXPECT_EQ(block.substr(block.size() - 10), "705 AUDIO\n");
}

// A lone dot ends a block of data, so a dot that belongs to the text travels as two. Exactly two
// dots are undone; three dots or a dot after other text stay as they are.
TEST(SpeechdProtocol, ADoubledDotLineStandsForADot)
{
    EXPECT_EQ(SdProtocol::unstuffLine(".."), ".");
    EXPECT_EQ(SdProtocol::unstuffLine("..."), "...");
    EXPECT_EQ(SdProtocol::unstuffLine("a."), "a.");
    EXPECT_TRUE(SdProtocol::endsBlock("."));
    EXPECT_FALSE(SdProtocol::endsBlock(".."));
}

struct SsmlCase {
    const char* ssml;
    // The mark is the one that closes the part. It is empty for the text after the last mark, so a
    // message without marks is one part with an empty mark.
    std::vector<std::pair<const char*, const char*>> parts; // markup, mark
};

TEST(SpeechdSsml, BecomesOrvelMarkupCutAtMarks)
{
    // In the case of nested rates, x-fast adds 6 twice but stops at 10, not 12, and x-slow takes 6
    // off, which gives 4 for a and b. When the innermost element closes, c is back at 10, and d
    // after the outer two has no rate tag at all.
    const SsmlCase cases[] = {
        {"<speak>Hello &amp; bye</speak>", {{"Hello &amp; bye", ""}}},
        {"<speak>a<mark name=\"one\"/>b<mark name='two'/>c</speak>", {{"a", "one"}, {"b", "two"}, {"c", ""}}},
        {"<speak>a<break time=\"500ms\"/>b<break strength=\"strong\"/>c<break time=\"2s\"/></speak>",
         {{"a<silence msec=\"500\"/>b<silence msec=\"700\"/>c<silence msec=\"2000\"/>", ""}}},
        {"<speak><prosody rate=\"x-fast\" volume=\"soft\">x<mark name=\"m\"/>y</prosody>z</speak>",
         {{"<rate speed=\"6\"><volume level=\"55\">x</volume></rate>", "m"},
          {"<rate speed=\"6\"><volume level=\"55\">y</volume></rate>z", ""}}},
        {"<speak><prosody pitch=\"+100%\">up</prosody></speak>", {{"<pitch middle=\"3\">up</pitch>", ""}}},
        {"<speak><say-as interpret-as=\"characters\">abc</say-as> <say-as "
         "interpret-as=\"telephone\">0312345678"
         "</say-as></speak>",
         {{"<spell>abc</spell> <context id=\"phone_number\">0312345678</context>", ""}}},
        {"<speak><say-as interpret-as=\"date\" format=\"mdy\">1/2/2024</say-as></speak>",
         {{"<context id=\"date_mdy\">1/2/2024</context>", ""}}},
        {"<speak><p><s>unknown <audio src=\"x.wav\">tags</audio> keep text</s></p></speak>",
         {{"unknown tags keep text", ""}}},
        {"plain text, no SSML", {{"plain text, no SSML", ""}}},
        {"<speak>unclosed <prosody rate=\"slow\">tag", {{"unclosed <rate speed=\"-3\">tag</rate>", ""}}},
        {"<speak>broken <tag", {{"broken <tag", ""}}},
        // Rates add up and are bounded at each step, as Orvel's own tags are;
        // a part starts with the state in force, not with the tags that made it.
        {"<speak><prosody rate=\"x-fast\"><prosody rate=\"x-fast\"><prosody rate=\"x-slow\">a<mark "
         "name=\"m\"/>b</prosody>c</prosody></prosody>d</speak>",
         {{"<rate speed=\"4\">a</rate>", "m"},
          {"<rate speed=\"4\">b</rate><rate speed=\"10\">c</rate>d", ""}}},
        {"<speak><say-as interpret-as=\"characters\"><say-as interpret-as=\"cardinal\">12<mark "
         "name=\"m\"/>34</say-as>ab</say-as></speak>",
         {{"<spell><context id=\"number_cardinal\">12</context></spell>", "m"},
          {"<spell><context id=\"number_cardinal\">34</context></spell><spell>ab</spell>", ""}}},
        // An end tag closes what was opened inside its element too; a stray one changes nothing.
        {"<speak><prosody volume=\"soft\"><emphasis>a</prosody>b</emphasis></x></speak>",
         {{"<volume level=\"55\"><emph>a</emph></volume>b", ""}}},
        {"<speak><emphasis>a</emphasis><emphasis>b<break time=\"1s\"/>c</emphasis></speak>",
         {{"<emph>ab<silence msec=\"1000\"/>c</emph>", ""}}},
        {"<speak>a<mark name=\"one &amp; two\"></mark>b</speak>", {{"a", "one & two"}, {"b", ""}}},
    };
    for (const SsmlCase& c : cases) {
        const std::vector<SsmlPart> parts = ssmlToParts(QString::fromUtf8(c.ssml));
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(parts.size(), c.parts.size()) << c.ssml;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].markup.toStdString(), c.parts[i].first) << c.ssml;
            EXPECT_EQ(parts[i].mark.toStdString(), c.parts[i].second) << c.ssml;
        }
    }
}

// However deep the elements nest, each part is its own text and a few tags:
// converting a message costs its length, not its length times its marks.
TEST(SpeechdSsml, DeepNestingWithAMarkAtEachLevelGivesPartsOfTheirOwnLength)
{
    const int depth = 4000;
    QString ssml = QStringLiteral("<speak>");
    // No element is closed, so the state grows by one emphasis and one rate step with each round.
    // Both places of %1 take the same number, which ties the word to its mark.
    for (int i = 0; i < depth; ++i)
        ssml += QStringLiteral("<emphasis><prosody rate=\"fast\">w%1<mark name=\"%1\"/>").arg(i);
    ssml += QStringLiteral("</speak>");
    const std::vector<SsmlPart> parts = ssmlToParts(ssml);
    // One part for each mark, and one for what follows the last mark, which is empty here.
    ASSERT_EQ(parts.size(), std::size_t(depth) + 1);
    for (int i = 0; i < depth; ++i) {
        // Each fast adds 3 up to the bound of 10: the parts start at 3, 6, 9 and stay at 10 from
        // the fourth on. The nested emphasis elements likewise show as a single emph tag.
        const QString rate = QString::number(std::min(10, 3 * (i + 1)));
        ASSERT_EQ(
            parts[std::size_t(i)].markup.toStdString(),
            QStringLiteral("<rate speed=\"%1\"><emph>w%2</emph></rate>").arg(rate).arg(i).toStdString());
        ASSERT_EQ(parts[std::size_t(i)].mark.toStdString(), std::to_string(i));
    }
    EXPECT_TRUE(parts.back().markup.isEmpty());
}

TEST(SpeechdChars, JapaneseCharactersAreReadAsAListenerCanTellThemApart)
{
    // A kanji is said through a common word that holds it, followed by its reading there.
    // Katakana, small kana and capitals are told from their look-alikes by a word in front, and
    // punctuation is said by its name.
    const std::pair<const char*, const char*> cases[] = {
        {"日", "にちようびの ニチ"}, {"確", "かくにんの カク"}, {"あ", "あ"},
        {"ア", "カタカナ ア"},       {"っ", "ちいさい っ"},     {"。", "マル"},
        {"A", "おおもじ A"},
    };
    for (const auto& [c, said] : cases)
        EXPECT_EQ(CharReadings::japaneseChar(QString::fromUtf8(c)).toStdString(), said) << c;
    // A kanji the word table leaves out is said by its KANJIDIC readings.
    const QString rare = CharReadings::japaneseChar(QStringLiteral("鬱"));
    // Checks that there is some reading other than the character itself, without fixing which one
    // the dictionary gives.
    EXPECT_NE(rare, QStringLiteral("鬱"));
    EXPECT_FALSE(rare.isEmpty());
    EXPECT_GE(CharReadings::describedKanjiCount(), 120);
    // The flag chooses Japanese or English key names. Underscores part the modifiers from the key,
    // and the hyphen inside page-down becomes a space as well.
    EXPECT_EQ(CharReadings::keyText(QStringLiteral("shift_a"), true).toStdString(), "シフト a");
    EXPECT_EQ(CharReadings::keyText(QStringLiteral("control_page-down"), false).toStdString(),
              "control page down");
}

class SpeechdPipeTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running against a module that did not start.
    void SetUp() override { ASSERT_TRUE(module.start()); }
    // SPEAK, CHAR, KEY or SOUND_ICON with its data; the replies up to "200 OK SPEAKING" or an error.
    std::vector<QByteArray> request(const QByteArray& command, const QByteArray& data)
    {
        // The data waits for the go-ahead. After a refusal it must not be sent, since the module
        // would take its lines for commands.
        module.send(command + "\n");
        const auto go = module.until({"202 ", "3", "4"});
        if (go.empty() || go.back() != "202 OK SEND DATA")
            return go;
        // The data goes out as it is, followed by the closing dot line. A caller whose text holds
        // a line of one dot has to double it first.
        module.send(data + "\n.\n");
        return module.until({"200 ", "3", "4"});
    }
    // A member of the fixture, so each test talks to a process of its own and settings do not
    // carry over from one test to the next.
    ModulePipe module;
};

TEST_F(SpeechdPipeTest, SpeaksJapaneseWithMarksInOrderAndAudioBlocks)
{
    module.send("LIST VOICES\n");
    // The space in the prefix matters: the voices come on lines starting with 200 and a hyphen,
    // and the wait must run past them to the closing line.
    const auto voices = module.until({"200 "});
    EXPECT_TRUE(has(voices, "200-eSpeak NG Japanese\tja\tnone")) << joined(voices);
    EXPECT_TRUE(has(voices, "200-eSpeak NG English (America)\ten-US\tnone")) << joined(voices);
    module.send("SET\nrate=0\npitch=0\npitch_range=0\nvolume=0\npunctuation_mode=none\nspelling_mode=off\n"
                "cap_let_recogn=none\nvoice=male1\nlanguage=ja\nsynthesis_voice=NULL\n.\n");
    // The longer prefix passes over the 203 line that only acknowledges the start of the block.
    // Errors starting with 3 end the wait too, so that a refusal shows up as a wrong reply.
    EXPECT_EQ(module.until({"203 OK SETTINGS", "3"}).back(), "203 OK SETTINGS RECEIVED");

    // A line of one dot inside the text comes doubled; the text goes on after it.
    const auto replies = request("SPEAK", "<speak>今日は<mark name=\"first\"/>\n..\nGitHub<mark "
                                          "name=\"second\"/>で確認</speak>");
    // The 202 reply was used up inside request, which leaves the single line that accepts the
    // message.
    ASSERT_EQ(replies.size(), 1u) << joined(replies);
    EXPECT_EQ(replies.back(), "200 OK SPEAKING");
    const auto events = module.untilEnd();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "701 BEGIN");
    EXPECT_EQ(events.back(), "702 END");
    EXPECT_EQ(marksOf(events), (std::vector<QByteArray>{"first", "second"}));
    bool sizesRight = false;
    int rate = 0;
    EXPECT_GT(loudSpan(audioOf(events, &sizesRight, &rate), 22050), 0.5) << joined(events);
    EXPECT_TRUE(sizesRight) << "every block holds num_samples samples once unescaped";
    EXPECT_EQ(rate, 22050);
    // Sound between the marks: each mark follows the audio it closes.
    const auto second = std::find(events.begin(), events.end(), QByteArray("700-second"));
    // The braces build a list from the range that starts at the first mark and stops before the
    // second, so audio sent ahead of the first mark cannot satisfy the check.
    EXPECT_GT(
        loudSpan(audioOf({std::find(events.begin(), events.end(), QByteArray("700-first")), second}), 22050),
        0.2);
}

TEST_F(SpeechdPipeTest, CharKeyAndSoundIconAreSpokenOrSentAsIcons)
{
    module.send("SET\nlanguage=ja\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    // The first pair is spelt out to fix the element type; the braced lists after it are converted
    // to that type.
    for (const auto& [command, data] : {std::pair{"CHAR", "日"}, {"KEY", "shift_a"}, {"CHAR", "a"}}) {
        ASSERT_EQ(request(command, data).back(), "200 OK SPEAKING") << command;
        // Reads to the end of the message before the next request, so that its events are not
        // mistaken for those of the next one.
        const auto events = module.untilEnd();
        EXPECT_EQ(events.back(), "702 END");
        EXPECT_GT(loudSpan(audioOf(events), 22050), 0.1) << command << " " << data;
    }
    ASSERT_EQ(request("SOUND_ICON", "message").back(), "200 OK SPEAKING");
    const auto icon = module.untilEnd();
    // The exact list also shows that no audio block is sent: an icon is passed on by name.
    EXPECT_EQ(icon, (std::vector<QByteArray>{"701 BEGIN", "706-message", "706 ICON", "702 END"}));
}

TEST_F(SpeechdPipeTest, MalformedInputGetsAnErrorLineAndTheModuleGoesOn)
{
    // The garbage line has its length given, four raw bytes, seven letters and the line break,
    // because a NUL is among them and would cut it short. All cases go to the same process in
    // turn, so each one also shows that the input before it left the module in step.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"HELLO\n", "300 ERR UNKNOWN COMMAND"},
        {QByteArray("\x01\xff\xfe\x00garbage\n", 12), "300 ERR UNKNOWN COMMAND"},
        {"\n", "300 ERR UNKNOWN COMMAND"},
        {"SET\nno equals sign\n.\n", "303 ERR NOT VALID SETTINGS"},
        {"SET\nrate=fast\n.\n", "303 ERR NOT VALID SETTINGS"},
        {"CHAR\nab\ncd\n.\n", "305 DATA MORE THAN ONE LINE"},
        {"LOGLEVEL\nlog_level=5\n.\n", "203 OK LOGLEVEL SET"},
        {"DEBUG ON /tmp\n", "200 OK DEBUGGING ON"},
        {"DEBUG OFF\n", "200 OK DEBUGGING OFF"},
    };
    for (const auto& [input, reply] : cases) {
        module.send(input);
        const auto lines = module.until({"2", "3", "4"}, 10000);
        ASSERT_FALSE(lines.empty()) << input.toStdString();
        // Intermediate replies of blocks come first; the last line answers the whole input.
        std::vector<QByteArray> all = lines;
        // A block sent in one go is answered twice. CHAR with two lines first gets 202 OK SEND
        // DATA and then the 305 error; stopping at the first would leave the second to be read as
        // the answer to the next input.
        while (all.back().startsWith("203 OK RECEIVING") || all.back().startsWith("202 ") ||
               all.back().startsWith("207 ")) {
            const auto more = module.until({"2", "3", "4"}, 10000);
            ASSERT_FALSE(more.empty()) << input.toStdString();
            all.insert(all.end(), more.begin(), more.end());
        }
        EXPECT_EQ(all.back(), reply) << input.toStdString();
    }
    // Still usable: a message after all that is spoken to its end.
    ASSERT_EQ(request("SPEAK", "<speak>hello</speak>").back(), "200 OK SPEAKING");
    EXPECT_EQ(module.untilEnd().back(), "702 END");
}

TEST_F(SpeechdPipeTest, StopEndsTheMessageAndPauseEndsItAtTheNextMark)
{
    module.send("SET\nlanguage=en-US\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    const QByteArray longText =
        "<speak>" + QByteArray("This sentence is long enough to be stopped. ").repeated(30) + "</speak>";
    ASSERT_EQ(request("SPEAK", longText).back(), "200 OK SPEAKING");
    // A whole audio block has come by now, so the STOP below meets a message that is already
    // sounding.
    EXPECT_EQ(module.until({"705 AUDIO"}).back(), "705 AUDIO");
    module.send("STOP\n");
    const auto stopped = module.untilEnd();
    EXPECT_EQ(stopped.back(), "703 STOP");
    // The limit is 20 seconds of sound at 22050 samples a second, counted from after the first
    // block.
    EXPECT_LT(audioOf(stopped).size(), 22050u * 20) << "far less than the whole text";
    module.send("STOP\n"); // nothing to stop: no reply, no event
    ASSERT_EQ(
        request("SPEAK", "<speak>one<mark name=\"__spd_1\"/>two<mark name=\"__spd_2\"/>three</speak>").back(),
        "200 OK SPEAKING");
    module.send("PAUSE\n");
    const auto paused = module.untilEnd();
    EXPECT_EQ(paused.back(), "704 PAUSE");
    // The pause takes effect at a mark, not at once: the part being spoken is finished and its
    // mark reported, then 704 ends the message. The second mark must not appear.
    EXPECT_EQ(marksOf(paused), (std::vector<QByteArray>{"__spd_1"}));
    module.send("QUIT\n");
    // An absent line becomes empty text, so a missing reply fails the comparison.
    EXPECT_EQ(module.line().value_or(""), "210 OK QUIT");
    EXPECT_TRUE(module.process().waitForFinished(5000));
    EXPECT_EQ(module.process().exitCode(), 0);
}

// A screen reader's STOP must not wait for a long message to be read in.
TEST_F(SpeechdPipeTest, AHugeNestedMessageIsTakenAtOnceAndAStopEndsIt)
{
    module.send("SET\nlanguage=en-US\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    QByteArray ssml = "<speak>";
    // Marks 0 to 3999, each one level deeper than the last, as no emphasis is closed.
    for (int i = 0; i < 4000; ++i)
        ssml += "<emphasis>a<mark name=\"" + QByteArray::number(i) + "\"/>";
    ssml += "</speak>";
    ASSERT_EQ(request("SPEAK", ssml).back(), "200 OK SPEAKING");
    // An end event also stops the wait, so a message that finishes without any mark fails on the
    // next line.
    const auto first = module.until({"700 INDEX MARK", "702 ", "703 "});
    ASSERT_EQ(marksOf(first), (std::vector<QByteArray>{"0"})) << joined(first);
    module.send("STOP\n");
    const auto stopped = module.untilEnd();
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back(), "703 STOP");
    const std::vector<QByteArray> marks = marksOf(stopped);
    // Mark 0 was read before the STOP, so the list goes on from 1: entry 0 must be mark 1, entry 1
    // mark 2. A gap or a repeat breaks this.
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], QByteArray::number(qsizetype(i) + 1)) << "marks in order";
    // Of the 3999 marks left after the first, some may still come out before the STOP takes hold;
    // nearly all of them would mean that it was not heeded.
    EXPECT_LT(marks.size(), 3900u) << "stopped long before its end";
    ASSERT_EQ(request("SPEAK", "<speak>hello</speak>").back(), "200 OK SPEAKING");
    EXPECT_EQ(module.untilEnd().back(), "702 END");
}

TEST(SpeechdPipe, EndOfInputEndsTheModule)
{
    ModulePipe module;
    ASSERT_TRUE(module.start());
    // Closes the module's standard input without a QUIT, as happens when the program driving it
    // goes away. The module has to leave by itself, with exit code 0.
    module.process().closeWriteChannel();
    EXPECT_TRUE(module.process().waitForFinished(10000));
    EXPECT_EQ(module.process().exitCode(), 0);
}

// A message with kanji and an English word sounds as Orvel reads it, not as
// eSpeak NG alone would ("Chinese letter", the word spelt out).
TEST(SpeechdReading, SoundsAsOrvelReadsTheSameText)
{
    const QString text = QStringLiteral("今日は良い天気です。GitHubで確認してください。");
    ModulePipe module;
    ASSERT_TRUE(module.start());
    module.send("SET\nlanguage=ja\nsynthesis_voice=eSpeak NG Japanese\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    module.send("SPEAK\n<speak>" + text.toUtf8() + "</speak>\n.\n");
    // The replies to SPEAK are collected along with the events; audioOf takes just the sound out
    // of them. Reading to the end here also keeps this message apart from the next one, which uses
    // other settings.
    const double moduleSpan = loudSpan(audioOf(module.untilEnd()), 22050);
    // A client in the C locale asks for language "c"; the Japanese text still gets the Japanese voice.
    module.send("SET\nlanguage=c\nsynthesis_voice=NULL\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    module.send("SPEAK\n<speak>" + text.toUtf8() + "</speak>\n.\n");
    const double cLocaleSpan = loudSpan(audioOf(module.untilEnd()), 22050);

    QTemporaryDir dir;
    const QString wav = dir.filePath("orvel.wav");
    QFile file(dir.filePath("text.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8() + "\n");
    // Closing writes out what is buffered; the other process would otherwise find the file empty
    // or cut short.
    file.close();
    QProcess cli;
    cli.start(privateProgram(QStringLiteral("orvel-cli")),
              {"read", file.fileName(), "--wav", wav, "--voice", "eSpeak NG Japanese", "--yes"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const WavSound sound = readWav(wav);
    // The loop below steps by the channel count, which has to come from a file that could be read.
    ASSERT_TRUE(sound.ok);
    std::vector<std::int16_t> mono;
    // Takes the first channel: with two channels, samples 0, 2, 4 and so on. Feeding interleaved
    // samples to loudSpan would double the length measured.
    for (std::size_t i = 0; i < sound.samples.size(); i += std::size_t(sound.info.channels))
        mono.push_back(sound.samples[i]);
    const double cliSpan = loudSpan(mono, sound.info.samplerate);
    // The tolerance below is a share of this length, so a silent file would make it zero and let
    // two silent readings agree.
    ASSERT_GT(cliSpan, 1.0);
    // Lengths are compared, not samples: for a reading of 6 s the module may differ by 0.6 s. Text
    // read in another way, such as a word spelt out, takes a different time.
    EXPECT_NEAR(moduleSpan, cliSpan, cliSpan * 0.1)
        << "module " << moduleSpan << " s, orvel-cli " << cliSpan << " s";
    EXPECT_NEAR(cLocaleSpan, cliSpan, cliSpan * 0.1) << "language c: " << cLocaleSpan << " s";
}

} // namespace
