// SPDX-License-Identifier: GPL-3.0-or-later
// The lexicon editor: the two word entry dialogs, the browser, and its export
// and import, over the real user lexicon in a temporary data folder.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "settings/Ini.h"
#include "speech/platform/Lexicon.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Drives the two word entry dialogs and the lexicon browser through their widgets, then compares
// what they display, report and store. The fixture points XDG_DATA_HOME at a temporary folder and
// fills the dialog context with lambdas over its own fields, so a test steers voices, start-up
// failure and file choice by assigning a member. A browser test usually seeds entries, shows the
// window, presses buttons and then checks rows(), texts() and userEntries(). Seeding comes before
// showing because the browser lists on show and does not notice later writes by itself. A button
// that opens a modal entry dialog blocks until it closes, so an EntryScript must exist before the
// click.
constexpr int kJa = 1041;
// userEntries() prints the language in decimal, so expected lines start with 1041 for the Japanese
// tab and 1033 for the English one.
constexpr int kEn = 1033;

// The case tables hold plain UTF-8 literals. This conversion does not depend on the code page, so
// it still works in the test that switches to CP932.
QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The rows of a list as "word|name|pronunciation", in list order.
std::vector<std::string> rows(const QTreeWidget* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        out.push_back((row->text(0) + QStringLiteral("|") + row->text(1) + QStringLiteral("|") + row->text(2))
                          .toStdString());
    }
    return out;
}

// Clears first, so exactly the given rows end up selected. The order of the indexes carries no
// meaning: {3, 0, 1} selects the same set as {0, 1, 3}. Each index must exist in the list, because
// topLevelItem() returns null otherwise and is dereferenced here.
void selectRows(QTreeWidget* list, std::initializer_list<int> indexes)
{
    list->clearSelection();
    for (int i : indexes)
        list->topLevelItem(i)->setSelected(true);
}

// A double-click on a row as a mouse gives it: press, release, double-click, release.
void doubleClickRow(QTreeWidget* list, int index)
{
    // Item rectangles and global positions are only meaningful once the window is laid out on
    // screen. A failing ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window(), 30000));
    QTreeWidgetItem* row = list->topLevelItem(index);
    list->scrollToItem(row);
    const QPoint at = list->visualItemRect(row).center();
    // The events below go to a point, not to an item, so a row outside the viewport would silently
    // get no click.
    ASSERT_TRUE(list->viewport()->rect().contains(at));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    const QPoint global = list->viewport()->mapToGlobal(at);
    // sendEvent delivers at once, so a dialog opened by the double-click has been answered and
    // closed by the time the helper returns. The callers rely on this when they read the script's
    // showings right afterwards.
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &twice);
    // The second button argument is the state after the event: the left button is still down
    // during the double-click and none is down after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &release);
}

// Answers the entry dialogs that the browser shows modally: one action per
// showing, in order, and notes what each showing offered.
class EntryScript {
public:
    using Action = std::function<void(WordEntryForm*)>;
    struct Showing {
        QString title;
        QString word;
        int part;
        QString pronunciation;
    };

    // Polling starts on construction. The timer fires inside the nested event loop of the modal
    // dialog, which is the only place where code can run while the click that opened it is still
    // blocked.
    explicit EntryScript(std::vector<Action> actions) : m_actions(actions.begin(), actions.end())
    {
        // The connection belongs to m_timer, a member, so it ends with the script and the captured
        // pointer cannot outlive the object.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(5);
    }
    std::vector<Showing> showings;
    bool done() const { return m_actions.empty(); }

private:
    void poll()
    {
        // Message boxes and other modal windows fail this cast and are left alone; only the entry
        // dialogs are answered.
        auto* form = qobject_cast<WordEntryForm*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        // Recorded before the action runs, so a showing holds what the browser offered and not
        // what the script types. An unexpected dialog is recorded too.
        showings.push_back(
            {form->windowTitle(), form->Edit1->text(), form->ComboBox1->currentIndex(), form->Edit2->text()});
        // Without the reject the dialog would stay open, the click that opened it would never
        // return, and the test would hang instead of failing.
        if (m_actions.empty()) {
            ADD_FAILURE() << "an entry dialog nobody expected";
            form->reject();
            return;
        }
        // Copied and removed from the queue before it runs. The action may start another event
        // loop in which poll() fires again, and that call must find the next action, not this one.
        const Action action = m_actions.front();
        m_actions.pop_front();
        action(form);
    }

    std::deque<Action> m_actions;
    QTimer m_timer;
};

// The part is an index into the combo box, not a part of speech value: index 4 is Interjection and
// is stored as 0x5000, index 5 is Unknown and is stored as 0.
EntryScript::Action enter(const char* word, int part, const char* pronunciation)
{
    // The lambda keeps the bare pointers and runs later, so the arguments must outlive the script;
    // the callers pass string literals.
    return [=](WordEntryForm* form) {
        form->Edit1->setText(u(word));
        form->ComboBox1->setCurrentIndex(part);
        form->Edit2->setText(u(pronunciation));
        form->Button14->click();
    };
}
// Confirms the fields exactly as the browser filled them, which is how the tests produce a
// modification that changes nothing.
EntryScript::Action pressOk()
{
    return [](WordEntryForm* form) { form->Button14->click(); };
}
EntryScript::Action pressCancel()
{
    return [](WordEntryForm* form) { form->Button13->click(); };
}

