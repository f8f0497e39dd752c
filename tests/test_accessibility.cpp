// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader gets from the window and its dialogs: a name for every
// control a user operates or reads a value from, every such control reached
// with Tab, menus with mnemonics, and the reading's phase announced on the
// status bar once per change of phase, never once per line.
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "app/StatusPanel.h"
#include "dialogs/help/XMLFrm.h"
#include "dialogs/info/Info2Frm.h"
#include "dialogs/info/InfoFrm.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "dialogs/options/OptFrm.h"
#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/WordWindow.h"
#include "dialogs/voice/VoiceFrm.h"
#include "settings/Ini.h"
#include "speech/sound/AudioOutputs.h"
#include "tests/support/Events.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/WindowTest.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// A control a user operates: it takes the focus. A combo box's popup belongs to the combo.
bool operated(const QWidget* w)
{
    if (w->focusPolicy() == Qt::NoFocus)
        return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p))
            return false;
    return true;
}

// A read-only field shows a value: it needs a name, though it takes no focus.
bool showsValue(const QWidget* w)
{
    const auto* field = qobject_cast<const QLineEdit*>(w);
    return field && field->isReadOnly();
}

QString pathOf(const QWidget* w)
{
    QStringList parts;
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        parts.prepend(p->objectName() + QLatin1Char('(') + QLatin1String(p->metaObject()->className()) +
                      QLatin1Char(')'));
    return parts.join(QLatin1Char('/'));
}

// Every control of the window without an accessible interface, a name, or a
// place in the Tab chain; nested windows are walked on their own.
QStringList faultsOf(QWidget* window)
{
    QStringList faults;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !(operated(w) || showsValue(w)))
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (!iface) {
            faults << pathOf(w) + QStringLiteral(": no accessible interface");
            continue;
        }
        if (iface->text(QAccessible::Name).trimmed().isEmpty())
            faults << pathOf(w) + QStringLiteral(": no accessible name");
        if (operated(w) && !(w->focusPolicy() & Qt::TabFocus))
            faults << pathOf(w) + QStringLiteral(": not reached with Tab");
    }
    return faults;
}

// What the accessibility layer is told; the status bar is the one watched.
struct Recorded {
    QAccessible::Event type;
    QString name;
};
std::vector<Recorded>* g_recorded = nullptr;
const QObject* g_watched = nullptr;

