// SPDX-License-Identifier: GPL-3.0-or-later
// The user's eSpeak NG settings: the file, the sound of a fresh engine in
// another process, and voice objects that take a change from their next Speak.
#include "speech/engines/EngineSettings.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/InChild.h"
#include "tests/support/TestFiles.h"
#include "tests/support/VoiceTests.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

namespace {

// Mixed case, a word all in capitals and many word boundaries give the capitals and word-gap
// settings something to act on. Without them a changed setting could leave the samples as they
// were.
constexpr char kEnglish[] = "Hello World. This Is a Test of CAPITAL Letters and word gaps.";
constexpr char kJapanese[] = "コンニチワ、セカイ。キョーワ イイ テンキ デス。";

// What a fresh engine made of these texts before the settings existed, with
// eSpeak NG 1.51 of Debian 12: samples and their FNV-1a hash.
struct Rendering {
    // The initial values, no samples and an empty hash, are also what render() returns for output
    // it cannot split, so a broken run matches neither reference below.
    long samples = 0;
    QString hash;
    bool operator==(const Rendering&) const = default;
};
// Both the sample count and the hash must match. At the 22050 samples a second that the 0.1 s
// margin further down implies, 83305 samples are about 3.78 s. Another build of the engine or of
// its voice data may give other values.
const Rendering kEnglishBefore{83305, QStringLiteral("46381048c1d4c24c")};
const Rendering kJapaneseBefore{64922, QStringLiteral("93c99df086d5044b")};

// Gives each test an empty configuration folder of its own. Settings reach a rendering process
// through the file in that folder, while tests that call EngineSettings directly read the same
// file in this process.
class EngineSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must come before the first use of the settings, or the user's own file would be read and
        // overwritten. Child processes inherit the variable, which is how they find the same
        // folder. It stays set until the next SetUp replaces it.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    }

    // Only names the path and creates nothing. It has to agree with where EngineSettings stores
    // its file; the defaults test checks this by looking for the file after a save.
    QString settingsFile() const { return dir.filePath(QStringLiteral("config/orvel/speech.conf")); }

    // Speaks in a process of its own, which reads the settings file as it stands.
    Rendering render(const char* voice, const char* text)
    {
        QProcess process;
        process.start(QStringLiteral(ORVEL_ESPEAK_RENDER),
                      {QString::fromLatin1(voice), QString::fromUtf8(text)});
        // The checks here are EXPECT and not ASSERT because a function that returns a value cannot
        // use ASSERT. After a timeout the code goes on and returns whatever the output gives.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // The program prints the sample count, a space and the hash. The line end stays on the
        // second field, so it is trimmed before the comparison.
        const QStringList fields = QString::fromLatin1(process.readAllStandardOutput()).split(u' ');
        if (fields.size() != 2)
            return {};
        return {fields[0].toLong(), fields[1].trimmed()};
    }

    QTemporaryDir dir;
};

TEST_F(EngineSettingsTest, TheDefaultsSoundAsTheEngineDidBeforeInEveryForm)
{
    // No file, then the defaults as the settings window stores them.
    for (int stored = 0; stored < 2; ++stored) {
        // The pass without a file has to run first, since the save in the second pass leaves a
        // file behind.
        if (stored) {
            ASSERT_EQ(EngineSettings::saveEspeak(EspeakSettings()), S_OK);
        }
        SCOPED_TRACE(stored ? "stored defaults" : "no file");
        EXPECT_EQ(QFile::exists(settingsFile()), stored == 1);
        EXPECT_EQ(render("gmw/en-US", kEnglish), kEnglishBefore);
        EXPECT_EQ(render("jpx/ja", kJapanese), kJapaneseBefore);
    }
}

