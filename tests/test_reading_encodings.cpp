// SPDX-License-Identifier: GPL-3.0-or-later
// Readings of 8-bit texts in another character set than the system code
// page: Shift-JIS and EUC-JP on a UTF-8 system, UTF-8 on a Shift-JIS one,
// spoken by the Japanese voice into WAV files; and files that are no text.
#include "base/CodePage.h"
#include "reading/File.h"
#include "reading/Host.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "speech/platform/VoiceCatalog.h"
#include "tests/support/EncodedTexts.h"
#include "tests/support/Events.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/VoiceTests.h"
#include "tests/support/WavFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>

namespace {

using namespace std::string_literals;

using EncodedTexts::kEuc;
using EncodedTexts::kSjis;
using EncodedTexts::kUtf8;

class RecordingHost : public CEngineHost {
public:
    void processPendingMessages() override { QCoreApplication::processEvents(); }
    void repaintProgress() override {}
    void readingStateChanged(RunState) override {}
    void textEncodingChosen(const std::string& message) override { notes.push_back(message); }

    std::vector<std::string> notes;
};

class EncodingReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        installQueuedEventDispatcher();
        device = provider->useOutputDoubles();
        const SpTokenPtr japanese = voiceById(QStringLiteral("espeak-ng/ja"));
        ASSERT_TRUE(japanese) << "the Japanese voice is not installed";
        for (auto& voice : voices) {
            ASSERT_EQ(SpVoice::create(&voice, provider), S_OK);
            ASSERT_EQ(voice->putref_Voice(japanese), S_OK);
            voice->put_EventInterests(SVEStartInputStream);
        }
        for (int i = 0; i < 4; ++i)
            voices[i]->setEventHandler([this, i](int type, unsigned) {
                if (type == SVEStartInputStream)
                    ++starts[i];
            });
        ASSERT_EQ(SpFileStream::create(&stream, provider), S_OK);
        engine = std::make_unique<CVoice>(&ini, &msg, voices[0].get(), voices[1].get(), voices[2].get(),
                                          voices[3].get(), stream.get());
        engine->setHost(&host);
        ini.WAV_OUT = 1;
    }
    void TearDown() override
    {
        CodePage::set("UTF-8");
        spSetEventDispatcher(nullptr);
    }

    // Reads bytes as the file name into name.wav; what the engines were given, per line.
    std::vector<std::string> read(const std::string& name, const std::string& bytes)
    {
        const size_t before = provider->engineTexts().size();
        ini.IN_TEXT = dir.filePath(QString::fromStdString(name + ".txt")).toStdString();
        ini.OUT_WAV = dir.filePath(QString::fromStdString(name + ".wav")).toStdString();
        std::ofstream(ini.IN_TEXT, std::ios::binary) << bytes;
        EXPECT_TRUE(engine->Run()) << presenter.dump();
        deliverQueuedEvents();
        const std::vector<std::string> all = provider->engineTexts();
        return {all.begin() + std::ptrdiff_t(before), all.end()};
    }

    QTemporaryDir dir;
    std::shared_ptr<TestProvider> provider = std::make_shared<TestProvider>();
    std::shared_ptr<OutputRecord> device;
    RecordingPresenter presenter;
    CMsg msg{&presenter};
    CIni ini{&msg};
    std::unique_ptr<SpVoice> voices[4];
    std::shared_ptr<SpFileStream> stream;
    std::unique_ptr<CVoice> engine;
    RecordingHost host;
    int starts[4] = {0, 0, 0, 0};
};

struct EncodingCase {
    const char* name;
    const char* locale;
    std::string bytes;
    const char* note; // after the path; empty: the text is read in the locale's own character set
    std::string reference = kUtf8; // the same text in UTF-8
};

// Empty lines are ASCII, and nothing is spoken for them.
const std::string k4KBOfEmptyLines = [] {
    std::string lines;
    for (int i = 0; i < 2048; ++i)
        lines += "\r\n";
    return lines;
}();

