// SPDX-License-Identifier: GPL-3.0-or-later
// The windows a voice object shows through DisplayUI, without a sound server:
// which are offered for which voice, the engine settings window and the word
// window over a user lexicon of the test's own.
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/platform/AudioVolumeDialog.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "dialogs/platform/WordWindow.h"
#include "speech/engines/EngineSettings.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/PlatformWindows.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/VoiceTests.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The SPDUI constants are plain character strings, while IsUISupported and DisplayUI are called
// with a QString, so they are converted once for all the tests here.
const QString kEngineProperties = QString::fromLatin1(SPDUI_EngineProperties);
const QString kAddRemoveWord = QString::fromLatin1(SPDUI_AddRemoveWord);
const QString kAudioVolume = QString::fromLatin1(SPDUI_AudioVolume);

// Each test gets a fresh fixture with folders of its own and a presenter that records messages.
// The window registry is static and outlives the fixture, so what SetUp registers has to be taken
// back in TearDown.
class PlatformDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // User words and engine settings written by a test land below the temporary folder instead
        // of in the user's own files, and each test starts with neither.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        // Without a sound server, whatever the shell offers.
        m_server = qgetenv("PULSE_SERVER");
        // No socket exists at this path, so connecting fails. The variable holds for the whole
        // process, which is why its old value is kept first.
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        // The message object has to be in the context before registration, so that the questions
        // of the windows reach the recording presenter.
        context.msg = &msg;
        registerPlatformDialogs(context);
        parent.resize(200, 100);
        parent.show();
    }
    void TearDown() override
    {
        // The registered windows work with a context that points at this fixture's msg. Left
        // registered, they could be used by the next test after msg is gone.
        SpPlatformWindows::unregisterAll();
        // qgetenv gives an empty array both for an unset variable and for an empty one, so either
        // case ends with the variable unset.
        if (m_server.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_server);
    }

    // Asks for the current lexicon on each call and returns the words by value, so a list kept by
    // a test does not change with later edits.
    std::vector<LexiconEntry> userWords() const { return Lexicon::current()->user(); }

    // Declared first and so destroyed last: the folder is removed only after the widgets and
    // message objects are gone.
    QTemporaryDir dir;
    RecordingPresenter presenter;
    // Holds a pointer to presenter, which therefore has to be declared before it.
    CMsg msg{&presenter};
    DialogContext context;
    QWidget parent;

private:
    QByteArray m_server;
};

// One voice object goes through all the rows, so the answers must follow the voice set at the
// moment. Engine settings go with eSpeak NG, the word window with Japanese or US English:
// espeak-ng/de has only the first, flite/slt only the second.
TEST_F(PlatformDialogsTest, WindowsOfferedFollowTheVoiceAndNoServerMeansNoVolume)
{
    struct Row {
        const char* voice;
        bool engineProperties, addRemoveWord;
    };
    const Row rows[] = {
        {"espeak-ng/en-us", true, true}, {"espeak-ng/ja", true, true},  {"espeak-ng/ja+f3", true, true},
        {"espeak-ng/de", true, false},   {"espeak-ng/en", true, false}, // British English
        {"flite/slt", false, true},      {"flite/awb", false, true},    // Scottish, US English lexicon
    };
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.voice);
        ASSERT_EQ(voice->putref_Voice(voiceById(voice.get(), QString::fromLatin1(row.voice))), S_OK);
        // The volume window is expected to be missing for each voice because SetUp leaves no sound
        // server to reach.
        const std::pair<QString, bool> expected[] = {{kEngineProperties, row.engineProperties},
                                                     {kAddRemoveWord, row.addRemoveWord},
                                                     {kAudioVolume, false},
                                                     {QStringLiteral("MicTraining"), false}};
        for (const auto& [type, supported] : expected) {
            // Starts as the opposite of the expected answer, so a call that returns S_OK without
            // writing the result fails the next check.
            bool answer = !supported;
            EXPECT_EQ(voice->IsUISupported(type, &answer), S_OK);
            EXPECT_EQ(answer, supported) << type.toStdString();
            // A window that is not offered fails at once and shows nothing.
            if (!supported) {
                // Only windows that are not offered are opened here. One that is offered would run
                // modally and wait for an answer nobody gives.
                EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("t"), type), E_NOTIMPL)
                    << type.toStdString();
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            }
        }
    }
    // Nothing registered: nothing offered.
    SpPlatformWindows::unregisterAll();
    bool answer = true;
    EXPECT_EQ(voice->IsUISupported(kEngineProperties, &answer), S_OK);
    EXPECT_FALSE(answer);
    EXPECT_EQ(voice->DisplayUI(&parent, QString(), kEngineProperties), E_NOTIMPL);
    // A null result pointer is reported as E_POINTER, even with no window registered.
    EXPECT_EQ(voice->IsUISupported(kEngineProperties, nullptr), E_POINTER);
}