// Googletest builds a new fixture for each test, so the folder, the settings, the recorded
// messages and the forms start afresh. The code page is the exception, being shared by the
// process, and TearDown resets it.
class LexiconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The user lexicon of this test alone.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        // The English tab needs both this setting and an English voice, so the default fixture
        // shows both tabs.
        ini.ENG_LEXICON = 1;
        context.ini = &ini;
        context.msg = &msg;
        // The lambdas read the fixture's fields at the moment they are called. A test can
        // therefore change the failure mark, a voice flag or the chosen file even after the
        // context has been handed to the forms.
        context.failureMark = [this] { return failure; };
        context.setFailureMark = [this](int mark) { failure = mark; };
        context.hasJapaneseVoice = [this] { return japaneseVoice; };
        context.hasEnglishVoice = [this] { return englishVoice; };
        // Stands in for the file dialog: it notes whether a save or an open was asked for and
        // returns the prepared path. An empty path means the user cancelled.
        context.chooseLexiconFile = [this](QWidget* owner, bool save) {
            EXPECT_EQ(owner, lex.get());
            asked.push_back(save);
            return chosen;
        };
    }
    void TearDown() override
    {
        // The browser was given raw pointers to the two entry dialogs, so it goes first and never
        // holds a pointer to a deleted dialog.
        lex.reset();
        lAdd2.reset();
        lAdd.reset();
        // Runs even when an assertion ended the test early, so a test that chose another code page
        // cannot change the bytes the next one reads and writes.
        CodePage::set("UTF-8");
    }

    // The entry dialogs come first because the browser takes their pointers; the fixture keeps
    // ownership of all three. No window is shown yet, and the browser lists nothing until it is.
    void create()
    {
        lAdd = std::make_unique<TLAddForm>(context);
        lAdd2 = std::make_unique<TLAdd2Form>(context);
        lex = std::make_unique<TLexForm>(context, lAdd.get(), lAdd2.get());
    }
    // Created and shown: the active tab is listed.
    void show()
    {
        create();
        lex->show();
    }
    // The browser opens on the Japanese tab by default and lists it, then the tab change lists the
    // English one. Both voices must be on for this to work.
    void showEnglish()
    {
        show();
        lex->PageControl1->setCurrentWidget(lex->TabSheet2);
    }

    // Writes through a lexicon object of its own, as another program would. A browser already on
    // screen keeps its old rows until something makes it list again.
    static void seed(int lang, const char* word, int part, const char* pronunciation)
    {
        std::unique_ptr<SpLexicon> lexicon;
        ASSERT_EQ(SpLexicon::create(&lexicon), S_OK);
        const HRESULT hr = lexicon->AddPronunciation(u(word), lang, part, u(pronunciation));
        ASSERT_TRUE(Succeeded(hr)) << word << " " << std::hex << hr;
    }
    // The user lexicon as "lang|word|part|pronunciation".
    static std::vector<std::string> userEntries()
    {
        // A fresh object reads what was really stored and not what the browser remembers. EXPECT
        // is used because ASSERT cannot be used in a function that returns a value.
        std::unique_ptr<SpLexicon> lexicon;
        EXPECT_EQ(SpLexicon::create(&lexicon), S_OK);
        SpLexiconWords words;
        EXPECT_EQ(lexicon->GetWords(SLTUser, &words), S_OK);
        std::vector<std::string> out;
        for (int i = 0; i < words.Count(); ++i) {
            const SpLexiconWord* word = nullptr;
            EXPECT_EQ(words.Item(i, &word), S_OK);
            // A word with several pronunciations gives one line for each, with its part of speech
            // in decimal: Noun, 0x1000, appears as 4096.
            for (const SpLexiconPronunciation& p : word->Pronunciations)
                out.push_back(std::to_string(word->LangId) + "|" + word->Word.toStdString() + "|" +
                              std::to_string(p.PartOfSpeech) + "|" + p.Symbolic.toStdString());
        }
        return out;
    }
    // A message becomes its kind, then "?" for a question or ":" for a notice, then the text. The
    // deletion prompt thus starts with "0?" and a failed export with "1:".
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const RecordingPresenter::Message& m : presenter.messages())
            out.push_back(std::to_string(m.kind) + (m.question ? "?" : ":") + m.text);
        return out;
    }

    // Declared first and so destroyed last: the folder is removed only after the members that may
    // still use files in it are gone.
    QTemporaryDir dir;
    RecordingPresenter presenter;
    // The declaration order matters from here on: msg takes the address of presenter and ini takes
    // the address of msg, so each must be built after the one it points to.
    CMsg msg{&presenter};
    CIni ini{&msg};
    DialogContext context;
    // 0 stands for a start-up that went well. With 1 the browser is built without being
    // configured, and its radio buttons stay unchecked.
    int failure = 0;
    bool japaneseVoice = true;
    bool englishVoice = true;
    QString chosen;          // what the file dialog answers
    std::vector<bool> asked; // its showings: save or open
    std::unique_ptr<TLAddForm> lAdd;
    std::unique_ptr<TLAdd2Form> lAdd2;
    std::unique_ptr<TLexForm> lex;
};

// ---- The word entry dialogs ----

struct EntryLayoutCase {
    bool japanese;
    int width;
    const char* items;    // joined by "|"
    const char* captions; // the mark buttons, joined by "|"
    const char* marks;    // their boxes, joined
    // Counts the two heading lines as well: 87 lines are 85 Japanese symbols, 42 lines are 40
    // English ones.
    int tableLines;
    const char* firstLines[3];
    const char* lastLine;
};

class EntryLayout : public LexiconTest, public ::testing::WithParamInterface<EntryLayoutCase> {};

TEST_P(EntryLayout, TextsSizeAndTabOrderAreTheFormsOwn)
{
    const EntryLayoutCase& c = GetParam();
    create();
    // The two dialogs are different classes, so one branch is cast to the common base to give the
    // conditional a single type.
    WordEntryForm* form = c.japanese ? static_cast<WordEntryForm*>(lAdd.get()) : lAdd2.get();
    EXPECT_EQ(form->size(), QSize(c.width, 432));
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    QStringList items;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        items << form->ComboBox1->itemText(i);
    EXPECT_EQ(items.join(u'|'), u(c.items));
    EXPECT_FALSE(form->ComboBox1->isEditable());
    // Each item carries its part of speech value as item data. The last one, Unknown, is 0 and
    // breaks the otherwise rising row, so a value cannot be worked out from the index alone.
    const std::vector<int> values{0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->ComboBox1->itemData(i).toInt(), values[size_t(i)]) << i;

    QStringList captions, marks;
    // Tags start at 1 and markButton() returns null past the last one, so the loop finds the
    // number of buttons itself. A missing or extra button then shows up in the joined captions.
    for (int tag = 1; form->markButton(tag); ++tag) {
        QPushButton* button = form->markButton(tag);
        EXPECT_EQ(button->objectName(), QStringLiteral("Button%1").arg(tag));
        EXPECT_EQ(button->property("Tag").toInt(), tag);
        captions << button->text();
        QLineEdit* box = form->markBox(tag);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::yellow));
        marks << box->text();
    }
    EXPECT_EQ(captions.join(u'|'), u(c.captions));
    EXPECT_EQ(marks.join(QString()), u(c.marks));

    const QStringList table = form->Memo1->toPlainText().split(u'\n');
    // Must stop here on a mismatch, since the lines are indexed below and a short table would be
    // read out of range.
    ASSERT_EQ(table.size(), c.tableLines);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(table[i], u(c.firstLines[i])) << i;
    EXPECT_EQ(table.last(), u(c.lastLine));
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Fixed pitch: the symbols stand in columns, a full-width one taking two.
    for (QWidget* w : {static_cast<QWidget*>(form->Memo1), static_cast<QWidget*>(form->Edit2)}) {
        const QFontMetrics metrics(w->font());
        // Equal widths for a narrow and a wide letter show that the font has a fixed pitch.
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('M')));
        if (c.japanese) {
            EXPECT_EQ(metrics.horizontalAdvance(QChar(0x30A2)),
                      2 * metrics.horizontalAdvance(QLatin1Char('M')));
        }
    }

    // Word, part of speech, pronunciation, the symbols, OK, Cancel.
    QStringList order;
    // The focus chain is a ring, so walking from Edit1 until it comes round again visits each
    // widget once. Widgets that do not take Tab, or that belong to another window, are passed
    // over, which leaves the order a user meets.
    QWidget* w = form->Edit1;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->window() == form)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->Edit1);
    QStringList expected{"Edit1", "ComboBox1", "Edit2", "Memo1"};
    for (int tag = 1; tag <= captions.size(); ++tag)
        expected << QStringLiteral("Button%1").arg(tag);
    expected << "Button14"
             << "Button13";
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(form->Button14->isDefault());
    EXPECT_EQ(form->Button14->text(), QStringLiteral("OK"));
    EXPECT_EQ(form->Button13->text(), QStringLiteral("Cancel"));
}

// The nth caption and the nth mark belong to the button with tag n, so both strings must be edited
// together: 12 entries on the Japanese form, 9 on the English one.
INSTANTIATE_TEST_SUITE_P(
    Forms, EntryLayout,
    ::testing::Values(
        EntryLayoutCase{true,
                        310,
                        "名詞 (Noun)|動詞 (Verb)|修飾語 (Modifier)　形容詞・副詞など|"
                        "機能語 (Function)　接続詞・助動詞・代名詞など|"
                        "間投語 (Interjection）　感嘆詞など|未定義 (Unknown)",
                        "アクセントの位置|アクセントの境目|フレーズの境目|文の終り（通常）|文の終り（疑問）|"
                        "文の終り（感嘆）|間を置く|半濁音|中点|長音|繰り返し（通常）|繰り返し（濁音）",
                        "'+|.?!_゜・ーヽヾ",
                        87,
                        {"表記 【音】", "----------", "ァ　 【a】"},
                        "ヶ　 【ke】"},
        EntryLayoutCase{false,
                        309,
                        "Noun|Verb|Modifier|Function|Interjection|Unknown",
                        "Syllable boundary|Sentence terminator|Word boundary|Sentence terminator|"
                        "Sentence terminator|Sentence terminator|Silence|Primary stress|Secondary stress",
                        "-!&,.?_12",
                        42,
                        {"SYM / Exp. ", "--------------", "aa  f[a]ther"},
                        "zh  plea[s]ure"}),
    [](const auto& info) { return std::string(info.param.japanese ? "Japanese" : "English"); });

