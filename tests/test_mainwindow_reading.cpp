// SPDX-License-Identifier: GPL-3.0-or-later
// Readings started from the main window: run states, pause, stop, close,
// progress, engine failures, and the batch form of the program.
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/MessageBoxPresenter.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/File.h"
#include "reading/ReadingSession.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/EncodedTexts.h"
#include "tests/support/Events.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WavFiles.h"
#include "tests/support/WindowTest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

// What the state table of the window shows at one moment.
struct State {
    QString run;
    bool runEnabled;
    int runTag;
    bool pauseVisible;
    QString pause;
    int pauseTag;
    bool againVisible, againEnabled;
    QString status;
    bool menusEnabled; // the four items a reading locks
    bool audioInfoEnabled;
    bool inputEnabled, voiceButtonEnabled;

    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << s.run.toStdString() << (s.runEnabled ? "+" : "-") << s.runTag << " pause "
              << (s.pauseVisible ? "shown " : "hidden ") << s.pause.toStdString() << s.pauseTag << " again "
              << s.againVisible << s.againEnabled << " [" << s.status.toStdString() << "] menus "
              << s.menusEnabled << s.audioInfoEnabled << " input " << s.inputEnabled << " voice "
              << s.voiceButtonEnabled;
}

class ReadingWindowTest : public WindowTest {
protected:
    ReadingWindowTest() { provider = std::make_shared<TestProvider>(); }

    // The window shown on these settings, its lexicon menu on.
    void start(const TestSettings& settings)
    {
        ASSERT_NO_FATAL_FAILURE(WindowTest::start(settings));
        main->LexiconEnabled = true;
        showActive();
    }
    // On in.txt holding text.
    void start(const std::string& text, bool wav = true) { start(readingOf(text, wav)); }

    State state() const
    {
        return {main->Button7->text(),
                main->Button7->isEnabled(),
                main->Button7->Tag,
                main->Button8->isVisible(),
                main->Button8->text(),
                main->Button8->Tag,
                main->Button9->isVisible(),
                main->Button9->isEnabled(),
                main->StatusBar1->panelText(0),
                main->File1->isEnabled() && main->VInfo1->isEnabled() && main->Lexicon1->isEnabled() &&
                    main->Other1->isEnabled(),
                main->AInfo1->isEnabled(),
                main->Edit1->isEnabled(),
                main->Button3->isEnabled()};
    }

    // Runs f (once) when panel `panel` first shows `text`: at once for the
    // state panel; for the progress panels, which are set just before the
    // progress is repainted, at the next event after that repaint.
    void when(int panel, const QString& text, std::function<void()> f)
    {
        auto done = std::make_shared<bool>(false);
        QObject::connect(main->StatusBar1, &TStatusBar::panelTextChanged, main.get(),
                         [=, this](int p, const QString& value) {
                             if (*done || p != panel || value != text)
                                 return;
                             *done = true;
                             if (p == 0)
                                 f();
                             else
                                 QTimer::singleShot(0, main.get(), f);
                         });
    }

    // A stop while paused leaves the hidden pause button as it was.
    void expectIdleAfterStop() const
    {
        EXPECT_EQ(main->Button7->text(), QString("実行"));
        EXPECT_TRUE(main->Button7->isEnabled());
        EXPECT_EQ(main->Button7->Tag, 0);
        EXPECT_FALSE(main->Button8->isVisible());
        EXPECT_FALSE(main->Button9->isVisible());
        EXPECT_EQ(main->StatusBar1->panelText(0), QString("Ready"));
    }

    std::uint32_t linesRead() const
    {
        return main->Engine()->fileIn() ? main->Engine()->fileIn()->LineCount : 0;
    }

    static std::string lines(int count)
    {
        std::string text;
        for (int i = 1; i <= count; ++i)
            text += "line number " + std::to_string(i) +
                    " of a text long enough that the voice takes a while over it, even into a file\r\n";
        return text;
    }
};

const State kIdle{"実行", true, 0, false, "一時停止", 0, false, true, "Ready", true, true, true, true};