// A window that notes what it is shown with.
class RecordingWindow : public SpPlatformWindow {
public:
    // Refusing Flite gives the test a voice for which DisplayUI must not get as far as show.
    bool supports(const SpUiContext& context) const override { return context.engine != SpEngineKind::Flite; }
    // S_FALSE differs from both S_OK and E_NOTIMPL, so a caller that gets it back knows that
    // DisplayUI passed on the window's own result.
    HRESULT show(void* parentWindow, const QString& title, const SpUiContext& context) override
    {
        parents.push_back(parentWindow);
        titles.push_back(title);
        // Stored as a copy, so the context can be examined after DisplayUI has returned.
        contexts.push_back(context);
        return S_FALSE;
    }
    std::vector<void*> parents;
    std::vector<QString> titles;
    std::vector<SpUiContext> contexts;
};

// Three calls lead to two shows: the Japanese and the US English eSpeak NG voices reach the
// window, and the Flite voice between them is refused.
TEST_F(PlatformDialogsTest, DisplayUIHandsTheWindowTheCurrentVoiceParentAndTitle)
{
    // The test keeps its own shared pointer next to the registered one, to read afterwards what
    // was recorded.
    auto window = std::make_shared<RecordingWindow>();
    SpPlatformWindows::registerWindow(QStringLiteral("Probe"), window);
    auto voice = makeVoice(QStringLiteral("espeak-ng/ja"));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("eSpeak NG Probe"), QStringLiteral("Probe")), S_FALSE);
    voice->putref_Voice(voiceById(voice.get(), QStringLiteral("flite/slt")));
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("Flite Probe"), QStringLiteral("Probe")), E_NOTIMPL);
    voice->putref_Voice(voiceById(voice.get(), QStringLiteral("espeak-ng/en-us")));
    EXPECT_EQ(voice->DisplayUI(nullptr, QString(), QStringLiteral("Probe")), S_FALSE);

    // Fatal on purpose, since the checks below index both entries. A count of two also shows that
    // the refused Flite call left no record.
    ASSERT_EQ(window->contexts.size(), 2u);
    EXPECT_EQ(window->parents, (std::vector<void*>{&parent, nullptr}));
    EXPECT_EQ(window->titles, (std::vector<QString>{QStringLiteral("eSpeak NG Probe"), QString()}));
    EXPECT_EQ(window->contexts[0].voiceId, QStringLiteral("espeak-ng/ja"));
    EXPECT_EQ(window->contexts[0].engine, SpEngineKind::Espeak);
    // Language ids are Windows locale ids: 0x411 is Japanese and 0x409 US English. Only the first
    // language of the voice is compared.
    EXPECT_EQ(window->contexts[0].languages.front(), 0x411);
    EXPECT_EQ(window->contexts[1].voiceId, QStringLiteral("espeak-ng/en-us"));
    EXPECT_EQ(window->contexts[1].languages.front(), 0x409);
    // No server: no output and no sink.
    EXPECT_EQ(window->contexts[1].audioOutput, nullptr);
    EXPECT_TRUE(window->contexts[1].sinkName.empty());
}