TEST_F(EngineSettingsTest, EachSettingChangesWhatAnotherProcessSpeaks)
{
    struct Row {
        const char* name;
        EspeakSettings settings;
        bool longer; // else only different
    };
    // Takes the three values in the order gap, range, capitals. The neutral ones are 0, 50 and
    // CapitalsNone, and each row below moves a single value away from them, so a changed hash
    // points to that setting.
    const auto with = [](int gap, int range, EspeakSettings::Capitals capitals) {
        EspeakSettings s;
        s.wordGap = gap;
        s.pitchRange = range;
        s.capitals = capitals;
        return s;
    };
    const Row rows[] = {
        {"word gap", with(20, 50, EspeakSettings::CapitalsNone), true},
        {"monotone", with(0, 0, EspeakSettings::CapitalsNone), false},
        {"wide intonation", with(0, 100, EspeakSettings::CapitalsNone), false},
        {"capitals by a sound", with(0, 50, EspeakSettings::CapitalsSound), true},
        {"capitals spelled", with(0, 50, EspeakSettings::CapitalsSpelled), true},
        {"capitals raised", with(0, 50, EspeakSettings::CapitalsPitch), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(EngineSettings::saveEspeak(row.settings), S_OK);
        const Rendering changed = render("gmw/en-US", kEnglish);
        EXPECT_NE(changed.hash, kEnglishBefore.hash);
        if (row.longer) {
            // For the English text this asks for more than 83305 + 2205 = 85510 samples. Rows that
            // alter pitch are held to a different hash alone, as their length need not grow.
            EXPECT_GT(changed.samples, kEnglishBefore.samples + 2205); // 0.1 s
        }
    }
}

TEST_F(EngineSettingsTest, TheFileIsReadWithItsValuesBoundedAndAChangeIsSeenAtOnce)
{
    struct Row {
        const char* text;
        int gap, range;
        EspeakSettings::Capitals capitals;
    };
    // Spaces around the equals sign and CRLF line ends are accepted. Numbers are clamped, 99 to 50
    // and -5 to 0, while an unknown word for capitals falls back to none. Keys before the section
    // or in another one do not count.
    const Row rows[] = {
        {"[espeak-ng]\nword-gap=7\npitch-range=30\ncapitals=spelled\n", 7, 30,
         EspeakSettings::CapitalsSpelled},
        {"[espeak-ng]\r\nword-gap = 99\r\npitch-range=-5\r\ncapitals=loud\r\n", 50, 0,
         EspeakSettings::CapitalsNone},
        {"word-gap=7\n[other]\npitch-range=30\n", 0, 50, EspeakSettings::CapitalsNone},
        {"\x01\x02 not a settings file", 0, 50, EspeakSettings::CapitalsNone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        writeFile(settingsFile(), row.text);
        // The rows rewrite the same file one after another in one process, so a value kept from
        // the row before would show up here.
        const EspeakSettings read = EngineSettings::current()->espeak;
        EXPECT_EQ(read.wordGap, row.gap);
        EXPECT_EQ(read.pitchRange, row.range);
        EXPECT_EQ(read.capitals, row.capitals);
    }
    // Removing the file must bring back the defaults, not the values last read.
    QFile::remove(settingsFile());
    EXPECT_EQ(EngineSettings::current()->espeak, EspeakSettings());
}

// The message handler is a plain function pointer, so its lambda cannot capture a local list. It
// reaches the warnings through this function instead.
std::vector<std::string>& speechWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

// Only a regular file is read: a pipe would hold the read until a writer
// came, a device would never end. Each gives the defaults, told once.
TEST_F(EngineSettingsTest, WhatStandsInTheFilesPlaceGivesTheDefaultsWithoutWaiting)
{
    const std::string path = QFile::encodeName(settingsFile()).toStdString();
    const struct {
        const char* what;
        std::function<void()> make;
        const char* told;
    } cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is a named pipe, not a file"},
        {"a link to an endless device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         "is a device, not a file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(settingsFile())); }, "is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. The first call removes a pipe or a link, not the
        // link's target, and the second removes a folder. The parent folder is then made, because
        // mkfifo and symlink do not create it.
        QFile::remove(settingsFile());
        QDir(settingsFile()).removeRecursively();
        QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
        c.make();
        // The read runs in a child so that one that blocks does not hang the test program; no
        // answer counts as having waited.
        const std::optional<std::string> answer = inChild([] {
            qInstallMessageHandler(
                [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                    if (type == QtWarningMsg && qstrcmp(context.category, "orvel.speech") == 0)
                        speechWarnings().push_back(text.toStdString());
                });
            bool defaults = true;
            // Three reads against a single warning line in the expected text show that the warning
            // is not repeated.
            for (int i = 0; i < 3; ++i)
                defaults = defaults && EngineSettings::current()->espeak == EspeakSettings();
            std::string out = defaults ? "defaults\n" : "other settings\n";
            for (const std::string& w : speechWarnings())
                out += w + "\n";
            return out;
        });
        ASSERT_TRUE(answer) << "waited on the file";
        EXPECT_EQ(*answer,
                  "defaults\nthe engine settings " + path + " " + c.told + "; the defaults are used\n");
    }
}

TEST_F(EngineSettingsTest, AVoiceObjectTakesAChangeFromItsNextSpeak)
{
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    // Each call gives the same voice object a new stream, so a difference between the files comes
    // from the settings and not from a new voice.
    const auto speak = [&](const QString& name) {
        std::shared_ptr<SpFileStream> stream;
        EXPECT_EQ(SpFileStream::create(&stream), S_OK);
        const QString path = dir.filePath(name);
        EXPECT_EQ(stream->Open(path, SSFMCreateForWrite, false), S_OK);
        voice->putref_AudioOutputStream(stream);
        voice->Speak(QString::fromLatin1(kEnglish), SVSFlagsAsync, nullptr);
        // Speak returns at once because of the async flag. The stream must stay open until the
        // voice is done, or the file would lack part of the speech.
        EXPECT_TRUE(waitDone(voice.get()));
        stream->Close();
        return wavSeconds(path);
    };
    const double plain = speak(QStringLiteral("plain.wav"));
    EspeakSettings gaps;
    gaps.wordGap = 20; // 200 ms after each of the eleven words
    ASSERT_EQ(EngineSettings::saveEspeak(gaps), S_OK);
    const double spaced = speak(QStringLiteral("spaced.wav"));
    ASSERT_EQ(EngineSettings::saveEspeak(EspeakSettings()), S_OK);
    const double again = speak(QStringLiteral("again.wav"));
    EXPECT_GT(plain, 3.0);
    // Eleven gaps of 0.2 s make 2.2 s, and 1.5 s leaves room for differences in the pauses. The
    // last check shows that the gap goes away again with the defaults.
    EXPECT_GT(spaced, plain + 1.5);
    EXPECT_NEAR(again, plain, 0.05);
}

} // namespace