void recordEvent(QAccessibleEvent* event)
{
    if (!g_recorded || event->object() != g_watched)
        return;
    QAccessibleInterface* iface = event->accessibleInterface();
    g_recorded->push_back({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

class AccessibilityTest : public WindowTest {
public:
    TOrvelMain* mainWindow() const { return main.get(); }
    void engineFailsOn(const char* marker) { provider->failEngineOn(marker); }

protected:
    AccessibilityTest() { provider = std::make_shared<TestProvider>(); }

    void SetUp() override
    {
        WindowTest::SetUp();
        m_previous = QAccessible::installUpdateHandler(recordEvent);
        g_recorded = &recorded;
        // Offscreen, nothing switches the accessibility layer on as a screen
        // reader's bridge would, and an inactive layer drops every event.
        QPlatformAccessibility* layer = QGuiApplicationPrivate::platformIntegration()->accessibility();
        ASSERT_NE(layer, nullptr);
        layer->setActive(true);
        ASSERT_TRUE(QAccessible::isActive());
    }
    void TearDown() override
    {
        g_recorded = nullptr;
        g_watched = nullptr;
        QAccessible::installUpdateHandler(m_previous);
        WindowTest::TearDown();
    }

    // The window shown, its status bar watched.
    void start(const TestSettings& settings)
    {
        ASSERT_NO_FATAL_FAILURE(startShown(settings));
        g_watched = main->StatusBar1;
    }

    // The phases the status bar's name announced, without its prefix.
    std::string announcedPhases() const
    {
        QStringList phases;
        for (const Recorded& r : recorded)
            phases << QString(r.name).remove(QStringLiteral("読み上げの状態: "));
        return phases.join(QStringLiteral(" | ")).toStdString();
    }

    std::vector<Recorded> recorded;

private:
    QAccessible::UpdateHandler m_previous = nullptr;
};

TEST_F(AccessibilityTest, EveryControlOfTheWindowAndOfEveryDialogHasANameAndIsReachedWithTab)
{
    start(readingOf("one\r\n"));
    TLAddForm japaneseEntry(main->dialogContext(), main.get());
    TLAdd2Form englishEntry(main->dialogContext(), main.get());
    main->Ini->ENG_LEXICON = 1; // both language tabs
    TLexForm lexicon(main->dialogContext(), &japaneseEntry, &englishEntry, main.get());
    TInfoForm voiceInfo(main->dialogContext(), main.get());
    TInfo2Form outputInfo(main->dialogContext(), main.get());
    TOptForm options(main->dialogContext(), main.get());
    TXMLForm help(main.get());
    const SpTokenPtr sink = AudioOutputs::defaultOutput();
    AudioVolumeDialog volume(AudioOutputs::sinkName(sink), QStringLiteral("Audio Volume"), main.get());
    EnginePropertiesDialog engine(QStringLiteral("Engine Properties"), main->Msg.get(), main.get());
    WordWindow japaneseWord(main->dialogContext(), 0x411, QStringLiteral("Add Remove Word"), main.get());
    WordWindow englishWord(main->dialogContext(), 0x409, QStringLiteral("Add Remove Word"), main.get());

    QWidget* const windows[] = {main.get(), voiceForm,           &japaneseEntry,    &englishEntry, &lexicon,
                                &voiceInfo, &outputInfo,         &options,          &help,         &volume,
                                &engine,    japaneseWord.form(), englishWord.form()};
    int controls = 0;
    for (QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        // The walk must see real interfaces, not an inactive layer's nothing.
        ASSERT_NE(QAccessible::queryAccessibleInterface(window), nullptr) << pathOf(window).toStdString();
        EXPECT_EQ(faultsOf(window).join(QLatin1Char('\n')).toStdString(), "");
        for (QWidget* w : window->findChildren<QWidget*>())
            controls += w->window() == window && operated(w) ? 1 : 0;
    }
    EXPECT_GT(controls, 100); // the walk reached the controls, not just the windows
}

TEST_F(AccessibilityTest, NamesAndDescriptionsSayWhatCaptionsDoNot)
{
    start(readingOf("one\r\n"));
    const auto name = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    const auto description = [](QWidget* w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    // A check box without a caption, a field, a summary showing its value.
    EXPECT_EQ(name(main->CheckBox1).toStdString(), "行番号を読み上げる");
    EXPECT_EQ(name(main->Edit1).toStdString(), "入力テキストファイル");
    EXPECT_EQ(name(main->Edit3).toStdString(), "本文の声");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main->Edit3)->text(QAccessible::Value).toStdString(),
              "eSpeak NG English (America)");
    // A category button names the voice it has now, and follows a change.
    EXPECT_TRUE(description(main->Button3).contains(QStringLiteral("eSpeak NG English (America)")))
        << description(main->Button3).toStdString();
    EXPECT_TRUE(description(main->Button12).contains(QStringLiteral("未設定")))
        << description(main->Button12).toStdString();
    const auto ok = onNextDialog<TVoiceForm>([](TVoiceForm* form) { form->Button1->click(); });
    main->Button12Click();
    EXPECT_FALSE(description(main->Button12).contains(QStringLiteral("未設定")))
        << description(main->Button12).toStdString();
    // The word entry's alike captions are told apart by their marks.
    TLAdd2Form english(main->dialogContext(), main.get());
    EXPECT_NE(name(english.markButton(4)), name(english.markButton(5)));
    EXPECT_TRUE(description(english.markButton(5)).contains(QStringLiteral("「.」")));
    // The status bar is one, with its panels as its description.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(main->StatusBar1);
    EXPECT_EQ(bar->role(), QAccessible::StatusBar);
    EXPECT_EQ(bar->text(QAccessible::Name).toStdString(), "読み上げの状態: 待機中");
    EXPECT_EQ(bar->text(QAccessible::Description).toStdString(), "Ready");
}

TEST_F(AccessibilityTest, MenusHaveMnemonicsOfTheirOwn)
{
    start(readingOf("one\r\n"));
    std::set<QChar> topLevel;
    for (QAction* top : main->menuBar()->actions()) {
        const int amp = int(top->text().indexOf(QLatin1Char('&')));
        ASSERT_GE(amp, 0) << top->text().toStdString();
        EXPECT_TRUE(topLevel.insert(top->text().at(amp + 1).toUpper()).second) << top->text().toStdString();
        if (!top->menu())
            continue;
        std::set<QChar> items;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator())
                continue;
            const int at = int(item->text().indexOf(QLatin1Char('&')));
            ASSERT_GE(at, 0) << item->text().toStdString();
            EXPECT_TRUE(items.insert(item->text().at(at + 1).toUpper()).second) << item->text().toStdString();
        }
    }
}

// Where Tab stops for a control: a pair of radio buttons is one stop, which
// Tab enters once and the arrow keys go through.
const QObject* tabStop(const QWidget* w)
{
    if (const auto* radio = qobject_cast<const QRadioButton*>(w))
        return radio->group() ? static_cast<const QObject*>(radio->group()) : radio->parentWidget();
    return w;
}

