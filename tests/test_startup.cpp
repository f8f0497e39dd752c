// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/voice/VoiceFrm.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UserFolders.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WindowTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sstream>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Starts the main window as the program does and checks which settings file is read, which one is
// written at exit, when a start is refused, and what a second start does to a running one. Most
// tests work inside this process and judge by the recorded messages, the failure mark and the
// files left in the test's folder; some start the real program as a child. The instance socket is
// served by the event loop of the test's thread, so its clients run in another process or on
// another thread. Saving happens when the window is destroyed, so files are checked after
// main.reset().
const char* kExtensionMessage =
    "[Orvel] 引数でiniファイルを指定する場合、その拡張子は\".ini\"でなければいけません";
const char* kSwitchMessage = "[Orvel] 有効なパラメータ・オプションは /f のみです";

// Lets the window's event loop run (the instance's socket is served there)
// until done().
bool processEventsUntil(const std::function<bool()>& done)
{
    return waitUntil(done);
}

// A client of the instance socket that sends any bytes (and half-closes when
// asked), then returns what came back before the server closed the connection.
std::string exchange(const QString& path, const std::string& bytes, bool halfClose)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The zeroed address supplies the terminating null byte. The encoded path has to fit into
    // sun_path, which has 108 bytes on Linux.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        // Differs from the empty string, which means that the server closed the connection without
        // an answer.
        return "(no connection)";
    }
    // A server that stops reading may leave part of a long text unsent.
    pollfd out{fd, POLLOUT, 0};
    for (size_t sent = 0; sent < bytes.size() && ::poll(&out, 1, 3000) > 0;) {
        // MSG_DONTWAIT keeps a full buffer from blocking beyond the poll, and MSG_NOSIGNAL turns a
        // connection closed by the server into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        // One send may take only part of the bytes; the next goes on from there.
        sent += size_t(n);
    }
    // Ends only the sending direction: the server reads the end of the input, while its answer can
    // still come back.
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    std::string answer;
    pollfd in{fd, POLLIN, 0};
    char buffer[256];
    // Ends when the server closes the connection, on an error, or after three seconds without a
    // byte.
    while (::poll(&in, 1, 3000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, size_t(n));
    }
    ::close(fd);
    return answer;
}

// Runs work on a thread of its own while the window's event loop serves the socket.
template <class Work> auto whileServing(Work work)
{
    // The launch policy matters: a deferred task would never report ready to the wait below and
    // would run on this thread only at get().
    auto result = std::async(std::launch::async, std::move(work));
    processEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    // Also throws again, on the test's thread, whatever exception the work ended with.
    return result.get();
}

// Windows started as the program starts, on the command line a test gives;
// the default settings file is the one of the test's folder.
class StartupTest : public WindowTest {
protected:
    // Set in the constructor, so that the provider is already there when WindowTest::SetUp runs.
    StartupTest() { provider = std::make_shared<TestProvider>(); }

    void SetUp() override
    {
        WindowTest::SetUp();
        defaultIni = dir.filePath("Orvel.ini");
    }

    // Read when the command line names no settings file, and written at the exit of an accepted
    // normal start even if another file was read.
    QString defaultIni;
};

// One command line and its outcome. startIni and batch are compared only for accepted starts; in
// the refused rows they have no effect.
struct CommandLineCase {
    const char* name;
    QStringList args;
    const char* message;  // nullptr: accepted
    const char* startIni; // relative to the test folder; "" = the default file
    bool batch;
};

class CommandLine : public StartupTest, public ::testing::WithParamInterface<CommandLineCase> {};

// A refused start shows one error, sets the failure mark and makes no engine. An accepted one
// shows nothing and knows its settings file by its full path.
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
        // Saving would happen here, so the check for the file has to come after it.
        main.reset();
        EXPECT_FALSE(QFile::exists(defaultIni)) << "a refused start must not save";
        return;
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(Startup::failureMark(), 0);
    // The named file is expected as a cleaned absolute path: "sub/../y.INI" becomes y.INI in the
    // test's folder, with its letters' case kept.
    const QString expected = *c.startIni ? dir.filePath(c.startIni) : defaultIni;
    EXPECT_EQ(main->StartIniPath, expected.toStdString());
    EXPECT_EQ(main->BatchMode, c.batch);
    EXPECT_TRUE(main->Engine());
}

