#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/voice/VoiceFrm.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UserFolders.h"
#include "tests/support/WindowTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const char* kExtensionMessage =
    "[Orvel] 引数でiniファイルを指定する場合、その拡張子は\".ini\"でなければいけません";
const char* kSwitchMessage = "[Orvel] 有効なパラメータ・オプションは /f のみです";

// Windows started as the program starts, on the command line a test gives;
// the default settings file is the one of the test's folder.
class StartupTest : public WindowTest {
protected:
    StartupTest() { provider = std::make_shared<TestProvider>(); }

    void SetUp() override
    {
        WindowTest::SetUp();
        defaultIni = dir.filePath("Orvel.ini");
    }

    QString defaultIni;
};

struct CommandLineCase {
    const char* name;
    QStringList args;
    const char* message;  // nullptr: accepted
    const char* startIni; // relative to the test folder; "" = the default file
    bool batch;
};

class CommandLine : public StartupTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, ChoosesTheSettingsFileOrRefuses)
{
    const CommandLineCase& c = GetParam();
    auto main = openWindow(c.args);
    if (c.message) {
        ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
        EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
        EXPECT_EQ(presenter.messages()[0].text, c.message);
        EXPECT_EQ(Startup::failureMark(), 1);
        EXPECT_FALSE(main->Engine());
        main.reset();
        EXPECT_FALSE(QFile::exists(defaultIni)) << "a refused start must not save";
        return;
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(Startup::failureMark(), 0);
    const QString expected = *c.startIni ? dir.filePath(c.startIni) : defaultIni;
    EXPECT_EQ(main->StartIniPath, expected.toStdString());
    EXPECT_EQ(main->BatchMode, c.batch);
    EXPECT_TRUE(main->Engine());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        CommandLineCase{"None", {}, nullptr, "", false},
        CommandLineCase{"IniLower", {"x.ini"}, nullptr, "x.ini", false},
        CommandLineCase{"IniMixedCase", {"X.Ini"}, nullptr, "X.Ini", false},
        CommandLineCase{"IniRelativeExpanded", {"sub/../y.INI"}, nullptr, "y.INI", false},
        CommandLineCase{"NotIni", {"x.txt"}, kExtensionMessage, "", false},
        CommandLineCase{"SwitchAlone", {"/f"}, kExtensionMessage, "", false},
        CommandLineCase{"BatchDefaultIni", {"/f", "a.txt"}, nullptr, "", true},
        CommandLineCase{"BatchUpperWithIni", {"/F", "a.txt", "b.ini"}, nullptr, "b.ini", true},
        CommandLineCase{"BatchExtraArgsIgnored", {"/f", "a.txt", "b.ini", "zz"}, nullptr, "b.ini", true},
        CommandLineCase{"BatchSettingsNotIni", {"/f", "a.txt", "b.txt"}, kExtensionMessage, "", false},
        CommandLineCase{"DashSwitch", {"-f", "a.txt"}, kSwitchMessage, "", false},
        CommandLineCase{"OtherSwitch", {"/g", "a.txt", "b.ini"}, kSwitchMessage, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, MissingDefaultFileUsesDefaultsAndIsWrittenAtExit)
{
    auto main = openWindow({});
    EXPECT_TRUE(presenter.messages().empty());
    EXPECT_EQ(main->Ini->VOLUME1, 100);
    main.reset();
    EXPECT_NE(readFile(defaultIni).find("VOLUME1=100\r\n"), std::string::npos);
}

TEST_F(StartupTest, NamedFileIsReadButTheDefaultFileIsWrittenAtExit)
{
    const QString named = dir.filePath("named.ini");
    const std::string namedSettings = TestSettings().voice("VOLUME1", 30).text();
    writeFile(named, namedSettings);
    writeFile(defaultIni, TestSettings().voice("VOLUME1", 60).text());
    auto main = openWindow({named});
    EXPECT_EQ(main->Ini->VOLUME1, 30);
    main->Ini->RATE1 = 4;
    main.reset();
    EXPECT_EQ(readFile(named), namedSettings);
    const std::string written = readFile(defaultIni);
    EXPECT_NE(written.find("VOLUME1=30\r\n"), std::string::npos);
    EXPECT_NE(written.find("RATE1=4\r\n"), std::string::npos);
}

TEST_F(StartupTest, BatchFormTakesTheTextSpeaksToDevicesAndNeverSaves)
{
    const QString settings = dir.filePath("b.ini");
    const std::string batchSettings =
        TestSettings().file("IN_TEXT", "other.txt").file("WAV_OUT", true).voice("VOLUME2", 20).text();
    writeFile(settings, batchSettings);
    auto main = openWindow({"/f", "../rel/a.txt", settings});
    EXPECT_EQ(main->Ini->IN_TEXT, "../rel/a.txt"); // as given, not expanded
    EXPECT_EQ(main->Ini->WAV_OUT, 0);
    EXPECT_EQ(main->Ini->VOLUME2, 20);
    EXPECT_TRUE(main->windowState() & Qt::WindowMinimized);
    main.reset();
    EXPECT_FALSE(QFile::exists(defaultIni));
    EXPECT_EQ(readFile(settings), batchSettings);
}

TEST_F(StartupTest, BatchFormPostsTheStartReadingMessageOnceTheVoiceDialogIsReady)
{
    auto main = openWindow({"/f", "a.txt"});
    main->show();
    TVoiceForm dialog(main->dialogContext(), main.get());
    EXPECT_TRUE(main->VoiceDialogReady);
    EXPECT_TRUE(main->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isVisible()) << "the batch form closes itself after its reading";
    // a.txt does not exist: the run procedure's check refuses the reading.
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, "入力テキスト・ファイルが存在しません");
}

TEST_F(StartupTest, UnreadableSettingsFileEndsStartupWithoutSaving)
{
    const QString broken = dir.filePath("broken.ini");
    ASSERT_TRUE(QDir().mkpath(broken)); // a folder cannot be read as a file
    auto main = openWindow({broken});
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].text, broken.toStdString() + " が読み込めません");
    EXPECT_EQ(Startup::failureMark(), 1);
    EXPECT_FALSE(main->Voice(0));
    main.reset();
    EXPECT_FALSE(QFile::exists(defaultIni));
}