// Tab from the first control goes round every control the window shows, once each.
TEST_F(AccessibilityTest, TabGoesRoundEveryShownControl)
{
    start(readingOf("one\r\n"));
    struct Round {
        QWidget* window;
        QWidget* first;
    };
    TLAddForm entry(main->dialogContext(), main.get());
    TVoiceForm* form = voiceForm;
    form->Category = 3; // the line-number page: the most fields
    for (const Round& round :
         {Round{main.get(), main->Edit1}, Round{form, form->ComboBox1}, Round{&entry, entry.Edit1}}) {
        round.window->show();
        round.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(round.window, 30000));
        round.first->setFocus(Qt::TabFocusReason);
        std::map<const QObject*, QWidget*> expected; // each stop, by one of its controls
        for (QWidget* w : round.window->findChildren<QWidget*>())
            if (w->window() == round.window && operated(w) && w->isVisible() && w->isEnabled())
                expected.emplace(tabStop(w), w);
        std::set<const QObject*> reached;
        QWidget* at = round.first;
        for (size_t i = 0; i <= expected.size(); ++i) {
            ASSERT_EQ(round.window->focusWidget(), at);
            EXPECT_TRUE(reached.insert(tabStop(at)).second) << pathOf(at).toStdString();
            QTest::keyClick(at, Qt::Key_Tab);
            at = round.window->focusWidget();
            if (at == round.first)
                break;
        }
        EXPECT_EQ(at, round.first) << "Tab does not come round: " << pathOf(round.window).toStdString();
        QStringList missed;
        for (const auto& [stop, control] : expected)
            if (!reached.count(stop))
                missed << pathOf(control);
        EXPECT_EQ(missed.join(QLatin1Char('\n')).toStdString(), "");
        if (round.window != main.get())
            round.window->hide();
    }
}

// --- The reading's phase -------------------------------------------------------

struct PhaseCase {
    const char* name;
    bool wav;
    std::function<void(AccessibilityTest&)> act; // arranges what happens during the reading
    std::vector<const char*> phases;
};

class AnnouncedPhases : public AccessibilityTest, public ::testing::WithParamInterface<PhaseCase> {};

// Comment lines are passed over between the body lines: the state panel goes
// Searching and back on every line, the announcement does not.
const char* const kText = "body one\r\n//comment\r\nbody two\r\n//comment\r\nbody three\r\n//comment\r\n"
                          "body four\r\n";

// Runs f once, when the state panel shows Writing again after the first
// comment line was passed over: a body line is being read, so the buttons act.
void atThirdLine(TOrvelMain* main, std::function<void()> f)
{
    auto writings = std::make_shared<int>(0);
    QObject::connect(main->StatusBar1, &TStatusBar::panelTextChanged, main,
                     [=](int panel, const QString& value) {
                         if (panel == 0 && value == QStringLiteral("Writing") && ++*writings == 2)
                             f();
                     });
}

TEST_P(AnnouncedPhases, OncePerChangeOfPhaseNotPerLine)
{
    const PhaseCase& c = GetParam();
    // Body lines only: the comment lines are passed over.
    start(readingOf(kText, c.wav).file("COMMENT", true).file("COMMENT_TYPE", 1).file("IN_CMNT", "//"));
    int searching = 0;
    QObject::connect(main->StatusBar1, &TStatusBar::panelTextChanged, main.get(),
                     [&searching](int panel, const QString& value) {
                         searching += panel == 0 && value == QStringLiteral("Searching") ? 1 : 0;
                     });
    if (c.act)
        c.act(*this);
    main->Button7Click();
    deliverQueuedEvents();

    // Each flip is a change of the run state the phase must not follow.
    ASSERT_GE(searching, 1) << "the comment lines must flip the state panel";
    for (const Recorded& r : recorded)
        EXPECT_EQ(r.type, QAccessible::NameChanged) << r.name.toStdString();
    std::string expected;
    for (const char* phase : c.phases)
        expected += (expected.empty() ? "" : " | ") + std::string(phase);
    EXPECT_EQ(announcedPhases(), expected) << presenter.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AnnouncedPhases,
    ::testing::Values(
        PhaseCase{"IntoAFile", true, nullptr, {"WAVファイルに書き出し中", "最後まで読み終えました"}},
        PhaseCase{"ToTheDevice", false, nullptr, {"読み上げ中", "最後まで読み終えました"}},
        PhaseCase{"Stopped",
                  true,
                  [](AccessibilityTest& t) {
                      atThirdLine(t.mainWindow(), [&t] {
                          // The progress is there when asked for, though never announced.
                          const QString now =
                              QAccessible::queryAccessibleInterface(t.mainWindow()->StatusBar1)
                                  ->text(QAccessible::Description);
                          EXPECT_TRUE(now.startsWith(QStringLiteral("Writing、")) &&
                                      now.endsWith(QStringLiteral("行目")))
                              << now.toStdString();
                          t.mainWindow()->Button7Click();
                      });
                  },
                  {"WAVファイルに書き出し中", "中止しました"}},
        PhaseCase{
            "PausedAndResumed",
            true,
            [](AccessibilityTest& t) {
                atThirdLine(t.mainWindow(), [&t] {
                    t.mainWindow()->Button8Click();
                    QTimer::singleShot(0, t.mainWindow(), [&t] { t.mainWindow()->Button8Click(); });
                });
            },
            {"WAVファイルに書き出し中", "一時停止中", "WAVファイルに書き出し中", "最後まで読み終えました"}},
        PhaseCase{"Failed",
                  true,
                  [](AccessibilityTest& t) { t.engineFailsOn("four"); },
                  {"WAVファイルに書き出し中", "エラーで中断しました"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