// A single argument is taken for a settings file and must end in .ini in either case, so "/f"
// alone gets the message about the extension. With two or more, the first must be /f or /F, the
// second is the text and the third, if given, the settings file; what follows is ignored.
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
    // The file is written with CRLF line ends, and the search includes them so that 100 cannot
    // match the start of a longer number.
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
    // Changed after the start, to show that the values in memory are saved and not a copy of the
    // named file. The default file's own 60 gives way to the 30 that was read.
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
    // Two of these settings must give way to the batch form: the text comes from the command line,
    // and sound goes to the devices instead of a WAV file. The volume stays as read.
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
    // The text and output settings now differ in memory from those in the file, so a save would
    // show here.
    EXPECT_EQ(readFile(settings), batchSettings);
}

TEST_F(StartupTest, BatchFormPostsTheStartReadingMessageOnceTheVoiceDialogIsReady)
{
    auto main = openWindow({"/f", "a.txt"});
    main->show();
    // Making the dialog only posts the start message. Nothing acts on it before the event loop
    // runs, so the window is still visible at the next checks.
    TVoiceForm dialog(main->dialogContext(), main.get());
    EXPECT_TRUE(main->VoiceDialogReady);
    EXPECT_TRUE(main->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(main->isVisible()) << "the batch form closes itself after its reading";
    // a.txt does not exist: the run procedure's check refuses the reading.
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, "入力テキスト・ファイルが存在しません");
}

// The name ends in .ini and passes the command line's check, so it is the reading itself that
// fails.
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

// The first window's refusal has to reach the voice dialog: it can still be constructed, but does
// not report itself ready.
TEST_F(StartupTest, LaterWindowsDoNothingAfterAFailedStart)
{
    auto main = openWindow({"x.txt"});
    TVoiceForm dialog(main->dialogContext(), main.get());
    EXPECT_FALSE(main->VoiceDialogReady);
}

struct CreationCase {
    const char* name;
    SpObjectKind object;
    // How many objects of this kind are made before one fails. 4 lets the four category voices
    // through, so that the fifth, the spare, is refused.
    int after;
    const char* message;
};

class SpeechCreation : public StartupTest, public ::testing::WithParamInterface<CreationCase> {};

// One missing object ends the start with one message and the failure mark, and the settings are
// not saved.
TEST_P(SpeechCreation, FailureForgetsEveryObjectAndEndsStartup)
{
    const CreationCase& c = GetParam();
    provider->failCreation(c.object, c.after);
    auto main = openWindow({});
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text, c.message);
    EXPECT_EQ(Startup::failureMark(), 1);
    // Objects made before the failure have to go as well: in the SpareVoice case all four of these
    // had existed.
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

// All five voices refuse format changes, but only the four category voices ask for events; the
// spare's mask stays 0.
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
    // Both variables start with values the checks would refuse, so a getter that writes nothing
    // cannot pass.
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
    // A trailing slash must not end up as a double slash in the path.
    EXPECT_EQ(TOrvelMain::defaultIniPathFor(dir.path() + "/"), dir.filePath("Orvel.ini").toStdString());
    // The last folder asked for is never created, so it counts as not writable and the path moves
    // below XDG_CONFIG_HOME.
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
    // The menu bar's height depends on the style and font, so it is added to the fixed 325 instead
    // of being written as a number.
    EXPECT_EQ(main->height(), main->menuBar()->sizeHint().height() + 325);
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(StartupTest, SecondInstanceEndsAtOnceWithCode1)
{
    // Moves the lock into the test's folder, so that an instance running on this desktop is
    // neither found nor disturbed.
    const ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().toStdString());
    SingleInstanceLock first(QStringLiteral("Orvel"));
    ASSERT_TRUE(first.acquired());
    // A temporary that fails to get the lock. Its destruction must leave the first lock in place,
    // as the child process below still has to find it taken.
    EXPECT_FALSE(SingleInstanceLock(QStringLiteral("Orvel")).acquired());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    // The child then needs no display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(privateProgram("orvel"), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // Only the lock is held here and no socket is served, so the second start has no window to
    // bring forward and ends without a word.
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
}