// Each caption whole and clear of its field, in the default font and in the
// main window's, which the dialogs take from their parent.
TEST_F(LexiconTest, EntryCaptionsStandClearOfTheirFields)
{
    QWidget inWindowFont;
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    inWindowFont.setFont(font);
    // The forms are built inside the loop and destroyed at the end of each round, before the
    // parent widget, so the parent never tries to delete these stack objects.
    for (QWidget* parent : {static_cast<QWidget*>(nullptr), &inWindowFont}) {
        const TLAddForm japanese(context, parent);
        const TLAdd2Form english(context, parent);
        for (const WordEntryForm* form :
             {static_cast<const WordEntryForm*>(&japanese), static_cast<const WordEntryForm*>(&english)}) {
            int captions = 0;
            for (const QLabel* label : form->findChildren<QLabel*>()) {
                // A label counts as a caption when it has a buddy field; other labels are ignored.
                const QWidget* field = label->buddy();
                if (!field)
                    continue;
                ++captions;
                SCOPED_TRACE(label->text().toStdString() + (parent ? " (window font)" : ""));
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
                EXPECT_FALSE(label->geometry().intersects(field->geometry()));
                // Leaves a margin at the right edge: on the 310 pixel wide Japanese form a field
                // may reach 302 at most.
                EXPECT_LE(field->geometry().right(), form->width() - 8);
            }
            // Word, part of speech and pronunciation. Without this count the test would pass on a
            // form whose labels had lost their buddies, having checked nothing.
            EXPECT_EQ(captions, 3);
        }
    }
}

TEST_F(LexiconTest, EntrySymbolTablesPadTheirSymbols)
{
    create();
    const QStringList japanese = lAdd->Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(japanese[36], QStringLiteral("ッ　 【q】"));
    EXPECT_EQ(japanese[2 + 81], QStringLiteral("ン　 【nn】"));
    const QStringList english = lAdd2->Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(english[2 + 7], QStringLiteral("b   b[i]g"));
    EXPECT_EQ(english[2 + 24], QStringLiteral("ng  si[ng]"));
}

TEST_F(LexiconTest, EntryCaptionFollowsTheModeAndTheWordHasTheFocus)
{
    create();
    struct Case {
        WordEntryForm* form;
        int mode;
        const char* caption;
    };
    const Case cases[] = {{lAdd.get(), 1, "Orvel - 語句の追加 （日本語）"},
                          {lAdd.get(), 2, "Orvel - 語句の修正 （日本語）"},
                          {lAdd2.get(), 1, "Orvel - 語句の追加 （英語 US）"},
                          {lAdd2.get(), 2, "Orvel - 語句の修正 （英語 US）"}};
    for (const Case& c : cases) {
        // Leaves the worst starting state, everything selected and the cursor at the end, so the
        // checks after show() prove that showing the form puts the cursor at 0 and drops the
        // selection.
        c.form->Edit1->setText(QStringLiteral("東京"));
        c.form->Edit1->selectAll();
        // Set before show(), because the caption is checked as soon as the window is active: mode
        // 1 gives the adding title and mode 2 the modifying one.
        c.form->EntryMode = c.mode;
        c.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.form, 30000));
        EXPECT_EQ(c.form->windowTitle(), u(c.caption));
        EXPECT_EQ(c.form->focusWidget(), c.form->Edit1) << c.caption;
        EXPECT_EQ(c.form->Edit1->cursorPosition(), 0);
        EXPECT_FALSE(c.form->Edit1->hasSelectedText());
        // Each form appears in two cases. Hiding it makes the next show() a real one that applies
        // the new mode.
        c.form->hide();
    }
}

struct MarkCase {
    bool japanese;
    int tag;
    const char* text;
    int selectionStart;
    int selectionLength; // 0: the caret stands at selectionStart
    const char* expected;
    int caret;
};

class MarkInsertion : public LexiconTest, public ::testing::WithParamInterface<MarkCase> {};

// A mark replaces the selected text, or goes in at the caret when nothing is selected. In "アイウ"
// with イ selected, tag 3 gives "ア|ウ" with the caret at 1 + 1 = 2; in "h eh l ow" with the caret at
// 4, tag 8 gives "h eh1 l ow" and caret 5.
TEST_P(MarkInsertion, ReplacesTheSelectionAndPutsTheCaretBehindTheMark)
{
    const MarkCase& c = GetParam();
    create();
    WordEntryForm* form = c.japanese ? static_cast<WordEntryForm*>(lAdd.get()) : lAdd2.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 30000));
    form->Edit2->setText(u(c.text));
    if (c.selectionLength > 0)
        form->Edit2->setSelection(c.selectionStart, c.selectionLength);
    else
        form->Edit2->setCursorPosition(c.selectionStart);
    QTest::mouseClick(form->markButton(c.tag), Qt::LeftButton);
    EXPECT_EQ(form->Edit2->text(), u(c.expected));
    EXPECT_EQ(form->Edit2->cursorPosition(), c.caret);
    EXPECT_FALSE(form->Edit2->hasSelectedText());
    // A real click on a button can move the focus to it; it has to be back in the pronunciation so
    // that typing can go on behind the mark.
    EXPECT_EQ(form->focusWidget(), form->Edit2);
    form->hide();
}

// Test names must be unique within a suite, and the index keeps them so even if two rows share
// language and tag.
INSTANTIATE_TEST_SUITE_P(Marks, MarkInsertion,
                         ::testing::Values(MarkCase{true, 3, "アイウ", 1, 1, "ア|ウ", 2},
                                           MarkCase{true, 10, "カ", 1, 0, "カー", 2},
                                           MarkCase{true, 12, "カナ", 0, 2, "ヾ", 1},
                                           MarkCase{true, 1, "トーキョー", 2, 0, "トー'キョー", 3},
                                           MarkCase{false, 8, "h eh l ow", 4, 0, "h eh1 l ow", 5},
                                           MarkCase{false, 6, "ow", 0, 2, "?", 1},
                                           MarkCase{false, 3, "", 0, 0, "&", 1}),
                         [](const auto& info) {
                             return std::string(info.param.japanese ? "Ja" : "En") + "Tag" +
                                    std::to_string(info.param.tag) + "_" + std::to_string(info.index);
                         });

struct CheckCase {
    bool japanese;
    const char* word;
    const char* pronunciation;
    const char* message; // nullptr: closes with OK
    // Read only when a message is expected, as is the focus below; the accepting rows leave both
    // at 0.
    int kind;
    int focus; // 1 the word, 2 the pronunciation
};

class EntryCheck : public LexiconTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(EntryCheck, OkChecksTheWordAndThePronunciation)
{
    const CheckCase& c = GetParam();
    create();
    WordEntryForm* form = c.japanese ? static_cast<WordEntryForm*>(lAdd.get()) : lAdd2.get();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 30000));
    form->Edit1->setText(u(c.word));
    form->Edit2->setText(u(c.pronunciation));
    // Neither Accepted nor Rejected, so the later check proves that this click set the result and
    // that it is not a leftover.
    form->setResult(-1);
    form->Button14->click();
    if (!c.message) {
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
    } else {
        EXPECT_EQ(texts(), std::vector<std::string>{std::to_string(c.kind) + ":" + c.message});
        EXPECT_TRUE(form->isVisible());
        // After a refusal the dialog stays open with the focus in the field that has to be
        // corrected.
        EXPECT_EQ(form->focusWidget(), c.focus == 1 ? form->Edit1 : form->Edit2);
    }
    // The browser reads the fields as they stand.
    EXPECT_EQ(form->Edit1->text(), u(c.word));
    EXPECT_EQ(form->Edit2->text(), u(c.pronunciation));
    form->hide();
}

