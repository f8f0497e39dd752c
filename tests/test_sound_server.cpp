// SPDX-License-Identifier: GPL-3.0-or-later
// The program against a sound server of the test's own that is missing at
// the start, comes later, stops answering (SIGSTOP) or dies (SIGKILL).
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/File.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/PrivateSoundServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Recorder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UserFolders.h"
#include "tests/support/WavFiles.h"
#include "tests/support/WindowTest.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace std::chrono_literals;

const std::string kNoServer = "音声の出力先がありません（サウンドサーバーに接続できません）。\n"
                              "音声で読み上げるには、PulseAudioかPipeWireを起動してください。";

// Sentences enough for tens of seconds of speech.
QString longText()
{
    QString text = QStringLiteral("One.");
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral(" The reading goes on for a long while here.");
    return text;
}

// The voice is past its first sentence: sound of it went to the server.
bool underWay(const SpVoice* voice)
{
    SpVoiceStatus status;
    voice->get_Status(&status);
    return status.RunningState == SRSEIsSpeaking && status.InputSentencePosition > 0;
}

struct FailureCase {
    const char* name;
    bool kill; // else the server is stopped
    HRESULT result;
    const char* cause;
};

const FailureCase kFailures[] = {
    {"Frozen", false, SPERR_AUDIO_SERVER_NOT_ANSWERING, "The sound server stopped answering."},
    {"Killed", true, SPERR_AUDIO_SERVER_LOST, "The connection to the sound server was lost."},
};

std::string caseName(const ::testing::TestParamInfo<FailureCase>& info)
{
    return info.param.name;
}

class ServerFailure : public ::testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        if (!server.start())
            GTEST_SKIP() << "pulseaudio cannot be started";
    }
    void fail()
    {
        if (GetParam().kill)
            server.kill();
        else
            server.freeze();
    }
    // Back as it was: woken, or started again at the same address.
    bool bringBack()
    {
        if (!GetParam().kill) {
            server.thaw();
            return true;
        }
        return server.start();
    }

    PrivateSoundServer server;
};

// The voice object gets the cause as its result, and once the server is back
// the same object speaks again: a failed stream is not kept for the next line.
TEST_P(ServerFailure, TheVoiceFailsWithTheCauseAndSpeaksAgainOnceTheServerIsBack)
{
    ScopedEnv address("PULSE_SERVER", server.address());
    std::unique_ptr<SpVoice> voice;
    ASSERT_EQ(SpVoice::create(&voice), S_OK);
    ASSERT_EQ(voice->Speak(longText(), SVSFlagsAsync, nullptr), S_OK);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    bool done = false;
    while (!underWay(voice.get()) && !done && std::chrono::steady_clock::now() < deadline)
        voice->WaitUntilDone(10, &done);
    ASSERT_TRUE(underWay(voice.get())) << "the reading did not get under way";
    fail();
    voice->WaitUntilDone(30000, &done);
    ASSERT_TRUE(done) << "the voice did not notice within 30 s";
    SpVoiceStatus status;
    voice->get_Status(&status);
    EXPECT_EQ(status.LastHResult, GetParam().result) << std::hex << status.LastHResult;

    ASSERT_TRUE(bringBack());
    ASSERT_EQ(voice->Speak(QStringLiteral("Back again."), SVSFlagsAsync, nullptr), S_OK);
    voice->WaitUntilDone(30000, &done);
    ASSERT_TRUE(done);
    voice->get_Status(&status);
    EXPECT_EQ(status.LastHResult, S_OK) << std::hex << status.LastHResult;
}

INSTANTIATE_TEST_SUITE_P(Table, ServerFailure, ::testing::ValuesIn(kFailures), caseName);

// The window on a sound server address where nothing listens yet.
class NoServerWindow : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_address = std::make_unique<ScopedEnv>("PULSE_SERVER", server.address());
    }
    void TearDown() override
    {
        WindowTest::TearDown();
        m_address.reset();
    }
    // A reading from the window; the click returns when it has ended.
    void read(bool wav)
    {
        (wav ? main->RadioButton5 : main->RadioButton4)->click();
        presenter.answerNext(MSG_YES); // out.wav may be replaced
        main->Button7->click();
        deliverQueuedEvents();
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> texts;
        for (const auto& m : presenter.messages())
            texts.push_back(m.text);
        return texts;
    }

    PrivateSoundServer server;

private:
    std::unique_ptr<ScopedEnv> m_address;
};