class StateTable : public ReadingWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StateTable, IdleRunningPausedAndIdleAgain)
{
    const bool wav = GetParam();
    // Long lines: a WAV file is written much faster than it is spoken, and the
    // window handles its messages only while a line is being written.
    start(lines(3), wav);
    const QString speaking = wav ? "Writing" : "Speaking";
    EXPECT_EQ(state(), kIdle);
    std::vector<State> seen;
    when(3, "1行目", [&] {
        seen.push_back(state());
        main->Button8->click();
        seen.push_back(state());
        main->Button8->click();
        seen.push_back(state());
    });
    main->Button7->click();
    const State running{"中止", true,     1,     true, "一時停止", 0,    true,
                        true,   speaking, false, true, false,      false};
    const State paused{"中止", true, 1, true, "再開", 1, true, false, "Paused", false, true, false, true};
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], running);
    EXPECT_EQ(seen[1], paused) << "pausing unlocks the voice buttons";
    EXPECT_EQ(seen[2], running);
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(linesRead(), 3u);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    if (wav) {
        EXPECT_GT(QFileInfo(dir.filePath("out.wav")).size(), 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(Output, StateTable, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Wav" : "AudioDevice"); });

// A reading into an Opus file with the subtitles check of the file menu on,
// as a user starts it: a pause writes nothing, and the file and its cues
// hold every line.
TEST_F(ReadingWindowTest, AnOpusFileWithSubtitlesFromTheWindow)
{
    writeFile(path("in.txt"), lines(3));
    start(TestSettings()
              .file("IN_TEXT", path("in.txt"))
              .file("OUT_WAV", path("out.opus"))
              .file("WAV_OUT", true)
              .voice("VOICE1", "eSpeak NG English (America)"));
    main->Subtitles1->trigger();
    EXPECT_TRUE(main->Subtitles1->isChecked());
    EXPECT_EQ(main->Ini->SUBTITLES, CIni::SubtitleSrt | CIni::SubtitleLrc);
    const auto written = [this] { return main->session()->fileStream()->lastWritten().dataBytes; };
    std::uint64_t before = 0, after = 1;
    when(3, "2行目", [&] {
        main->Button8->click();
        QTest::qWait(100);
        before = written();
        QTest::qWait(400);
        after = written();
        main->Button8->click();
    });
    main->Button7->click();
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(before, after) << "a paused reading writes nothing";
    EXPECT_EQ(linesRead(), 3u);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    const ProbedSound probed = ffprobe(dir.filePath("out.opus"));
    EXPECT_EQ(probed.codec, "opus");
    EXPECT_NEAR(probed.seconds, double(written()) / (22050 * 2), 0.05);
    QFile srt(dir.filePath("out.srt"));
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    const QString cues = QString::fromUtf8(srt.readAll());
    EXPECT_EQ(cues.count(" --> "), 3) << cues.toStdString();
    EXPECT_TRUE(cues.contains("line number 3 of a text")) << cues.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("out.lrc")));
}

// A folder where a subtitle file would go refuses the reading before the
// overwrite question, and the audio file that was there keeps what it held.
TEST_F(ReadingWindowTest, AFolderInASubtitleFilesPlaceRefusesTheRunAndChangesNoFile)
{
    writeFile(path("out.wav"), "precious");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out.srt"))));
    start(readingOf("Hello.\r\n").file("SUBTITLES", CIni::SubtitleSrt | CIni::SubtitleLrc));
    presenter.answerNext(MSG_YES);
    main->Button7->click();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].text,
              "字幕ファイルが開けません\n" + path("out.srt") + " はフォルダーです");
    EXPECT_EQ(state(), kIdle);
    EXPECT_EQ(readFile(path("out.wav")), "precious");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("out.lrc"))));
}