// Blanks and tabs alone do not make a word, but two full-width spaces do. Blanks around a word or
// pronunciation are accepted and left in the field. Latin letters are refused as Japanese,
// katakana as English, and so is a pronunciation that starts with the long mark.
INSTANTIATE_TEST_SUITE_P(
    Checks, EntryCheck,
    ::testing::Values(CheckCase{true, " \t ", "トーキョー", "語句を指定してください", MSG_INFO, 1},
                      CheckCase{true, "", "トーキョー", "語句を指定してください", MSG_INFO, 1},
                      CheckCase{true, "\u3000\u3000", "カ", nullptr, 0, 0},
                      CheckCase{true, " 東京 ", " トー'キョー ", nullptr, 0, 0},
                      CheckCase{true, "東京", "tokyo", "発音表記に誤りがあります", MSG_INFO, 2},
                      CheckCase{true, "東京", "  ", "発音表記に誤りがあります", MSG_INFO, 2},
                      CheckCase{true, "東京", "ーカ", "発音表記に誤りがあります", MSG_INFO, 2},
                      CheckCase{false, "hello", "h eh 1 l ow", nullptr, 0, 0},
                      CheckCase{false, "  ", "h eh 1 l ow", "語句を指定してください", MSG_INFO, 1},
                      CheckCase{false, "hello", "トーキョー", "Pronunciationに誤りがあります", MSG_INFO, 2},
                      CheckCase{false, "hello", "hx eh", "Pronunciationに誤りがあります", MSG_INFO, 2}),
    [](const auto& info) {
        return std::string(info.param.japanese ? "Ja" : "En") + std::to_string(info.index) +
               (info.param.message ? "Refused" : "Accepted");
    });

// The same blank word is refused by OK in the cases above, so closing here without a message shows
// that Cancel skips the checks.
TEST_F(LexiconTest, EntryCancelClosesWithoutAnyCheck)
{
    create();
    lAdd->show();
    lAdd->Edit1->setText(QStringLiteral("  "));
    lAdd->Edit2->setText(QStringLiteral("abc"));
    lAdd->Button13->click();
    EXPECT_EQ(lAdd->result(), QDialog::Rejected);
    EXPECT_FALSE(lAdd->isVisible());
    EXPECT_TRUE(presenter.messages().empty());
}

// ---- The browser ----

struct TabsCase {
    bool japaneseVoice;
    bool englishVoice;
    bool englishLexicon; // the ENG_LEXICON setting
    bool japaneseTab;
    bool englishTab;
};

class BrowserTabs : public LexiconTest, public ::testing::WithParamInterface<TabsCase> {};