TEST_F(PlatformDialogsTest, EnginePropertiesStoreOnOkAndNothingOnCancel)
{
    auto voice = makeVoice();
    ASSERT_TRUE(voice);
    QString title;
    // The answer is set up before DisplayUI, which returns only when the window is closed. The
    // lambda therefore runs inside that call and has to close the window itself, here with accept.
    const auto answer = onNextDialog<EnginePropertiesDialog>([&](EnginePropertiesDialog* d) {
        title = d->windowTitle();
        EXPECT_EQ(d->settings(), EspeakSettings()); // no file yet
        d->wordGapSlider()->setValue(12);
        d->pitchRangeSlider()->setValue(30);
        // Index 3 of the box has to come out as CapitalsPitch in the stored settings below.
        d->capitalsBox()->setCurrentIndex(3);
        d->accept();
    });
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("eSpeak NG Engine Properties"), kEngineProperties),
              S_OK);
    EXPECT_EQ(title, QStringLiteral("eSpeak NG Engine Properties"));
    // Starts from the defaults with three fields changed, so the comparison also fails if the
    // window alters a setting that was not touched.
    EspeakSettings stored;
    stored.wordGap = 12;
    stored.pitchRange = 30;
    stored.capitals = EspeakSettings::CapitalsPitch;
    EXPECT_EQ(EngineSettings::current()->espeak, stored);

    // Shown again with what is stored; the defaults button and Cancel change nothing stored.
    EspeakSettings shown;
    const auto again = onNextDialog<EnginePropertiesDialog>([&](EnginePropertiesDialog* d) {
        shown = d->settings();
        // The button resets only what the window shows: settings() gives the defaults at once,
        // while the stored values 12 and 30 must survive the reject that follows.
        d->findChild<QPushButton*>(QStringLiteral("DefaultsButton"))->click();
        EXPECT_EQ(d->settings(), EspeakSettings());
        d->reject();
    });
    // A cancelled window also gives S_OK, so the result says that the window was shown and not
    // that anything was stored.
    EXPECT_EQ(voice->DisplayUI(&parent, QString(), kEngineProperties), S_OK);
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(EngineSettings::current()->espeak, stored);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// Each row makes a full round, adding a word in one window and removing it in a second, so the
// next row starts with an empty user lexicon again.
TEST_F(PlatformDialogsTest, TheWordWindowOfTheVoicesLanguageAddsAndRemovesUserWords)
{
    // partIndex is the position in the form's combo box and partOfSpeech the value that must be
    // stored for it: index 0 becomes SPSNoun and index 1 SPSVerb.
    struct Row {
        const char* voice;
        bool japanese;
        const char* word;
        int partIndex, partOfSpeech;
        const char* pronunciation;
        int langId;
    };
    const Row rows[] = {
        {"espeak-ng/ja", true, "オルベル", 0, SPSNoun, "オ'ルベル", 0x411},
        {"flite/slt", false, "orvel", 1, SPSVerb, "ao 1 r v ax l", 0x409},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.voice);
        auto voice = makeVoice(QString::fromLatin1(row.voice));
        ASSERT_TRUE(voice);
        const QString word = QString::fromUtf8(row.word);

        // Added on OK, under the title asked for.
        QString title;
        // removable starts as true and ofLanguage as false, so both checks fail if the lambda
        // never runs.
        bool ofLanguage = false, removable = true;
        // Waits for the common base class, so a form of the wrong language is still caught and
        // closed, and the casts below report it.
        const auto answer = onNextDialog<WordEntryForm>([&](WordEntryForm* form) {
            title = form->windowTitle();
            ofLanguage = row.japanese ? qobject_cast<TLAddForm*>(form) != nullptr
                                      : qobject_cast<TLAdd2Form*>(form) != nullptr;
            auto* remove = form->findChild<QPushButton*>(QStringLiteral("RemoveButton"));
            form->Edit1->setText(word);
            removable = remove && remove->isEnabled(); // not in the lexicon yet
            form->ComboBox1->setCurrentIndex(row.partIndex);
            form->Edit2->setText(QString::fromUtf8(row.pronunciation));
            form->Button14->click();
        });
        EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("Add Remove Word"), kAddRemoveWord), S_OK);
        EXPECT_EQ(title, QStringLiteral("Add Remove Word"));
        EXPECT_TRUE(ofLanguage);
        EXPECT_FALSE(removable);
        // The whole list is compared with this one entry, which also shows that nothing else was
        // added.
        const LexiconEntry added{row.langId, word, row.partOfSpeech, QString::fromUtf8(row.pronunciation)};
        EXPECT_EQ(userWords(), std::vector<LexiconEntry>{added});

        // Typed again (other blanks around it), the word can be removed.
        const auto again = onNextDialog<WordEntryForm>([&](WordEntryForm* form) {
            auto* remove = form->findChild<QPushButton*>(QStringLiteral("RemoveButton"));
            // Without the button the window still has to be closed, or the modal DisplayUI call
            // below would not return.
            if (!remove) {
                ADD_FAILURE() << "no remove button";
                form->reject();
                return;
            }
            // The window opens with no word to remove. The button follows the text of Edit1 and
            // comes alive as soon as the typed word, without its blanks, is found in the lexicon.
            EXPECT_FALSE(remove->isEnabled());
            form->Edit1->setText(QStringLiteral(" ") + word + QStringLiteral(" "));
            EXPECT_TRUE(remove->isEnabled());
            // Removing also ends the window: nothing after this click closes it, yet DisplayUI
            // returns.
            remove->click();
        });
        EXPECT_EQ(voice->DisplayUI(&parent, QString(), kAddRemoveWord), S_OK);
        EXPECT_TRUE(userWords().empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// A word with two pronunciations is entered with a third. The question is answered with No and
// then with Yes in the same window, and the lexicon is examined after each answer.
TEST_F(PlatformDialogsTest, TheWordWindowReplacesAWordsPronunciationsOnceTheUserAgrees)
{
    struct Row {
        const char* voice;
        int langId;
        const char* word;  // as the lexicon holds it
        const char* typed; // as the user types it again
        const char* pronunciations[2];
        const char* newPronunciation;
        // The full text of the message. It names the word as typed but trimmed, so " Orvel "
        // appears as "Orvel" and not as the stored "orvel".
        const char* question;
    };
    const Row rows[] = {
        {"espeak-ng/ja",
         0x411,
         "オルベル",
         "オルベル",
         {"オ'ルベル", "オルベ'ル"},
         "オ'ルヴェル",
         "語句「オルベル」はすでにユーザー辞書にあります。\n新しい発音に置き換えてよろしいですか？"},
        // Spelt otherwise, the same word for the reading; blanks around it are not part of it.
        {"flite/slt",
         0x409,
         "orvel",
         " Orvel ",
         {"ao 1 r v ax l", "ao 1 r v eh l"},
         "ow 1 r v eh l",
         "word \"Orvel\"はすでにユーザー辞書にあります。\n新しい発音に置き換えてよろしいですか？"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.voice);
        // The presenter serves both rows, and the count of two messages below holds only if each
        // row starts from none.
        presenter.clear();
        std::unique_ptr<SpLexicon> lexicon;
        ASSERT_EQ(SpLexicon::create(&lexicon), S_OK);
        // Both are stored as nouns while the form enters a verb, so the replacement has to reach
        // across parts of speech.
        for (const char* p : row.pronunciations)
            ASSERT_EQ(lexicon->AddPronunciation(QString::fromUtf8(row.word), row.langId, SPSNoun,
                                                QString::fromUtf8(p)),
                      S_OK);
        auto voice = makeVoice(QString::fromLatin1(row.voice));
        ASSERT_TRUE(voice);

        // No: the window stays with what was typed and the lexicon keeps its words.
        // Yes: the new pronunciation is the word's only one.
        bool stayed = false;
        std::vector<LexiconEntry> afterNo;
        const auto answer = onNextDialog<WordEntryForm>([&](WordEntryForm* form) {
            form->Edit1->setText(QString::fromUtf8(row.typed));
            form->ComboBox1->setCurrentIndex(1);
            form->Edit2->setText(QString::fromUtf8(row.newPronunciation));
            // The answer is queued before the click because the question is asked and answered
            // while click is still running.
            presenter.answerNext(MSG_NO);
            form->Button14->click();
            stayed = form->isVisible() && form->Edit2->text() == QString::fromUtf8(row.newPronunciation);
            afterNo = userWords();
            presenter.answerNext(MSG_YES);
            // With Yes the same button stores the entry and closes the window, which lets
            // DisplayUI return.
            form->Button14->click();
        });
        EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("Add Remove Word"), kAddRemoveWord), S_OK);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(afterNo.size(), 2u);
        ASSERT_EQ(presenter.messages().size(), 2u) << presenter.dump();
        for (const RecordingPresenter::Message& m : presenter.messages()) {
            EXPECT_EQ(m.kind, MSG_WARNING);
            EXPECT_TRUE(m.question);
            EXPECT_EQ(m.text, row.question);
        }
        // The new entry takes the typed spelling without its blanks and the part of speech chosen
        // in the form, so "orvel" as a noun becomes "Orvel" as a verb.
        const LexiconEntry replaced{row.langId, QString::fromUtf8(row.typed).trimmed(), SPSVerb,
                                    QString::fromUtf8(row.newPronunciation)};
        EXPECT_EQ(userWords(), std::vector<LexiconEntry>{replaced});
        // What a voice reads the word with.
        const LexiconEntry* read = Lexicon::current()->find(row.langId, QString::fromUtf8(row.word), SPSNoun);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->pronunciation, replaced.pronunciation);

        // The same entry again: nothing to ask, nothing added.
        presenter.clear();
        const auto again = onNextDialog<WordEntryForm>([&](WordEntryForm* form) {
            form->Edit1->setText(replaced.word);
            form->ComboBox1->setCurrentIndex(1);
            form->Edit2->setText(replaced.pronunciation);
            form->Button14->click();
        });
        EXPECT_EQ(voice->DisplayUI(&parent, QString(), kAddRemoveWord), S_OK);
        EXPECT_EQ(userWords(), std::vector<LexiconEntry>{replaced});
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
        // Leaves the user lexicon empty for the next row, whose checks count and compare the
        // complete list.
        ASSERT_EQ(lexicon->RemovePronunciation(replaced.word, replaced.langId, replaced.partOfSpeech,
                                               replaced.pronunciation),
                  S_OK);
    }
}