// What a running instance shows a second start: the lock held in the test's
// runtime folder and the socket served beside it, for a minimised window.
class RunningInstance {
public:
    // The server's callback keeps this object and the window, so the window has to be declared
    // before the RunningInstance in a test and outlive it.
    RunningInstance(const QTemporaryDir& runtime, TOrvelMain* window)
        : m_runtime("XDG_RUNTIME_DIR", runtime.path()), m_lock(QStringLiteral("Orvel")),
          m_server(InstanceServer::socketPath(QStringLiteral("Orvel")), [this, window] {
              ++raised;
              Startup::bringToFront(window);
          })
    {
        window->showMinimized();
    }
    // To be checked before secondStart: without the lock the child would start as a first instance
    // and not end by itself.
    bool ready() const { return m_lock.acquired() && m_server.listening(); }

    // Starts the program as a second instance and lets this one serve it until it ends.
    int secondStart(const QStringList& args, QByteArray* errors)
    {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", qEnvironmentVariable("XDG_RUNTIME_DIR"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The Japanese message is compared byte by byte as UTF-8, whatever the locale of the test
        // run.
        env.insert("LC_ALL", "C.UTF-8");
        second.setProcessEnvironment(env);
        second.start(privateProgram("orvel"), args);
        // Waiting with waitForFinished would stop the event loop that has to answer the child's
        // request.
        processEventsUntil([&] { return second.state() == QProcess::NotRunning; });
        *errors = second.readAllStandardError();
        // The exit code means nothing after a crash, so -1 stands for that and cannot be mistaken
        // for the expected 1.
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    int raised = 0;

private:
    // Sets a variable for as long as it lives and then removes it; an earlier value is not brought
    // back.
    struct Environment {
        Environment(const char* name, const QString& value) : name(name) { qputenv(name, value.toUtf8()); }
        ~Environment() { qunsetenv(name); }
        const char* name;
    };
    // The order of the members matters. The lock and the socket path are worked out from
    // XDG_RUNTIME_DIR, so the variable is set before they are made and removed only after they are
    // gone.
    Environment m_runtime;
    SingleInstanceLock m_lock;
    InstanceServer m_server;
};

TEST_F(StartupTest, SecondInstanceBringsTheRunningWindowToFrontAndSaysSo)
{
    auto main = openWindow({});
    RunningInstance running(dir, main.get());
    ASSERT_TRUE(running.ready());
    ASSERT_TRUE(main->isMinimized());
    QByteArray errors;
    EXPECT_EQ(running.secondStart({}, &errors), 1);
    EXPECT_EQ(errors.toStdString(), "[Orvel] Orvelは起動しています。そのウィンドウを前面に表示しました\n");
    EXPECT_EQ(running.raised, 1);
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());
}