// The Japanese tab follows its voice alone; the English one needs its voice and the setting. With
// an English voice but the setting off, and no Japanese voice, no tab is left and every button
// except the closing one is disabled.
TEST_P(BrowserTabs, ShowTheLanguagesOfTheInstalledVoices)
{
    const TabsCase& c = GetParam();
    // Set before create(), because the tabs are already expected to be right on a browser that has
    // only been constructed.
    japaneseVoice = c.japaneseVoice;
    englishVoice = c.englishVoice;
    ini.ENG_LEXICON = c.englishLexicon;
    create();
    const bool any = c.japaneseTab || c.englishTab;
    // The window is never shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the control was hidden explicitly.
    EXPECT_EQ(!lex->PageControl1->isHidden(), any);
    if (any) {
        EXPECT_EQ(lex->PageControl1->isTabVisible(0), c.japaneseTab);
        EXPECT_EQ(lex->PageControl1->isTabVisible(1), c.englishTab);
        // With both tabs available the Japanese one is in front.
        EXPECT_EQ(lex->PageControl1->currentWidget(), c.japaneseTab ? lex->TabSheet1 : lex->TabSheet2);
    }
    for (QPushButton* b : {lex->Button2, lex->Button3, lex->Button4, lex->Button5, lex->Button6})
        EXPECT_EQ(b->isEnabled(), any) << b->text().toStdString();
    EXPECT_TRUE(lex->Button1->isEnabled());
    EXPECT_EQ(lex->RadioButton1->isChecked(), c.japaneseTab);
    EXPECT_EQ(lex->RadioButton3->isChecked(), c.englishTab);
    // Nothing is listed before the window is shown.
    EXPECT_EQ(lex->Label1->text(), QString());
    EXPECT_EQ(lex->Label2->text(), QString());
    EXPECT_TRUE(presenter.messages().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Voices, BrowserTabs,
    ::testing::Values(TabsCase{true, true, true, true, true}, TabsCase{true, true, false, true, false},
                      TabsCase{true, false, true, true, false}, TabsCase{false, true, true, false, true},
                      TabsCase{false, true, false, false, false}, TabsCase{false, false, true, false, false}),
    [](const auto& info) {
        const TabsCase& c = info.param;
        return "Ja" + std::to_string(c.japaneseVoice) + "En" + std::to_string(c.englishVoice) + "Setting" +
               std::to_string(c.englishLexicon);
    });

TEST_F(LexiconTest, BrowserLayout)
{
    failure = 1; // a failed start-up configures nothing
    create();
    EXPECT_FALSE(lex->RadioButton1->isChecked());
    EXPECT_FALSE(lex->RadioButton3->isChecked());
    failure = 0;
    // create() replaces the entry dialogs before the browser. The old browser has to go first, or
    // it would briefly hold pointers to deleted dialogs.
    lex.reset();
    create();
    EXPECT_EQ(lex->windowTitle(), QStringLiteral("Orvel - 辞書"));
    EXPECT_EQ(lex->size(), QSize(407, 326));
    EXPECT_EQ(lex->minimumSize(), QSize(407, 326));
    EXPECT_TRUE(lex->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(lex->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(lex->PageControl1->tabText(0), QStringLiteral("日本語"));
    EXPECT_EQ(lex->PageControl1->tabText(1), QStringLiteral("英語(US)"));
    struct Column {
        QTreeWidget* list;
        int column;
        const char* title;
        int width;
    };
    const Column columns[] = {
        {lex->ListView1, 0, "語句", 100},          {lex->ListView1, 1, "区分", 70},
        {lex->ListView1, 2, "発音表記", 200},      {lex->ListView2, 0, "Word", 100},
        {lex->ListView2, 1, "Part of Speech", 90}, {lex->ListView2, 2, "Pronunciation", 180}};
    for (const Column& c : columns) {
        EXPECT_EQ(c.list->headerItem()->text(c.column), u(c.title));
        EXPECT_EQ(c.list->columnWidth(c.column), c.width) << c.title;
    }
    for (QTreeWidget* list : {lex->ListView1, lex->ListView2}) {
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    }
    QStringList buttons;
    for (QPushButton* b :
         {lex->Button2, lex->Button3, lex->Button4, lex->Button5, lex->Button6, lex->Button1})
        buttons << b->text();
    EXPECT_EQ(buttons.join(u'|'), QStringLiteral("保存|読込|追加|修正|削除|閉じる"));
    EXPECT_TRUE(lex->Button1->isDefault());
    // The bar reads left to right in that order, 閉じる at the right.
    lex->show();
    // Positions are compared only after show(), when the layout has placed the buttons.
    EXPECT_LT(lex->Button2->x(), lex->Button3->x());
    EXPECT_LT(lex->Button6->x(), lex->Button1->x());
    EXPECT_GE(lex->Button1->geometry().right(), lex->width() - 10);
}

TEST_F(LexiconTest, ListingShowsEveryPronunciationOfTheTabsLanguage)
{
    seed(kJa, "東京", SPSNoun, "トーキョー");
    seed(kEn, "tokyo", SPSNoun, "t ow 1 k iy ow");
    seed(kJa, "行く", SPSVerb, "イク");
    seed(kJa, "行く", SPSNoun, "ユク");
    seed(kJa, "行く", SPSInterjection, "イ'ク");
    seed(kJa, "あれ", SPSModifier, "アレ");
    seed(kJa, "の", SPSFunction, "ノ");
    seed(kJa, "何", SPSUnknown, "ナニ");
    show();
    // Showing the window sets the current language from the active tab, and so does changing the
    // tab further down; adding and importing then work in that language.
    EXPECT_EQ(lex->CurrentLangId, kJa);
    EXPECT_EQ(rows(lex->ListView1),
              (std::vector<std::string>{"東京|名詞|トーキョー", "行く|動詞|イク", "行く|名詞|ユク",
                                        "行く|間投語|イ'ク", "あれ|修飾語|アレ", "の|機能語|ノ",
                                        "何|未定義|ナニ"}));
    // Counts rows, not words: 行く has three pronunciations, so five words make seven rows. The
    // English entry is not counted.
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("7件 "));
    EXPECT_EQ(TLexForm::ListedKind(lex->ListView1), SLTUser);
    EXPECT_TRUE(lex->Label1->alignment() & Qt::AlignRight);

    lex->PageControl1->setCurrentWidget(lex->TabSheet2);
    EXPECT_EQ(lex->CurrentLangId, kEn);
    EXPECT_EQ(rows(lex->ListView2), std::vector<std::string>{"tokyo|Noun|t ow 1 k iy ow"});
    EXPECT_EQ(lex->Label2->text(), QStringLiteral("1word "));
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

struct CountCase {
    bool english;
    int words;
    const char* label;
};

class CountLabel : public LexiconTest, public ::testing::WithParamInterface<CountCase> {};

// Japanese has one form for any number, while English drops the "s" for exactly one, so 0 gives
// "0words" and 1 gives "1word". Each label ends in a blank.
TEST_P(CountLabel, CountsTheRows)
{
    const CountCase& c = GetParam();
    const char* const english[] = {"one", "two", "three"};
    const char* const japanese[] = {"一", "二", "三"};
    for (int i = 0; i < c.words; ++i) {
        if (c.english)
            seed(kEn, english[i], SPSNoun, "w ah 1 n");
        else
            seed(kJa, japanese[i], SPSNoun, "イチ");
    }
    c.english ? showEnglish() : show();
    EXPECT_EQ((c.english ? lex->Label2 : lex->Label1)->text(), u(c.label));
}

INSTANTIATE_TEST_SUITE_P(Counts, CountLabel,
                         ::testing::Values(CountCase{false, 0, "0件 "}, CountCase{false, 1, "1件 "},
                                           CountCase{true, 0, "0words "}, CountCase{true, 1, "1word "},
                                           CountCase{true, 2, "2words "}),
                         [](const auto& info) {
                             return std::string(info.param.english ? "English" : "Japanese") +
                                    std::to_string(info.param.words);
                         });

// A listed name is turned back into a value when the browser needs one. Names match exactly and
// only within their language; anything else gives 0, the same value as Unknown, so a misspelt name
// cannot be told from a deliberate Unknown.
TEST_F(LexiconTest, EnglishNamesMapBackToTheirValues)
{
    struct Case {
        int lang;
        const char* name;
        int value;
    };
    const Case cases[] = {{kEn, "Interjection", SPSInterjection},
                          {kEn, "Unknown", 0},
                          {kEn, "noun", 0}, // compared exactly
                          {kEn, "名詞", 0}, // another language's name
                          {kJa, "名詞", SPSNoun},
                          {kJa, "修飾語", SPSModifier},
                          {kJa, "未定義", 0},
                          {kJa, "Noun", 0},
                          {kJa, "名詞 ", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TLexForm::PartOfSpeechFromName(c.lang, u(c.name)), c.value) << c.name;
    // Only the exact listed values have a name: 0x6000 is above the highest, 0x1001 lies between
    // two, and both are shown as Unknown.
    for (int value : {0x6000, 0x1001, -1})
        EXPECT_EQ(TLexForm::PartOfSpeechName(kEn, value), QStringLiteral("Unknown"));
}

TEST_F(LexiconTest, ClickingTheLexiconInForceReadsNothingAgain)
{
    show();
    EXPECT_TRUE(rows(lex->ListView1).empty());
    seed(kJa, "東京", SPSNoun, "トーキョー");
    // This button is already checked, so the click changes nothing and the entry just seeded stays
    // unseen.
    lex->RadioButton1->click();
    EXPECT_TRUE(rows(lex->ListView1).empty());
    // Going to the other lexicon and back does list again. Later tests use the same pair of clicks
    // to refresh the browser after seeding.
    lex->RadioButton2->click();
    lex->RadioButton1->click();
    EXPECT_EQ(rows(lex->ListView1).size(), 1u);
}

TEST_F(LexiconTest, TheApplicationLexiconIsReadOnly)
{
    seed(kJa, "東京", SPSNoun, "トーキョー");
    show();
    lex->RadioButton2->click();
    EXPECT_EQ(TLexForm::ListedKind(lex->ListView1), SLTApp);
    for (QPushButton* b : {lex->Button2, lex->Button3, lex->Button4, lex->Button5, lex->Button6})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(lex->ListView1->palette().color(QPalette::Base), lex->palette().color(QPalette::Button));
    // The entries installed with the program.
    ASSERT_GT(lex->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("%1件 ").arg(lex->ListView1->topLevelItemCount()));
    EXPECT_NE(rows(lex->ListView1)[0], "東京|名詞|トーキョー");
    // Gives the Delete key and the double-click a row they could act on, so that their having no
    // effect means something.
    selectRows(lex->ListView1, {0});
    // An empty script expects no dialog. If one opened, it would be reported and closed rather
    // than block the test.
    EntryScript script({});
    QTest::keyClick(lex->ListView1, Qt::Key_Delete);
    doubleClickRow(lex->ListView1, 0);
    QApplication::processEvents();
    EXPECT_TRUE(script.showings.empty());
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    EXPECT_EQ(userEntries(), std::vector<std::string>{"1041|東京|4096|トーキョー"});

    lex->RadioButton1->click();
    EXPECT_EQ(TLexForm::ListedKind(lex->ListView1), SLTUser);
    EXPECT_TRUE(lex->Button4->isEnabled());
    EXPECT_EQ(lex->ListView1->palette().color(QPalette::Base), lex->palette().color(QPalette::Base));
}

TEST_F(LexiconTest, AddingEntersTheDialogsWordInTheTabsLanguage)
{
    showEnglish();
    {
        // The braces end the script before the next one is made; two live scripts would both poll
        // for the same dialog and compete to answer it.
        EntryScript script({enter("hello", 4, "h eh 1 l ow"), pressCancel()});
        lex->Button4->click();
        lex->Button4->click();
        ASSERT_EQ(script.showings.size(), 2u);
        EXPECT_EQ(script.showings[0].title, QStringLiteral("Orvel - 語句の追加 （英語 US）"));
        EXPECT_EQ(script.showings[0].word, QString());
        EXPECT_EQ(script.showings[0].part, 0);
        EXPECT_EQ(script.showings[0].pronunciation, QString());
    }
    EXPECT_EQ(rows(lex->ListView2), std::vector<std::string>{"hello|Interjection|h eh 1 l ow"});
    // 20480 is 0x5000, the value behind index 4 that the script picked. The cancelled second
    // dialog left no trace.
    EXPECT_EQ(userEntries(), std::vector<std::string>{"1033|hello|20480|h eh 1 l ow"});

    lex->PageControl1->setCurrentWidget(lex->TabSheet1);
    {
        EntryScript script({enter(" 東京 ", 5, "トーキョー")});
        lex->Button4->click();
        EXPECT_EQ(script.showings.at(0).title, QStringLiteral("Orvel - 語句の追加 （日本語）"));
    }
    // The word reaches the lexicon with its blanks.
    EXPECT_EQ(rows(lex->ListView1), std::vector<std::string>{" 東京 |未定義|トーキョー"});
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(LexiconTest, ModifyingVisitsTheSelectedRowsAndSkipsACancelledOne)
{
    seed(kJa, "一", SPSNoun, "イチ");
    seed(kJa, "二", SPSNoun, "ニ");
    seed(kJa, "三", SPSNoun, "サン");
    seed(kJa, "四", SPSVerb, "ヨン");
    show();
    // Selected out of order on purpose: the dialogs are still expected from the top of the list
    // down.
    selectRows(lex->ListView1, {3, 0, 1});
    {
        // The first and third answers change the row; the cancelled second one must neither alter
        // its entry nor end the round.
        EntryScript script({enter("壱", 1, "イチ"), pressCancel(), enter("四", 1, "シ")});
        lex->Button5->click();
        ASSERT_EQ(script.showings.size(), 3u);
        EXPECT_EQ(script.showings[0].title, QStringLiteral("Orvel - 語句の修正 （日本語）"));
        // In list order, each filled with its row.
        EXPECT_EQ(script.showings[0].word, QStringLiteral("一"));
        EXPECT_EQ(script.showings[1].word, QStringLiteral("二"));
        EXPECT_EQ(script.showings[2].word, QStringLiteral("四"));
        EXPECT_EQ(script.showings[2].part, 1);
        EXPECT_EQ(script.showings[2].pronunciation, QStringLiteral("ヨン"));
    }
    // A changed entry is listed behind the untouched ones. 一 becomes 壱 and goes to the end, then 四
    // gets its new pronunciation and follows it, while 二 and 三 keep their places in front.
    EXPECT_EQ(rows(lex->ListView1),
              (std::vector<std::string>{"二|名詞|ニ", "三|名詞|サン", "壱|動詞|イチ", "四|動詞|シ"}));
    EXPECT_EQ(lex->focusWidget(), lex->ListView1);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(LexiconTest, ModifyingWithoutAChangeCallsNothing)
{
    seed(kEn, "hello", SPSInterjection, "h eh 1 l ow");
    seed(kEn, "what", SPSUnknown, "w ah 1 t");
    showEnglish();
    // Entered behind the browser's back: a listing would show it.
    seed(kEn, "later", SPSNoun, "l ey 1 t er");
    // Taken after the hidden entry was added, so it holds three entries while the list shows two.
    const std::vector<std::string> before = userEntries();
    selectRows(lex->ListView2, {0, 1});
    {
        EntryScript script({pressOk(), pressOk()});
        lex->Button5->click();
        ASSERT_EQ(script.showings.size(), 2u);
        EXPECT_EQ(script.showings[0].part, 4); // Interjection
        EXPECT_EQ(script.showings[1].part, 5); // Unknown
    }
    // Still two rows: confirming unchanged fields did not even list the lexicon again, or "later"
    // would have appeared.
    EXPECT_EQ(rows(lex->ListView2).size(), 2u);
    // A double-click modifies the row it selects.
    {
        EntryScript script({pressOk()});
        doubleClickRow(lex->ListView2, 0);
        ASSERT_EQ(script.showings.size(), 1u);
        EXPECT_EQ(script.showings[0].word, QStringLiteral("hello"));
        EXPECT_EQ(script.showings[0].title, QStringLiteral("Orvel - 語句の修正 （英語 US）"));
    }
    EXPECT_EQ(rows(lex->ListView2).size(), 2u);
    EXPECT_EQ(userEntries(), before);
}

TEST_F(LexiconTest, DeletingAsksOnceAndRemovesTheSelectedRows)
{
    seed(kJa, "一", SPSNoun, "イチ");
    seed(kJa, "二", SPSVerb, "ニ");
    seed(kJa, "三", SPSNoun, "サン");
    show();
    // Nothing selected: nothing asked.
    lex->Button6->click();
    EXPECT_TRUE(presenter.messages().empty());
    selectRows(lex->ListView1, {0, 1});
    lex->Button6->click(); // answered No
    EXPECT_EQ(texts(), std::vector<std::string>{"0?選択された語句を削除してよろしいですか？"});
    EXPECT_EQ(rows(lex->ListView1).size(), 3u);

    presenter.clear();
    // Arranges one Yes for the next question. Without it the question counts as answered No, as in
    // the deletion just above.
    presenter.answerNext(MSG_YES);
    lex->ListView1->setFocus();
    // Delete works with Shift held down as well, and takes the same path as the button, question
    // included.
    QTest::keyClick(lex->ListView1, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(texts(), std::vector<std::string>{"0?選択された語句を削除してよろしいですか？"});
    EXPECT_EQ(rows(lex->ListView1), std::vector<std::string>{"三|名詞|サン"});
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("1件 "));
    EXPECT_EQ(userEntries(), std::vector<std::string>{"1041|三|4096|サン"});
}

TEST_F(LexiconTest, AFailingRemovalNamesTheWordAndStops)
{
    seed(kEn, "one", SPSNoun, "w ah 1 n");
    seed(kEn, "two", SPSNoun, "t uw 1");
    seed(kEn, "three", SPSNoun, "th r iy 1");
    showEnglish();
    // Another program removed the second entry meanwhile.
    {
        std::unique_ptr<SpLexicon> other;
        ASSERT_EQ(SpLexicon::create(&other), S_OK);
        ASSERT_EQ(other->RemovePronunciation(QStringLiteral("two"), kEn, SPSNoun, QStringLiteral("t uw 1")),
                  S_OK);
    }
    // All three rows are still on screen, although the second no longer exists in the lexicon. The
    // first deletion succeeds, the second fails and is reported, and the third is not attempted.
    // The list is then read again, which is why "two" has gone from it too.
    selectRows(lex->ListView2, {0, 1, 2});
    presenter.answerNext(MSG_YES);
    lex->Button6->click();
    EXPECT_EQ(texts(), (std::vector<std::string>{"0?選択された語句を削除してよろしいですか？",
                                                 "1:word \"two\"が削除できませんでした"}));
    // The first stays deleted, the third was not visited.
    EXPECT_EQ(rows(lex->ListView2), std::vector<std::string>{"three|Noun|th r iy 1"});

    presenter.clear();
    selectRows(lex->ListView2, {0});
    {
        std::unique_ptr<SpLexicon> other;
        ASSERT_EQ(SpLexicon::create(&other), S_OK);
        ASSERT_EQ(
            other->RemovePronunciation(QStringLiteral("three"), kEn, SPSNoun, QStringLiteral("th r iy 1")),
            S_OK);
    }
    // The old entry can no longer be removed, so the change fails before the new word is entered
    // and the lexicon ends up empty. The message names the word typed in the dialog, "four", not
    // the listed "three".
    EntryScript script({enter("four", 0, "f ao 1 r")});
    lex->Button5->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"1:word \"four\"が修正できませんでした"});
    EXPECT_TRUE(userEntries().empty());
}

TEST_F(LexiconTest, AnUnknownPartOfSpeechIsShownUnknownAndPassedAsZero)
{
    // 0x6000 is 24576, a value without a name. Both entries look alike in the list, and a row
    // passes on only what its name maps to, which is 0.
    seed(kJa, "何", 0x6000, "ナニ");
    seed(kJa, "何", SPSUnknown, "ナニ");
    show();
    EXPECT_EQ(rows(lex->ListView1), (std::vector<std::string>{"何|未定義|ナニ", "何|未定義|ナニ"}));
    // Deleting the first row removes the entry whose part of speech is 0.
    selectRows(lex->ListView1, {0});
    presenter.answerNext(MSG_YES);
    // The selected row was listed from the 0x6000 entry, yet the request asks for part of speech 0
    // and so removes the other one.
    lex->Button6->click();
    EXPECT_EQ(userEntries(), std::vector<std::string>{"1041|何|24576|ナニ"});
    {
        EntryScript script({pressOk()});
        selectRows(lex->ListView1, {0});
        lex->Button5->click();
        ASSERT_EQ(script.showings.size(), 1u);
        EXPECT_EQ(script.showings[0].part, 5); // 未定義 (Unknown)
    }
    EXPECT_EQ(userEntries(), std::vector<std::string>{"1041|何|24576|ナニ"});
    presenter.clear();
    presenter.answerNext(MSG_YES);
    selectRows(lex->ListView1, {0});
    // Now no entry with part of speech 0 is left, so the same request finds nothing and the
    // failure names the word.
    lex->Button6->click();
    EXPECT_EQ(texts(), (std::vector<std::string>{"0?選択された語句を削除してよろしいですか？",
                                                 "1:語句「何」が削除できませんでした"}));
}

TEST_F(LexiconTest, AnUnreadableUserLexiconKeepsTheOldCount)
{
    seed(kJa, "一", SPSNoun, "イチ");
    show();
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("1件 "));
    // Another program left a file that is not a lexicon.
    writeFile(Lexicon::userFilePath(), "not a lexicon\n");
    EntryScript script({enter("二", 0, "ニ")});
    lex->Button4->click();
    // Two failures in turn: the word could not be added, then the following listing could not open
    // the lexicon. The rows are cleared by then, but the count is only written after a successful
    // listing, so it still says 1.
    EXPECT_EQ(texts(), (std::vector<std::string>{"1:語句が追加できませんでした",
                                                 "1:SAPI 5.1: Lexiconオブジェクトにアクセスできません"}));
    EXPECT_TRUE(rows(lex->ListView1).empty());
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("1件 "));
    // A failed addition must not overwrite a file that the program could not read.
    EXPECT_EQ(readFile(Lexicon::userFilePath()), "not a lexicon\n");
}

// ---- Export and import ----

TEST_F(LexiconTest, ExportWritesTheListedRowsWithCrLf)
{
    // The leading blank has to reach the file unchanged, the part of speech 0 is written by its
    // name, and the English entry must stay out of an export made on the Japanese tab.
    seed(kJa, " 東京", SPSNoun, "トー'キョー");
    seed(kJa, "何", 0, "ナニ");
    seed(kEn, "hello", SPSNoun, "h eh 1 l ow");
    show();
    chosen = dir.filePath(QStringLiteral("out.txt"));
    lex->Button2->click();
    EXPECT_EQ(asked, std::vector<bool>{true});
    // One line per row: word, name and pronunciation separated by tabs, with CR LF after the last
    // line as well.
    EXPECT_EQ(readFile(chosen), std::string(" 東京\t名詞\tトー'キョー\r\n何\t未定義\tナニ\r\n"));
    EXPECT_EQ(lex->LexFileName, chosen);
    EXPECT_TRUE(lex->Button2->isEnabled());

    lex->PageControl1->setCurrentWidget(lex->TabSheet2);
    lex->Button2->click();
    // The second export goes to the same path and replaces the whole file; nothing from the
    // Japanese rows remains.
    EXPECT_EQ(readFile(chosen), std::string("hello\tNoun\th eh 1 l ow\r\n"));
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(LexiconTest, ExportOfNothingOrCancelledDoesNothing)
{
    show();
    chosen = dir.filePath(QStringLiteral("out.txt"));
    lex->Button2->click(); // the list is empty: no dialog
    EXPECT_TRUE(asked.empty());
    seed(kJa, "東京", SPSNoun, "トーキョー");
    // The entry was seeded after the window was shown, so the list has to be refreshed before
    // there is a row to export.
    lex->RadioButton2->click();
    lex->RadioButton1->click();
    chosen.clear();
    lex->Button2->click();
    lex->Button3->click();
    // Both the export and the import did ask for a file, so it was the empty answer that stopped
    // them.
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    EXPECT_TRUE(presenter.messages().empty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.txt"))));
    EXPECT_TRUE(lex->Button2->isEnabled());
    EXPECT_TRUE(lex->Button3->isEnabled());
}

// A write that fails part way leaves the previous file as it was.
TEST_F(LexiconTest, AFailedExportKeepsThePreviousFile)
{
    // In UTF-8 each row takes 19 bytes: 3 for the word, 6 for the name, 6 for the pronunciation,
    // two tabs and CR LF. The four rows need 76, so a limit of 20 breaks off just inside the
    // second one.
    for (const char* word : {"一", "二", "三", "四"})
        seed(kJa, word, SPSNoun, "イチ");
    show();
    chosen = dir.filePath(QStringLiteral("old.txt"));
    const std::string old("old\tcontent\r\n");
    writeFile(chosen, old);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 20; // the rows take more: the disk is full after 20 bytes
    // Going over the file size limit raises this signal, which ends the process by default. Once
    // it is ignored, the write returns an error that the export can handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    lex->Button2->click();
    // The limit applies to the whole process, so it is lifted before anything else writes a file.
    // Only the soft limit was lowered, which is why it may be raised again without special rights.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(texts(), std::vector<std::string>{"1:ファイルに書き出せませんでした"});
    EXPECT_EQ(readFile(chosen), old);
    // Lists plain files only, so the data folder that holds the lexicon does not appear.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.txt"}); // no temporary left
    EXPECT_TRUE(lex->Button2->isEnabled());

    // A folder cannot be written as a file.
    presenter.clear();
    chosen = dir.path();
    lex->Button2->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"1:ファイルに書き出せませんでした"});
}

TEST_F(LexiconTest, ExportInAMultibyteCodePageRefusesRowsItCannotHold)
{
    seed(kJa, "東京", SPSNoun, "トーキョー");
    // Chosen before the export, which converts the rows to the code page in force and does not
    // always write UTF-8.
    ASSERT_TRUE(CodePage::set("CP932"));
    show();
    chosen = dir.filePath(QStringLiteral("sjis.txt"));
    lex->Button2->click();
    EXPECT_EQ(readFile(chosen), CodePage::fromUtf8("東京\t名詞\tトーキョー\r\n"));
    // The two characters of 東京 take two bytes each in CP932. This checks the bytes themselves,
    // independently of the conversion used for the line above.
    EXPECT_EQ(readFile(chosen).substr(0, 4), std::string("\x93\x8c\x8b\x9e"));

    // Hangul has no Shift-JIS form: it would be dropped and another word written.
    seed(kJa, "한국", SPSNoun, "ハングク");
    lex->RadioButton2->click();
    lex->RadioButton1->click();
    ASSERT_EQ(rows(lex->ListView1).size(), 2u);
    const std::string before = readFile(chosen);
    lex->Button2->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"1:ファイルに書き出せませんでした"});
    // One row that cannot be converted stops the whole export, including the row that would fit,
    // and the earlier file stays as it was.
    EXPECT_EQ(readFile(chosen), before);
}