class TextInAnotherCharacterSet : public EncodingReadingTest,
                                  public ::testing::WithParamInterface<EncodingCase> {};

// The UTF-8 text read on a UTF-8 system is the measure: the same words given
// to the engine, the same length of speech.
TEST_P(TextInAnotherCharacterSet, IsReadAsTheUtf8TextIsOnAUtf8System)
{
    const EncodingCase& c = GetParam();
    const std::vector<std::string> expected = read("reference", c.reference);
    const double expectedSeconds = wavSeconds(ini.OUT_WAV);
    ASSERT_FALSE(expected.empty());
    if (c.reference == kUtf8) {
        ASSERT_EQ(expected.size(), 3u);
        EXPECT_EQ(expected[0], "ワガハイワ ネコデアル.") << "the Japanese front end reads the first line";
    }
    ASSERT_GT(expectedSeconds, 1.5);
    host.notes.clear();

    ASSERT_TRUE(CodePage::set(c.locale));
    const std::vector<std::string> texts = read("text", c.bytes);
    EXPECT_EQ(texts, expected);
    EXPECT_NEAR(wavSeconds(ini.OUT_WAV), expectedSeconds, 0.05);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    if (*c.note)
        EXPECT_EQ(host.notes, std::vector<std::string>{ini.IN_TEXT + CodePage::fromUtf8(c.note)});
    else
        EXPECT_TRUE(host.notes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TextInAnotherCharacterSet,
    ::testing::Values(EncodingCase{"ShiftJisOnUtf8", "UTF-8", kSjis, ": Shift-JIS (CP932) として読みます"},
                      EncodingCase{"EucJpOnUtf8", "UTF-8", kEuc, ": EUC-JP として読みます"},
                      EncodingCase{"Utf8OnShiftJis", "CP932", kUtf8, ": UTF-8 として読みます"},
                      EncodingCase{"Utf8OnUtf8", "UTF-8", kUtf8, ""},
                      EncodingCase{"ShiftJisOnShiftJis", "CP932", kSjis, ""},
                      // Valid Shift-JIS too, as half-width katakana.
                      EncodingCase{"EucJpKanaOnlyOnUtf8", "UTF-8", EncodedTexts::kKanaEuc,
                                   ": EUC-JP として読みます", EncodedTexts::kKanaUtf8},
                      EncodingCase{"EucJpKanaOnlyOnShiftJis", "CP932", EncodedTexts::kKanaEuc,
                                   ": EUC-JP として読みます", EncodedTexts::kKanaUtf8},
                      // The first 4 KB are ASCII; the Shift-JIS after them decides.
                      EncodingCase{"ShiftJisAfter4KBOfAsciiOnUtf8", "UTF-8", k4KBOfEmptyLines + kSjis,
                                   ": Shift-JIS (CP932) として読みます", k4KBOfEmptyLines + kUtf8}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kSjisFirstLine = kSjis.substr(0, EncodedTexts::kLegacyFirstLine);
const std::string kEucFirstLine = kEuc.substr(0, EncodedTexts::kLegacyFirstLine);

struct MarkerCase {
    const char* name;
    const char* locale;
    std::string bytes;  // the text's first two lines, the second a comment line
    std::string marker; // UTF-8, as the settings hold it on a UTF-8 system
};

class MarkerInTheTextsCharacterSet : public EncodingReadingTest,
                                     public ::testing::WithParamInterface<MarkerCase> {};

TEST_P(MarkerInTheTextsCharacterSet, SelectsTheCommentVoice)
{
    const MarkerCase& c = GetParam();
    ini.COMMENT = 1;
    ini.COMMENT_TYPE = 0;
    const std::vector<std::string> expected =
        read("reference", kUtf8.substr(0, EncodedTexts::kUtf8FirstTwoLines));
    ASSERT_EQ(expected.size(), 2u);
    starts[0] = starts[1] = 0;

    ASSERT_TRUE(CodePage::set(c.locale));
    ini.setCommentMarker(CodePage::fromUtf8(c.marker));
    const std::vector<std::string> texts = read("text", c.bytes);
    EXPECT_EQ(starts[0], 1);
    EXPECT_EQ(starts[1], 1) << "the comment line is read by the comment voice";
    EXPECT_EQ(texts, expected) << "without its marker";
    EXPECT_EQ(host.notes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MarkerInTheTextsCharacterSet,
    ::testing::Values(
        MarkerCase{"FullWidthSharpInShiftJisOnUtf8", "UTF-8",
                   kSjisFirstLine +
                       "\x81\x94\x96\xbc\x91\x4f\x82\xcd\x82\xdc\x82\xbe\x96\xb3\x82\xa2\x81\x42\r\n",
                   "＃"},
        MarkerCase{"ReferenceMarkInEucJpOnUtf8", "UTF-8",
                   kEucFirstLine +
                       "\xa2\xa8\xcc\xbe\xc1\xb0\xa4\xcf\xa4\xde\xa4\xc0\xcc\xb5\xa4\xa4\xa1\xa3\r\n",
                   "※"},
        MarkerCase{"FullWidthSharpInUtf8OnShiftJis", "CP932", "吾輩は猫である。\r\n＃名前はまだ無い。\r\n",
                   "＃"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ByteOrderMarkCase {
    const char* name;
    const char* locale;
};

class Utf8ByteOrderMark : public EncodingReadingTest,
                          public ::testing::WithParamInterface<ByteOrderMarkCase> {};

// The comment line right after the mark is known as one: reading body lines only leaves it out.
TEST_P(Utf8ByteOrderMark, DoesNotHideTheCommentMarkerOfTheFirstLine)
{
    ini.COMMENT = 1;
    ini.COMMENT_TYPE = 1;
    ini.setCommentMarker("//");
    const std::vector<std::string> expected = read("reference", "本文\n");
    ASSERT_EQ(expected.size(), 1u);
    starts[0] = starts[1] = 0;

    ASSERT_TRUE(CodePage::set(GetParam().locale));
    EXPECT_EQ(read("text", "\xef\xbb\xbf// コメント\n本文\n"), expected);
    EXPECT_EQ(starts[0], 1);
    EXPECT_EQ(starts[1], 0);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8ByteOrderMark,
                         ::testing::Values(ByteOrderMarkCase{"OnUtf8", "UTF-8"},
                                           ByteOrderMarkCase{"OnShiftJis", "CP932"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A NUL byte makes the file no text: nothing is spoken or played, and a WAV
// file the reading created goes again.
TEST_F(EncodingReadingTest, FileWithNulBytesIsRefusedBeforeAnythingIsSpoken)
{
    ini.EOFMSG = 1;
    ini.LINENO = 1;
    for (const bool wav : {true, false}) {
        presenter.clear();
        ini.WAV_OUT = wav;
        ini.IN_TEXT = dir.filePath("binary.bin").toStdString();
        ini.OUT_WAV = dir.filePath("binary.wav").toStdString();
        // UTF-16 without its byte order mark is no text either.
        std::ofstream(ini.IN_TEXT, std::ios::binary) << "a\0b\0c\0\r\0\n\0"s;
        EXPECT_FALSE(engine->Run());
        deliverQueuedEvents();
        ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
        EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
        EXPECT_EQ(presenter.messages()[0].text,
                  ini.IN_TEXT + " はNULバイトを含むため、テキストとして読めません");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(ini.OUT_WAV))) << "wav " << wav;
        EXPECT_EQ(starts[0] + starts[1] + starts[2] + starts[3], 0) << "wav " << wav;
        EXPECT_TRUE(provider->engineTexts().empty());
        EXPECT_EQ(device->counts().writes, 0);
        EXPECT_FALSE(engine->running());
    }
}

} // namespace