TEST_F(StartupTest, LaterWindowsDoNothingAfterAFailedStart)
{
    auto main = openWindow({"x.txt"});
    TVoiceForm dialog(main->dialogContext(), main.get());
    EXPECT_FALSE(main->VoiceDialogReady);
}

struct CreationCase {
    const char* name;
    SpObjectKind object;
    int after;
    const char* message;
};

class SpeechCreation : public StartupTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(SpeechCreation, FailureForgetsEveryObjectAndEndsStartup)
{
    const CreationCase& c = GetParam();
    provider->failCreation(c.object, c.after);
    auto main = openWindow({});
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, c.message);
    EXPECT_EQ(Startup::failureMark(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(main->Voice(i));
    EXPECT_FALSE(main->SpareVoice());
    EXPECT_FALSE(main->FileStream());
    EXPECT_FALSE(main->Engine());
    main.reset();
    EXPECT_FALSE(QFile::exists(defaultIni));
}

INSTANTIATE_TEST_SUITE_P(Objects, SpeechCreation,
                         ::testing::Values(CreationCase{"FirstVoice", SpObjectKind::Voice, 0,
                                                        "SAPI 5.1: Voiceオブジェクトが作成できません"},
                                           CreationCase{"SpareVoice", SpObjectKind::Voice, 4,
                                                        "SAPI 5.1: Voiceオブジェクトが作成できません"},
                                           CreationCase{"FileStream", SpObjectKind::FileStream, 0,
                                                        "SAPI 5.1: FileStreamオブジェクトが作成できません"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, CategoryVoicesGetTheirSettingsAndTheSpareOnlyTheFormatRule)
{
    auto main = openWindow({});
    for (int i = 0; i < 4; ++i) {
        SpVoice* voice = main->Voice(i);
        bool allow = true;
        int interests = 0;
        voice->get_AllowAudioOutputFormatChangesOnNextSet(&allow);
        voice->get_EventInterests(&interests);
        EXPECT_FALSE(allow);
        EXPECT_EQ(interests, 0x8006);
    }
    bool allow = true;
    int interests = -1;
    main->SpareVoice()->get_AllowAudioOutputFormatChangesOnNextSet(&allow);
    main->SpareVoice()->get_EventInterests(&interests);
    EXPECT_FALSE(allow);
    EXPECT_EQ(interests, 0);
}

TEST_F(StartupTest, DefaultSettingsFileMovesToTheConfigFolderWhenTheProgramFolderIsNotWritable)
{
    EXPECT_EQ(TOrvelMain::defaultIniPathFor(dir.path()), dir.filePath("Orvel.ini").toStdString());
    EXPECT_EQ(TOrvelMain::defaultIniPathFor(dir.path() + "/"), dir.filePath("Orvel.ini").toStdString());
    const ScopedEnv config("XDG_CONFIG_HOME", dir.filePath("cfg").toStdString());
    EXPECT_EQ(TOrvelMain::defaultIniPathFor(dir.filePath("not-there")),
              dir.filePath("cfg/orvel/Orvel.ini").toStdString());
}

TEST_F(StartupTest, WindowHasItsCaptionAndFixedClientSize)
{
    auto main = openWindow({});
    EXPECT_EQ(main->windowTitle(), QString("Orvel"));
    // The client area below the menu bar.
    EXPECT_EQ(main->centralWidget()->size(), QSize(378, 325));
    EXPECT_EQ(main->height(), main->menuBar()->sizeHint().height() + 325);
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceWithCode1)
{
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().toStdString());
    SingleInstanceLock first(QStringLiteral("Orvel"));
    ASSERT_TRUE(first.acquired());
    EXPECT_FALSE(SingleInstanceLock(QStringLiteral("Orvel")).acquired());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(privateProgram("orvel"), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
}

} // namespace