TEST_F(LexiconTest, ImportCountsTheLinesItCouldNotEnter)
{
    show();
    chosen = dir.filePath(QStringLiteral("in.txt"));
    // Four lines with mixed endings: the empty one counts towards the total and is the one that
    // fails, while the last needs no line end to be entered.
    writeFile(chosen, "一\t名詞\tイチ\r\n\r\n二\t動詞\tニ\n三\t未定義\tサン");
    lex->Button3->click();
    EXPECT_EQ(asked, std::vector<bool>{false});
    EXPECT_EQ(texts(), std::vector<std::string>{"2:全4件のうち1件処理できない行がありました"});
    EXPECT_EQ(rows(lex->ListView1),
              (std::vector<std::string>{"一|名詞|イチ", "二|動詞|ニ", "三|未定義|サン"}));
    EXPECT_EQ(lex->Label1->text(), QStringLiteral("3件 "));
    EXPECT_TRUE(lex->Button3->isEnabled());
}

struct ImportCase {
    const char* name;
    bool english;
    const char* file;
    const char* message; // nullptr: every line entered
    // What the import adds, in file order. The entry seeded by the test itself is put in front
    // when the expectation is built.
    std::vector<std::string> entries;
};

class ImportLines : public LexiconTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportLines, EnterWhatTheTabsLanguageAccepts)
{
    const ImportCase& c = GetParam();
    // Seeded in Japanese for both tabs. It shows that an import leaves existing entries in place,
    // and it gives the duplicate and the rejected line a word that is already there.
    seed(kJa, "元", SPSNoun, "モト");
    c.english ? showEnglish() : show();
    chosen = dir.filePath(QStringLiteral("in.txt"));
    writeFile(chosen, c.file);
    lex->Button3->click();
    if (c.message)
        EXPECT_EQ(texts(), std::vector<std::string>{std::string("2:") + c.message});
    else
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    std::vector<std::string> expected{"1041|元|4096|モト"};
    expected.insert(expected.end(), c.entries.begin(), c.entries.end());
    EXPECT_EQ(userEntries(), expected);
}