// The windows of the platform, not the program's dialogs: in the program's
// font, their buttons speak Japanese as the message boxes do ("OK" is theirs
// too) and fit their texts; without a title of the caller's they are
// "Orvel - " and their name.
TEST_F(PlatformDialogsTest, OurWindowsSpeakJapaneseAndAreTitledAlike)
{
    // The program's font, which they take from the window that opens them.
    QFont programFont(QStringLiteral("IPAPGothic"));
    // Set in pixels because pixelSize() gives -1 for a font sized in points, and the check below
    // compares it with 12.
    programFont.setPixelSize(12);
    parent.setFont(programFont);
    // QFontInfo tells which font is really used after matching, so a system without this font
    // fails here instead of passing on the requested name.
    const auto inProgramFont = [](const QWidget* w) {
        return QFontInfo(w->font()).family() == QStringLiteral("IPAPGothic") && w->font().pixelSize() == 12;
    };
    // Besides collecting the texts, this checks that each button is at least 8 pixels wider than
    // its text.
    const auto barTexts = [](const QList<QPushButton*>& buttons) {
        QStringList texts;
        for (const QPushButton* b : buttons) {
            texts << b->text();
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8)
                << b->text().toStdString();
        }
        // A button box orders its buttons by the platform's style. Sorting by character code makes
        // the result the same everywhere, with "OK" first, then kana, then kanji.
        texts.sort();
        return texts.join(u'|');
    };
    const auto barOf = [](QDialog* d) {
        auto* box = d->findChild<QDialogButtonBox*>();
        // A window without a button box gives an empty list, so the comparison of texts fails
        // instead of a null pointer being used.
        return box ? box->buttons() : QList<QAbstractButton*>();
    };
    const auto pushButtons = [](const QList<QAbstractButton*>& buttons) {
        QList<QPushButton*> out;
        for (QAbstractButton* b : buttons)
            out << qobject_cast<QPushButton*>(b);
        return out;
    };

    EnginePropertiesDialog engine(QString(), &msg, &parent);
    // show() returns at once, unlike a modal call, and lays the window out, so the button widths
    // checked next are real.
    engine.show();
    EXPECT_EQ(barTexts(pushButtons(barOf(&engine))), QStringLiteral("OK|キャンセル|デフォルトに戻す"));
    EXPECT_EQ(engine.windowTitle(), QStringLiteral("Orvel - 音声エンジンの設定"));
    EXPECT_TRUE(inProgramFont(&engine));

    // The window can be built for a sink that does not exist. A title of blanks only counts as
    // none, so the default title is expected.
    AudioVolumeDialog volume("no-such-sink", QStringLiteral("  "), &parent);
    volume.show();
    EXPECT_EQ(barTexts(pushButtons(barOf(&volume))), QStringLiteral("閉じる"));
    EXPECT_EQ(volume.windowTitle(), QStringLiteral("Orvel - 音量"));
    EXPECT_TRUE(inProgramFont(&volume));

    const std::pair<int, const char*> words[] = {{0x411, "Orvel - 語句の追加と削除 （日本語）"},
                                                 {0x409, "Orvel - 語句の追加と削除 （英語 US）"}};
    for (const auto& [langId, title] : words) {
        // WordWindow is not the dialog itself but hands out the form for the language, which the
        // test shows and hides on its own.
        WordWindow window(context, langId, QString(), &parent);
        WordEntryForm* form = window.form();
        form->show();
        EXPECT_EQ(barTexts({form->Button14, form->Button13, window.removeButton()}),
                  QStringLiteral("OK|キャンセル|削除"));
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8(title));
        EXPECT_TRUE(inProgramFont(form));
        form->hide();
    }
    // A title asked for stays as it is.
    EXPECT_EQ(EnginePropertiesDialog(QStringLiteral(" Engine Properties"), &msg).windowTitle(),
              QStringLiteral(" Engine Properties"));
}

} // namespace