// A batch start ends with the same code 1, but it neither asks for the window nor prints anything.
TEST_F(StartupTest, SecondInstanceInBatchFormLeavesTheRunningWindowAlone)
{
    auto main = openWindow({});
    RunningInstance running(dir, main.get());
    ASSERT_TRUE(running.ready());
    QByteArray errors;
    EXPECT_EQ(running.secondStart({"/f", "a.txt"}, &errors), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    EXPECT_EQ(running.raised, 0);
    EXPECT_TRUE(main->isMinimized());
}

// Raw bytes sent to the socket and the reply they must get. An empty answer means that the
// connection ended without one.
struct RequestCase {
    const char* name;
    std::string bytes;
    bool halfClose; // the client says it has nothing more to send
    const char* answer;
    bool raised;
};

class InstanceRequest : public StartupTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(InstanceRequest, OnlyTheRaiseRequestBringsTheWindowToFront)
{
    const RequestCase& c = GetParam();
    auto main = openWindow({});
    main->showMinimized();
    const QString path = dir.filePath("Orvel.socket");
    // Needs no lock: the server's callback runs in the event loop of this thread, and the client's
    // thread does not touch it.
    int raised = 0;
    InstanceServer server(path, [&] {
        ++raised;
        Startup::bringToFront(main.get());
    });
    ASSERT_TRUE(server.listening());
    // The client blocks until it is answered, so it runs on its own thread while this one serves
    // the socket.
    EXPECT_EQ(whileServing([&] { return exchange(path, c.bytes, c.halfClose); }), c.answer);
    EXPECT_EQ(raised, c.raised ? 1 : 0);
    EXPECT_EQ(main->isMinimized(), !c.raised);
    // Qt counts a minimised window as visible, so this holds for the refused requests too.
    EXPECT_TRUE(main->isVisible());
    // Whatever came before, the next second start is answered.
    EXPECT_TRUE(whileServing([&] { return InstanceServer::requestRaise(path); }));
    EXPECT_FALSE(main->isMinimized());
}

// The first line alone decides, and it must be exactly "raise" with its line end: a second "raise"
// behind it does not raise the window twice. The long text is 1,048,576 letters without a line
// end, which the server must give up on while it stays able to answer the next client.
INSTANTIATE_TEST_SUITE_P(
    Table, InstanceRequest,
    ::testing::Values(RequestCase{"Request", "raise\n", false, "ok\n", true},
                      RequestCase{"RequestThenMore", "raise\nraise\nquit\n", false, "ok\n", true},
                      RequestCase{"OtherCase", "RAISE\n", false, "", false},
                      RequestCase{"WithoutLineEnd", "raise", true, "", false},
                      RequestCase{"NothingSent", "", false, "", false},
                      RequestCase{"LongText", std::string(1 << 20, 'r'), false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, InstanceServerTakesTheSocketOfAnInstanceThatDiedAndRemovesItsOwn)
{
    const QString path = dir.filePath("Orvel.socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(path).constData());
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind creates the socket's file, and closing the descriptor leaves it behind, just as an
    // instance that was killed would.
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    EXPECT_FALSE(InstanceServer::requestRaise(path)) << "nobody listens there";

    int raised = 0;
    auto server = std::make_unique<InstanceServer>(path, [&] { ++raised; });
    // Binding to a path that exists fails, so the server has to remove the dead file before it can
    // listen.
    ASSERT_TRUE(server->listening());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type and keeps the permission bits: reading and writing for the
    // owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(whileServing([&] { return InstanceServer::requestRaise(path); }));
    EXPECT_EQ(raised, 1);
    server.reset();
    // A server that ends in order takes its file with it, so the next start does not meet a dead
    // one.
    EXPECT_FALSE(QFile::exists(path));
}

// The state of the two candidate folders before the call, and which of them must be chosen.
struct SocketPathCase {
    const char* name;
    int runtimeMode;      // of the folder XDG_RUNTIME_DIR names; 0: the variable is unset
    const char* fallback; // the temporary folder's own folder beforehand: "", "private", "open" or "link"
    const char* expected; // where the socket goes: "runtime", "fallback" or "" (nowhere)
};

class InstanceSocketPath : public StartupTest, public ::testing::WithParamInterface<SocketPathCase> {};

// The folder of XDG_RUNTIME_DIR comes first if it is private. Otherwise the user's own folder
// below the temporary one is used, and made if missing; if that one is a link or open to others,
// there is no path at all.
TEST_P(InstanceSocketPath, OnlyInAFolderOfTheUsersOwnThatOthersCannotEnter)
{
    const SocketPathCase& c = GetParam();
    const QString runtime = dir.filePath("runtime");
    const QString temp = dir.filePath("tmp");
    // Carries the effective user id, for example orvel-1000 for user 1000, so users who share a
    // temporary folder do not share this one.
    const QString own = temp + QStringLiteral("/orvel-%1").arg(::geteuid());
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(temp));
    ::chmod(QFile::encodeName(runtime).constData(), mode_t(c.runtimeMode));
    if (std::string(c.fallback) == "private" || std::string(c.fallback) == "open") {
        ASSERT_TRUE(QDir().mkpath(own));
        ::chmod(QFile::encodeName(own).constData(), std::string(c.fallback) == "open" ? 0755 : 0700);
    } else if (std::string(c.fallback) == "link") {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
        // The link leads to a real folder, so a check that follows links would take it for an
        // ordinary one.
        ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), own));
    }
    if (c.runtimeMode)
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    // Kept so that it can be put back: later tests make their own temporary folders below TMPDIR.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const QString path = InstanceServer::socketPath(QStringLiteral("Orvel"));
    // The lock lies beside the socket, never where another user could hold it.
    const QString lock = SingleInstanceLock::lockPath(QStringLiteral("Orvel"));
    // Taken while the variables still point into the test's folder. The lock is a temporary and is
    // released at the end of this statement.
    const bool locked = SingleInstanceLock(QStringLiteral("Orvel")).acquired();
    qunsetenv("XDG_RUNTIME_DIR");
    if (tmpBefore.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpBefore);

    const std::string expected = c.expected;
    // Holds for every case, also where no folder is left for a lock file: an empty lock path does
    // not refuse the start.
    EXPECT_TRUE(locked);
    if (expected == "runtime") {
        EXPECT_EQ(path, runtime + "/Orvel.socket");
        EXPECT_EQ(lock, runtime + "/Orvel.lock");
    } else if (expected == "fallback") {
        EXPECT_EQ(path, own + "/Orvel.socket");
        EXPECT_EQ(lock, own + "/Orvel.lock");
        // Takes away the owner's rights, which Qt reports under both Owner and User; any bit left
        // over would belong to the group or to others.
        EXPECT_EQ(QFileInfo(own).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFileDevice::Permissions());
    } else {
        EXPECT_TRUE(path.isEmpty()) << path.toStdString();
        EXPECT_TRUE(lock.isEmpty()) << lock.toStdString();
    }
}