// A name unknown to the tab's language does not fail a line; it is entered with part of speech 0.
// A line fails when it has fewer than two tabs or when its pronunciation is refused: "一\tイチ" and
// "二" give 2 of 3. An entry already present counts as entered and stays single.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportLines,
    ::testing::Values(ImportCase{"UnknownNamesAreUnknown",
                                 false,
                                 "一\tnoun\tイチ\r\n二\tNoun\tニ\r\n",
                                 nullptr,
                                 {"1041|一|0|イチ", "1041|二|0|ニ"}},
                      ImportCase{"ForeignFileOnTheEnglishTab",
                                 true,
                                 "hello\t名詞\th eh 1 l ow\r\n",
                                 nullptr,
                                 {"1033|hello|0|h eh 1 l ow"}},
                      ImportCase{"RejectedPronunciationIsNotAdded",
                                 false,
                                 "元\t名詞\tmoto\r\n二\t名詞\tニ\r\n",
                                 "全2件のうち1件処理できない行がありました",
                                 {"1041|二|4096|ニ"}},
                      ImportCase{"FewerThanTwoTabs",
                                 false,
                                 "一\tイチ\r\n二\r\n三\t名詞\tサン\r\n",
                                 "全3件のうち2件処理できない行がありました",
                                 {"1041|三|4096|サン"}},
                      ImportCase{"BlanksStayAndCrAloneEndsALine",
                                 false,
                                 " 一 \t名詞\tイチ\r二\t動詞\tニ\r",
                                 nullptr,
                                 {"1041| 一 |4096|イチ", "1041|二|8192|ニ"}},
                      ImportCase{"AnEntryAlreadyThereStaysOnce", false, "元\t名詞\tモト\n", nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LexiconTest, ImportingTwiceGivesTheSameRows)
{
    show();
    chosen = dir.filePath(QStringLiteral("in.txt"));
    // The last line has a single tab and fails both times. The other two are already present on
    // the second run and are not counted as failures, so the message again says 1 of 3.
    writeFile(chosen, "一\t名詞\tイチ\r\n二\t動詞\tニ\r\nx\tbad\r\n");
    lex->Button3->click();
    const std::vector<std::string> first = rows(lex->ListView1);
    EXPECT_EQ(first.size(), 2u);
    lex->Button3->click();
    EXPECT_EQ(rows(lex->ListView1), first);
    EXPECT_EQ(texts(), std::vector<std::string>(2, "2:全3件のうち1件処理できない行がありました"));
}

TEST_F(LexiconTest, AnUnreadableFileIsReportedWithoutACount)
{
    seed(kJa, "一", SPSNoun, "イチ");
    show();
    // Entered behind the browser's back: the list is read again all the same.
    seed(kJa, "二", SPSNoun, "ニ");
    // A path that does not exist and a folder both end in the same message, with no count of
    // lines.
    for (const QString& path : {dir.filePath(QStringLiteral("missing.txt")), dir.path()}) {
        presenter.clear();
        chosen = path;
        lex->Button3->click();
        EXPECT_EQ(texts(), std::vector<std::string>{"1:ファイルを読み込めませんでした"});
        EXPECT_TRUE(lex->Button3->isEnabled());
        EXPECT_EQ(rows(lex->ListView1).size(), 2u);
    }
}

TEST_F(LexiconTest, ExportDeleteAllImportGivesTheSameRows)
{
    seed(kJa, " 東京 ", SPSNoun, "トー'キョー");
    seed(kJa, "行く", SPSVerb, "イク");
    seed(kJa, "行く", SPSFunction, "ユク");
    // The exported line then has three tabs. Only the first two separate fields, and everything
    // behind the second belongs to the pronunciation, so the entry comes back whole.
    seed(kJa, "何", SPSUnknown, "ナ\tニ"); // a TAB in the pronunciation survives
    show();
    const std::vector<std::string> listed = rows(lex->ListView1);
    ASSERT_EQ(listed.size(), 4u);
    chosen = dir.filePath(QStringLiteral("lexicon.txt"));
    lex->Button2->click();

    lex->ListView1->selectAll();
    presenter.answerNext(MSG_YES);
    lex->Button6->click();
    EXPECT_TRUE(rows(lex->ListView1).empty());

    lex->Button3->click();
    // Compares order as well as content: the entries return in the order in which the file lists
    // them.
    EXPECT_EQ(rows(lex->ListView1), listed);
    // The deletion prompt is the only message, so neither the export nor the import had a line to
    // complain about.
    EXPECT_EQ(texts(), std::vector<std::string>{"0?選択された語句を削除してよろしいですか？"});
}

// The window tells the browser its voices and hands it the shared lexicon
// file dialogs; its menu item shows the browser.
class LexiconWindowTest : public WindowTest {
protected:
    // Set in the constructor, and so in place before a test body opens its window.
    LexiconWindowTest() { provider = std::make_shared<TestProvider>(); }
};

TEST_F(LexiconWindowTest, TheWindowServesTheBrowser)
{
    // No voice settings dialog: the test says what it reports.
    main = openWindow();
    const DialogContext windowContext = main->dialogContext();
    // As the voice settings dialog reports at start-up: a Japanese voice only.
    windowContext.voiceDialogReady(true, false);
    // These three belong to the window as their Qt parent, which deletes them; no smart pointer
    // may own them as well.
    auto* entry = new TLAddForm(windowContext, main.get());
    auto* entry2 = new TLAdd2Form(windowContext, main.get());
    auto* browser = new TLexForm(windowContext, entry, entry2, main.get());
    EXPECT_TRUE(browser->PageControl1->isTabVisible(0));
    EXPECT_FALSE(browser->PageControl1->isTabVisible(1));

    bool shown = false;
    // Armed before the menu item is triggered, because the browser is modal and that call returns
    // only after the closing button has been pressed.
    const auto answer = onNextDialog<TLexForm>([&](TLexForm* d) {
        // Compares pointers, so the test fails if the window brings up a browser other than the
        // one made above.
        shown = d == browser;
        d->Button1->click();
    });
    main->Lexicon1Click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(browser->result(), QDialog::Accepted);

    QWidget owner;
    for (bool save : {true, false}) {
        const auto answer = onNextFileDialog([&](QFileDialog* dialog) {
            EXPECT_EQ(dialog->parentWidget(), &owner);
            EXPECT_EQ(dialog->nameFilters().first(), QStringLiteral("テキストファイル(*.txt) (*.txt)"));
            EXPECT_EQ(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->defaultSuffix(), save ? QStringLiteral("txt") : QString());
            dialog->reject();
        });
        // A rejected dialog gives an empty path, the same answer the other tests use for a
        // cancelled choice.
        EXPECT_EQ(windowContext.chooseLexiconFile(&owner, save), QString());
        // The expectations above sit inside the callback, so this makes sure it ran at all.
        EXPECT_TRUE(answer.answered());
    }
}

} // namespace