TEST_F(NoServerWindow, StartsSaysSoOnceReadsIntoFilesAndPlaysOnceAServerCame)
{
    ASSERT_NO_FATAL_FAILURE(start(readingOf("Hello there.\r\nA second line.\r\n")
                                      .file("LINENO", true)
                                      .voice("VOICE3", "eSpeak NG English (America)")));
    deliverQueuedEvents();
    EXPECT_EQ(Startup::failureMark(), 0);
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].kind, MSG_WARNING);
    EXPECT_EQ(presenter.messages()[0].text, kNoServer + "\n出力Wavのファイルへの出力はそのまま使えます。");
    presenter.clear();

    read(true);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    const WavSound wav = readWav(QString::fromStdString(path("out.wav")));
    EXPECT_GT(wav.seconds(), 1.0);
    EXPECT_GT(wav.rms(), 300.0);

    // To the device: the line number, the first thing spoken, cannot be, and why.
    read(false);
    EXPECT_EQ(texts(), std::vector<std::string>{path("in.txt") + "の1行目の行番号がSpeakできませんでした\n" +
                                                "The sound server cannot be reached."})
        << presenter.dump();
    presenter.clear();

    ASSERT_TRUE(server.start()) << "pulseaudio cannot be started";
    read(false);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(main->Engine()->fileIn()->LineCount, 2u);
    // The voice settings list the server's outputs now.
    voiceForm->Category = 1;
    QTimer::singleShot(0, voiceForm, [this] { voiceForm->reject(); });
    voiceForm->exec();
    ASSERT_EQ(voiceForm->ComboBox2->count(), 1);
    EXPECT_EQ(voiceForm->ComboBox2->itemText(0), QStringLiteral("Private_Null_Output"));
}

TEST_F(NoServerWindow, VoiceSettingsKeepTheStoredDeviceWhenThereIsNone)
{
    ASSERT_NO_FATAL_FAILURE(start(readingOf("x\r\n").voice("AUDIO_OUT1", "Speakers")));
    deliverQueuedEvents();
    presenter.clear();
    voiceForm->Category = 1;
    QTimer::singleShot(0, voiceForm, [this] { voiceForm->Button1->click(); });
    voiceForm->exec();
    EXPECT_EQ(main->Ini->audioOutOf(1), "Speakers");
}

TEST_F(NoServerWindow, BatchFormEndsAtTheStartAsItCanOnlySpeakToADevice)
{
    writeFile(path("in.txt"), "x\r\n");
    // The program ends here: the reading it would post is never delivered.
    StartedWindow window = startWindow(options({"/f", QString::fromStdString(path("in.txt"))}));
    EXPECT_EQ(Startup::failureMark(), 1);
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text, kNoServer);
}

// A window reading to the device when the server stops answering or dies:
// both of its failure messages name the cause.
class ServerFailureInTheWindow : public NoServerWindow, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServerFailureInTheWindow, TheMessagesNameTheCause)
{
    if (!server.start())
        GTEST_SKIP() << "pulseaudio cannot be started";
    ASSERT_NO_FATAL_FAILURE(start(readingOf(longText().toStdString() + "\r\n", false)));
    deliverQueuedEvents();
    ASSERT_TRUE(presenter.messages().empty()) << presenter.dump();
    bool failed = false, guard = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!failed && underWay(main->Voice(0))) {
            failed = true;
            GetParam().kill ? server.kill() : server.freeze();
        }
    });
    watch.start();
    // Ends a reading that never notices, so the test fails instead of hanging.
    QTimer::singleShot(60000, main.get(), [&] {
        guard = true;
        server.kill();
    });
    read(false);
    watch.stop();
    server.thaw();
    ASSERT_TRUE(failed) << "the reading did not get under way";
    EXPECT_FALSE(guard) << "the reading did not notice the server in 60 s";
    const std::string cause = std::string("\n") + GetParam().cause;
    const std::set<std::string> expected{
        path("in.txt") + "の1行目でSpeakメソッドにエラーが発生しました" + cause,
        "SAPI 5.1: LastHResult = " + std::to_string(GetParam().result) + cause};
    const std::vector<std::string> got = texts();
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected) << presenter.dump();
    EXPECT_EQ(got.size(), 2u) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(Table, ServerFailureInTheWindow, ::testing::ValuesIn(kFailures), caseName);

// The console reader needs no sound server for a file, and says why it cannot speak.
TEST(NoServerConsole, ReadsIntoAFileAndNamesTheMissingServerForTheDevice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath("in.txt");
    ASSERT_TRUE(writeFile(text, "Hello there.\r\n"));
    const QString ini = dir.filePath("s.ini");
    ASSERT_TRUE(writeFile(ini, "[Voice]\r\nVOICE1=eSpeak NG English (America)\r\n"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", "unix:" + dir.filePath("nobody"));
    env.insert("XDG_RUNTIME_DIR", dir.path());
    const auto run = [&](const QStringList& extra) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(privateProgram(QStringLiteral("orvel-cli")),
                QStringList{"read", text, "--settings", ini} + extra);
        EXPECT_TRUE(p.waitForFinished(60000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    const QString wav = dir.filePath("out.wav");
    const auto [fileCode, fileErr] = run({"--out", wav});
    EXPECT_EQ(fileCode, 0) << fileErr.toStdString();
    EXPECT_GT(readWav(wav).seconds(), 0.5);
    const auto [deviceCode, deviceErr] = run({});
    EXPECT_EQ(deviceCode, 1);
    EXPECT_TRUE(deviceErr.contains("The sound server cannot be reached.")) << deviceErr.toStdString();
}

} // namespace