TEST_F(ReadingWindowTest, PauseAgainAndNextDoNothingWhileSearching)
{
    start(readingOf("body one\r\nbody two\r\nbody three\r\n//the comment\r\n")
              .file("COMMENT", true)
              .file("COMMENT_TYPE", 2)
              .file("IN_CMNT", "//"));
    ASSERT_FALSE(main->CheckBox2->isChecked());
    bool checked = false;
    when(0, "Searching", [&] {
        checked = true;
        const std::uint32_t line = linesRead();
        main->Button8->click();
        main->Button9->click();
        main->Button10->click();
        EXPECT_EQ(main->Button8->Tag, 0);
        EXPECT_EQ(main->Button8->text(), QString("一時停止"));
        EXPECT_EQ(main->StatusBar1->panelText(0), QString("Searching"));
        EXPECT_EQ(linesRead(), line);
    });
    main->Button7->click();
    EXPECT_TRUE(checked);
    EXPECT_EQ(linesRead(), 4u);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(ReadingWindowTest, StopWhilePausedEndsTheReadingAndTheNextOneStartsUnpaused)
{
    start(lines(30));
    State stopping{};
    when(3, "1行目", [&] {
        main->Button8->click();
        main->Button7->click();
        stopping = state();
    });
    main->Button7->click();
    EXPECT_FALSE(stopping.runEnabled) << "the run button waits for the reading to end";
    EXPECT_EQ(stopping.pauseTag, 1);
    EXPECT_LT(linesRead(), 30u);
    expectIdleAfterStop();
    // A pause that came before the worker took the line leaves it queued (the
    // stop purges no sentence under way); it ends once the file is closed.
    deliverQueuedEvents({main->Voice(0)});
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    presenter.clear();

    bool pausedAgain = false;
    when(3, "2行目", [&] {
        EXPECT_EQ(main->Button8->Tag, 0);
        main->Button8->click();
        pausedAgain = main->Button8->Tag == 1 && main->StatusBar1->panelText(0) == "Paused";
        main->Button7->click();
    });
    presenter.answerNext(MSG_YES); // the first reading left its WAV file
    main->Button7->click();
    EXPECT_TRUE(pausedAgain) << presenter.dump();
    expectIdleAfterStop();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_TRUE(presenter.messages()[0].question);
}

TEST_F(ReadingWindowTest, ClosingDuringAReadingStopsItAndTheWindowClosesAfterwards)
{
    start(lines(30));
    bool refused = false;
    when(3, "2行目", [&] {
        main->close();
        refused = main->isVisible() && main->CloseRequested;
    });
    main->Button7->click();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(main->isVisible());
    EXPECT_LT(linesRead(), 30u);
}

// A pause that comes between two lines finds no sentence under way: the next
// line's Speak queues behind it, and a stop then purges nothing (the purge
// only cancels a sentence under way). The line is spoken after the reading,
// so into a file that the reading has closed.
struct PausedEndCase {
    const char* name;
    bool wav;
    bool close; // the window's close instead of the stop button
};

class EndWhilePaused : public ReadingWindowTest, public ::testing::WithParamInterface<PausedEndCase> {};

TEST_P(EndWhilePaused, EndsTheReadingWithoutAMessage)
{
    const PausedEndCase c = GetParam();
    // With the comment distinction on, a line's classification lets messages
    // be handled before the line is spoken.
    // Long lines into a file, so that the queued one is still being made when
    // the file closes; on a device, shorter ones that end sooner.
    std::string text;
    for (int i = 1; i <= 30; ++i)
        text += "line number " + std::to_string(i) + " of the text\r\n";
    start(readingOf(c.wav ? lines(30) : text, c.wav).file("COMMENT", true).file("IN_CMNT", "//"));
    when(3, "2行目", [&] { main->Button8->click(); });
    QTimer queuedBehindPause;
    QObject::connect(&queuedBehindPause, &QTimer::timeout, [&] {
        SpVoiceStatus status;
        main->Voice(0)->get_Status(&status);
        if (!main->paused() || status.RunningState != SRSEIsSpeaking || status.InputSentenceLength != 0)
            return;
        queuedBehindPause.stop();
        if (c.close)
            main->close();
        else
            main->Button7->click();
    });
    queuedBehindPause.start(1);
    main->Button7->click();
    EXPECT_FALSE(queuedBehindPause.isActive()) << "the stop came while the line was queued";
    // The line left queued is spoken after the reading; its end is what used to fail.
    deliverQueuedEvents({main->Voice(0)});
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_LT(linesRead(), 30u);
    if (c.close) {
        EXPECT_FALSE(main->isVisible());
        const std::string saved = main->DefaultIniPath;
        QFile::remove(QString::fromStdString(saved));
        main.reset();
        EXPECT_TRUE(QFile::exists(QString::fromStdString(saved))) << "closing saves the settings";
    } else {
        expectIdleAfterStop();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EndWhilePaused,
                         ::testing::Values(PausedEndCase{"StopWav", true, false},
                                           PausedEndCase{"CloseWav", true, true},
                                           PausedEndCase{"StopAudioDevice", false, false},
                                           PausedEndCase{"CloseAudioDevice", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// As the program runs: in the message loop, with real message boxes (clicked
// away). A box that an event queued as the reading ended opens after the
// close: the loop must still end with the window.
TEST_F(ReadingWindowTest, ClosingDuringAReadingEndsTheMessageLoop)
{
    start(lines(30));
    MessageBoxPresenter boxes(main.get());
    main->Msg->setPresenter(&boxes);
    QTimer clickAway;
    QObject::connect(&clickAway, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->buttons().first()->click();
    });
    clickAway.start(20);
    when(3, "2行目", [&] { main->close(); });
    when(0, "Ready", [&] {
        QMetaObject::invokeMethod(
            main.get(), [&] { main->Msg->ReportUtf8(MSG_ERROR, "late"); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(0, main->Button7, &QPushButton::click);
    // A safety net only: a loop that never ends fails here instead of hanging the suite.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(main->isVisible());
    main->Msg->setPresenter(&presenter);
}

struct ProgressCase {
    const char* name;
    std::string text;
    QString firstLine;
};

class Progress : public ReadingWindowTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, ReachesAHundredPercentOnTheLastLine)
{
    start(GetParam().text);
    QStringList percents, lineNumbers;
    QColor barEnd;
    QObject::connect(main->StatusBar1, &TStatusBar::panelTextChanged, [&](int panel, const QString& value) {
        if (panel == 1)
            percents << value;
        if (panel == 3)
            lineNumbers << value;
        if (panel == 1 && value == "100%") {
            // The bar as the status bar draws it at this moment, on a picture of its own.
            QImage image(main->StatusBar1->size(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            const QRect bar = main->StatusBar1->panelRect(2);
            main->StatusBar1DrawPanel(painter, 2, bar);
            painter.end();
            barEnd = image.pixelColor(bar.right() - 3, bar.center().y());
        }
    });
    main->Button7->click();
    EXPECT_EQ(percents, QStringList({"0%", GetParam().firstLine, "100%", ""}));
    EXPECT_EQ(lineNumbers, QStringList({"1行目", "2行目", ""}));
    EXPECT_EQ(barEnd, QColor(0, 0, 128)) << "the bar fills the whole panel";
}

INSTANTIATE_TEST_SUITE_P(Table, Progress,
                         ::testing::Values(ProgressCase{"WithFinalLineEnd", "one\r\ntwo\r\n", "50%"},
                                           ProgressCase{"WithoutFinalLineEnd", "one\r\ntwo", "62%"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An Aozora Bunko file as people have it, Shift-JIS with CR LF, read into a
// WAV from the window: the block on its signs is passed over (Searching),
// no ruby or note reaches the engine, and the progress reaches 100%.
TEST_F(ReadingWindowTest, AozoraFileIsReadWithoutItsSigns)
{
    const QString rule(40, u'-');
    const QStringList lines = {QStringLiteral("吾輩は猫である"),
                               QStringLiteral("夏目漱石"),
                               QString(),
                               rule,
                               QStringLiteral("【テキスト中に現れる記号について】"),
                               QStringLiteral("《》：ルビ"),
                               rule,
                               QStringLiteral("［＃「一」は中見出し］"),
                               QStringLiteral("吾輩《わがはい》は猫である。"),
                               QStringLiteral("いろ／＼な事")};
    QStringEncoder toShiftJis("Shift_JIS");
    const QByteArray bytes = toShiftJis.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    writeFile(path("in.txt"), bytes.toStdString());
    start(TestSettings()
              .file("IN_TEXT", path("in.txt"))
              .file("OUT_WAV", path("out.wav"))
              .file("WAV_OUT", true)
              .voice("VOICE1", "eSpeak NG Japanese"));
    QStringList percents, states;
    QObject::connect(main->StatusBar1, &TStatusBar::panelTextChanged, [&](int panel, const QString& value) {
        if (panel == 0)
            states << value;
        if (panel == 1)
            percents << value;
    });
    main->Button7->click();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_TRUE(states.contains(QStringLiteral("Searching"))) << states.join(' ').toStdString();
    EXPECT_TRUE(percents.contains(QStringLiteral("100%"))) << percents.join(' ').toStdString();
    std::string said;
    for (const std::string& t : provider->engineTexts())
        said += t + "\n";
    EXPECT_NE(said.find("ワガハイワ ネコデアル."), std::string::npos) << said;
    EXPECT_NE(said.find("イロイロナ コト"), std::string::npos) << said;
    for (const char* unheard : {"ルビ", "シャープ", "ワガハイ ワガハイ", "ミダシ"})
        EXPECT_EQ(said.find(unheard), std::string::npos) << unheard << " in\n" << said;
    EXPECT_GT(wavSeconds(path("out.wav")), 2.0);
    EXPECT_EQ(state(), kIdle);
}

TEST_F(ReadingWindowTest, EngineFailureIsReportedFromTheEndOfStreamAndByTheReading)
{
    start("fine\r\nbroken here\r\nnever read\r\n");
    provider->failEngineOn("broken");
    main->Button7->click();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    std::vector<std::string> texts;
    for (const auto& m : presenter.messages())
        texts.push_back(m.text);
    const std::string engine =
        "このテキストは一行の長さが長すぎるなどの原因により、Voiceエンジン側で処理ができません。\n"
        "使用されたメモリが解放されていない可能性があるため、一旦、Orvelを終了させてください。";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), engine), 1) << presenter.dump();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        path("in.txt") + "の2行目でSpeakメソッドにエラーが発生しました"),
              texts.end())
        << presenter.dump();
    EXPECT_EQ(state(), kIdle);
}

// Whether the stretch panel shows any text: pixels as dark as the text colour.
bool panelHasText(TStatusBar* bar, int panel)
{
    const QImage image = bar->grab().toImage();
    const QRect r = bar->textRect(panel);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                return true;
    return false;
}

TEST_F(ReadingWindowTest, TextInAnotherCharacterSetIsNotedInTheStatusBarUntilTheNextReading)
{
    start(EncodedTexts::kSjis.substr(0, EncodedTexts::kLegacyFirstLine));
    QStringList notes;
    QObject::connect(main->StatusBar1, &TStatusBar::noteChanged, [&](const QString& note) { notes << note; });
    EXPECT_FALSE(panelHasText(main->StatusBar1, 2));
    main->Button7->click();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(notes,
              QStringList{QString::fromStdString(path("in.txt")) + ": Shift-JIS (CP932) として読みます"});
    EXPECT_TRUE(panelHasText(main->StatusBar1, 2));

    // A text in the system's own character set says nothing, and the old note goes.
    std::ofstream(path("in.txt"), std::ios::binary) << EncodedTexts::kUtf8;
    presenter.answerNext(MSG_YES); // out.wav may be overwritten
    main->Button7->click();
    EXPECT_EQ(linesRead(), 3u);
    EXPECT_EQ(notes.size(), 2);
    EXPECT_EQ(main->StatusBar1->note(), QString());
    EXPECT_FALSE(panelHasText(main->StatusBar1, 2));
    EXPECT_EQ(state(), kIdle);
}

// A long path gives way in its middle; what the text is read as stays whole,
// and the whole note is the panel's tooltip.
TEST_F(ReadingWindowTest, LongPathOfANotedTextIsShortenedInItsMiddle)
{
    start("");
    const QString folder = dir.filePath("a folder with a name long enough to fill the status bar twice over");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = folder + "/the text.txt";
    std::ofstream(input.toStdString(), std::ios::binary)
        << EncodedTexts::kSjis.substr(0, EncodedTexts::kLegacyFirstLine);
    main->Edit1->setText(input);
    main->Button7->click();
    ASSERT_TRUE(presenter.messages().empty()) << presenter.dump();
    const QString name = ": Shift-JIS (CP932)", tail = " として読みます";
    ASSERT_EQ(main->StatusBar1->note(), input + name + tail);

    const QString shown = main->StatusBar1->shownNote();
    const qsizetype at = shown.indexOf(name);
    ASSERT_GT(at, 0) << shown.toStdString();
    // The path's start, an ellipsis, the path's end.
    const QString path = shown.left(at);
    const qsizetype ellipsis = path.indexOf(QChar(0x2026));
    ASSERT_GT(ellipsis, 0) << shown.toStdString();
    EXPECT_TRUE(input.startsWith(path.left(ellipsis))) << shown.toStdString();
    EXPECT_LT(ellipsis + 1, path.size()) << shown.toStdString();
    EXPECT_TRUE(input.endsWith(path.mid(ellipsis + 1))) << shown.toStdString();
    // After the name, as much of the note's end as there is room for.
    QString after = shown.mid(at + name.size());
    if (after.endsWith(QChar(0x2026)))
        after.chop(1);
    EXPECT_TRUE(tail.startsWith(after)) << shown.toStdString();
    EXPECT_LE(main->StatusBar1->fontMetrics().horizontalAdvance(shown),
              main->StatusBar1->textRect(2).width());

    const QRect panel = main->StatusBar1->panelRect(2);
    QHelpEvent help(QEvent::ToolTip, panel.center(), main->StatusBar1->mapToGlobal(panel.center()));
    QApplication::sendEvent(main->StatusBar1, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), input + name + tail);
    // Over the state panel the note is no tooltip.
    QToolTip::hideText();
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30000));
    const QPoint overState = main->StatusBar1->panelRect(0).center();
    QHelpEvent elsewhere(QEvent::ToolTip, overState, main->StatusBar1->mapToGlobal(overState));
    QApplication::sendEvent(main->StatusBar1, &elsewhere);
    EXPECT_FALSE(QToolTip::isVisible());
}

// A keyboard user runs and stops with Space on the run button: the focus must
// stay there, never pass on to the quit button, which the next Space presses.
TEST_F(ReadingWindowTest, FocusStaysOnTheRunButtonAcrossReadings)
{
    start(lines(30));
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get(), 30000));
    main->Button7->setFocus();
    std::vector<std::pair<std::string, QWidget*>> seen;
    const auto note = [&](const char* moment) { seen.emplace_back(moment, QApplication::focusWidget()); };
    when(3, "1行目", [&] {
        note("running");
        main->Button8->click();
        note("paused");
        main->Button8->click();
        note("resumed");
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, Qt::Key_Space);
    });
    QTest::keyClick(main->Button7, Qt::Key_Space);
    note("stopped");
    EXPECT_TRUE(main->isVisible()) << "the second Space quit the program";
    EXPECT_LT(linesRead(), 30u);
    expectIdleAfterStop();

    // A reading that comes to its end.
    std::ofstream(path("in.txt"), std::ios::binary) << "one\r\n";
    presenter.answerNext(MSG_YES); // out.wav may be overwritten
    QTest::keyClick(main->Button7, Qt::Key_Space);
    note("ended");
    EXPECT_EQ(linesRead(), 1u);
    EXPECT_EQ(state(), kIdle);
    for (const auto& [moment, focus] : seen)
        EXPECT_EQ(focus, main->Button7)
            << moment << ": " << (focus ? focus->objectName().toStdString() : "none");
    EXPECT_EQ(seen.size(), 5u);
}

// End-of-stream events that arrive late (a message box's own loop delivers
// them) each read the voice's latest result: the end of a line that went well
// must not report the next line's failure a second time.
struct LateEventsCase {
    const char* name;
    bool device; // a device that stops taking sound, else an engine failing on a line
};

class LateEndEvents : public ReadingWindowTest, public ::testing::WithParamInterface<LateEventsCase> {};

TEST_P(LateEndEvents, AFailureIsReportedOnce)
{
    const bool device = GetParam().device;
    std::shared_ptr<OutputRecord> record = device ? provider->useOutputDoubles() : nullptr;
    start("fine\r\nthe second line\r\n", !device);
    if (device) {
        // A reading of the first line alone counts the writes it takes.
        std::ofstream(path("in.txt"), std::ios::binary) << "fine\r\n";
        main->Button7->click();
        deliverQueuedEvents();
        ASSERT_TRUE(presenter.messages().empty()) << presenter.dump();
        std::ofstream(path("in.txt"), std::ios::binary) << "fine\r\nthe second line\r\n";
        record->failWritesAfter(record->counts().writes);
    } else {
        provider->failEngineOn("second");
    }
    std::vector<std::function<void()>> held;
    spSetEventDispatcher([&held](std::function<void()> call) { held.push_back(std::move(call)); });
    main->Button7->click();
    bool done = false;
    main->Voice(0)->WaitUntilDone(30000, &done);
    ASSERT_TRUE(done) << "the voice still spoke 30 s after the reading";
    installQueuedEventDispatcher();
    for (auto& call : held)
        call();
    deliverQueuedEvents();
    const std::string failure =
        device ? "SAPI 5.1: LastHResult = " + std::to_string(SPERR_AUDIO_STOPPED)
               : "このテキストは一行の長さが長すぎるなどの原因により、Voiceエンジン側で処理ができません。\n"
                 "使用されたメモリが解放されていない可能性があるため、一旦、Orvelを終了させてください。";
    std::vector<std::string> texts;
    for (const auto& m : presenter.messages())
        texts.push_back(m.text);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), failure), 1) << presenter.dump();
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         path("in.txt") + "の2行目でSpeakメソッドにエラーが発生しました"),
              1)
        << presenter.dump();
    EXPECT_EQ(texts.size(), 2u) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(Table, LateEndEvents,
                         ::testing::Values(LateEventsCase{"Engine", false},
                                           LateEventsCase{"AudioDevice", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadingWindowTest, VoiceStillSpeakingRefusesTheRun)
{
    start("one\r\n", false);
    main->Voice(0)->Speak("a long sentence that keeps the voice busy for a while, and then some more words",
                          1, nullptr);
    main->Button7->click();
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(
        presenter.messages()[0].text,
        "Voiceエンジン側でまだ一つ前の処理が完了していません。\nしばらく待ってから再実行してください。");
    EXPECT_EQ(presenter.messages()[0].kind, MSG_INFO);
    EXPECT_EQ(state(), kIdle);
    main->Voice(0)->Speak(QString(), SVSFPurgeBeforeSpeak, nullptr);
}

TEST_F(ReadingWindowTest, BatchFormReadsTheFileAndEndsWithCodeZero)
{
    std::ofstream(path("batch.txt"), std::ios::binary) << "hello\r\n";
    writeFile(
        path("batch.ini"),
        TestSettings().file("WAV_OUT", true).file("OUT_WAV", path("never.wav")).voice("VOICE1", "x").text());
    QProcess orvel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    orvel.setProcessEnvironment(env);
    orvel.start(privateProgram("orvel"), {"/f", dir.filePath("batch.txt"), dir.filePath("batch.ini")});
    ASSERT_TRUE(orvel.waitForFinished(60000)) << "the batch form must end by itself";
    EXPECT_EQ(orvel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(orvel.exitCode(), 0) << orvel.readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("never.wav"))) << "the batch form speaks to the devices";
}

} // namespace