// A runtime folder with mode 0755 is passed over for the fallback, but a fallback folder with 0755
// is not repaired: the result is no path.
INSTANTIATE_TEST_SUITE_P(
    Table, InstanceSocketPath,
    ::testing::Values(SocketPathCase{"PrivateRuntimeFolder", 0700, "", "runtime"},
                      SocketPathCase{"RuntimeFolderOpenToOthers", 0755, "", "fallback"},
                      SocketPathCase{"NoRuntimeFolderMakesAPrivateOne", 0, "", "fallback"},
                      SocketPathCase{"NoRuntimeFolderUsesItsPrivateOne", 0, "private", "fallback"},
                      SocketPathCase{"OwnFolderOpenToOthers", 0, "open", ""},
                      SocketPathCase{"OwnFolderIsALink", 0, "link", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Notes whether the lexicon forms were there when the window was painted first.
class FirstPaint : public QObject {
public:
    // The filter keeps a pointer to the window and a reference to the forms, so both have to
    // outlive it; Qt removes the filter when this object goes.
    FirstPaint(QWidget* window, const LexiconForms& forms) : m_window(window), m_forms(forms)
    {
        window->installEventFilter(this);
    }
    bool painted = false;
    bool formsThere = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first paint counts, since the forms are expected to be there at later ones.
        if (watched == m_window && event->type() == QEvent::Paint && !painted) {
            painted = true;
            formsThere = m_forms.created();
        }
        // Passes the event on, so the window paints itself as usual.
        return false;
    }

private:
    QWidget* m_window;
    const LexiconForms& m_forms;
};

// The forms may cost time to make, so the window must have its first paint behind it before they
// appear.
TEST_F(StartupTest, LexiconFormsAreMadeOnceTheMainWindowIsPainted)
{
    auto main = openWindow({});
    LexiconForms forms(main.get());
    // Installed before show(), so that the first paint cannot slip past it.
    FirstPaint firstPaint(main.get(), forms);
    main->show();
    forms.createAfterFirstPaint();
    // The event loop has not run since the request, so the forms cannot have been made on the
    // spot.
    EXPECT_FALSE(forms.created());
    ASSERT_TRUE(processEventsUntil([&] { return forms.created(); }));
    EXPECT_TRUE(firstPaint.painted);
    EXPECT_FALSE(firstPaint.formsThere) << "the forms kept the window from being painted";
    // The menu finds the browser among the main window's own dialogs.
    EXPECT_TRUE(main->findChild<TLexForm*>(QString(), Qt::FindDirectChildrenOnly));
}

TEST_F(StartupTest, LexiconFormsAreMadeBeforeTheFirstInputReachesTheWindow)
{
    auto main = openWindow({});
    LexiconForms forms(main.get());
    main->show();
    forms.createAfterFirstPaint();
    // Alt+L chooses the lexicon menu item.
    QKeyEvent key(QEvent::ShortcutOverride, Qt::Key_L, Qt::AltModifier);
    // sendEvent delivers the key directly, without running the event loop, so the forms have to be
    // complete when it returns, even though the window may not have been painted yet.
    QCoreApplication::sendEvent(main.get(), &key);
    EXPECT_TRUE(forms.created());
    EXPECT_TRUE(main->findChild<TLexForm*>(QString(), Qt::FindDirectChildrenOnly));
}

} // namespace
