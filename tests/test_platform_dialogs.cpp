// The windows a voice object shows through DisplayUI, without a sound server:
// which are offered for which voice, the engine settings window and the word
// window over a user lexicon of the test's own.
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/platform/EnginePropertiesDialog.h"
#include "dialogs/platform/PlatformDialogs.h"
#include "speech/engines/EngineSettings.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/PlatformWindows.h"
#include "tests/support/Recorder.h"
#include "tests/support/VoiceTests.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kEngineProperties = QString::fromLatin1(SPDUI_EngineProperties);
const QString kAddRemoveWord = QString::fromLatin1(SPDUI_AddRemoveWord);
const QString kAudioVolume = QString::fromLatin1(SPDUI_AudioVolume);

// Runs f on the next modal window of type W once it is shown; a modal window
// of another kind is closed after a while, so a test fails instead of hanging.
template <class W> void onNextModal(std::function<void(W*)> f, int triesLeft = 400)
{
    QTimer::singleShot(5, [f = std::move(f), triesLeft] {
        auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
        if (window && window->isVisible())
            f(window);
        else if (triesLeft > 0)
            onNextModal<W>(f, triesLeft - 1);
        else if (QWidget* other = QApplication::activeModalWidget())
            other->close(); // a window of another kind: fail, never hang
    });
}

class PlatformDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        // Without a sound server, whatever the shell offers.
        m_server = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:/nonexistent");
        context.msg = &msg;
        registerPlatformDialogs(context);
        parent.resize(200, 100);
        parent.show();
    }
    void TearDown() override
    {
        SpPlatformWindows::unregisterAll();
        if (m_server.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_server);
    }

    std::vector<LexiconEntry> userWords() const { return Lexicon::current()->user(); }

    QTemporaryDir dir;
    RecordingPresenter presenter;
    CMsg msg{&presenter};
    DialogContext context;
    QWidget parent;

private:
    QByteArray m_server;
};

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
        const std::pair<QString, bool> expected[] = {{kEngineProperties, row.engineProperties},
                                                     {kAddRemoveWord, row.addRemoveWord},
                                                     {kAudioVolume, false},
                                                     {QStringLiteral("MicTraining"), false}};
        for (const auto& [type, supported] : expected) {
            bool answer = !supported;
            EXPECT_EQ(voice->IsUISupported(type, &answer), S_OK);
            EXPECT_EQ(answer, supported) << type.toStdString();
            // A window that is not offered fails at once and shows nothing.
            if (!supported) {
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
    EXPECT_EQ(voice->IsUISupported(kEngineProperties, nullptr), E_POINTER);
}

// A window that notes what it is shown with.
class RecordingWindow : public SpPlatformWindow {
public:
    bool supports(const SpUiContext& context) const override { return context.engine != SpEngineKind::Flite; }
    HRESULT show(void* parentWindow, const QString& title, const SpUiContext& context) override
    {
        parents.push_back(parentWindow);
        titles.push_back(title);
        contexts.push_back(context);
        return S_FALSE;
    }
    std::vector<void*> parents;
    std::vector<QString> titles;
    std::vector<SpUiContext> contexts;
};

TEST_F(PlatformDialogsTest, DisplayUIHandsTheWindowTheCurrentVoiceParentAndTitle)
{
    auto window = std::make_shared<RecordingWindow>();
    SpPlatformWindows::registerWindow(QStringLiteral("Probe"), window);
    auto voice = makeVoice(QStringLiteral("espeak-ng/ja"));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("eSpeak NG Probe"), QStringLiteral("Probe")), S_FALSE);
    voice->putref_Voice(voiceById(voice.get(), QStringLiteral("flite/slt")));
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("Flite Probe"), QStringLiteral("Probe")), E_NOTIMPL);
    voice->putref_Voice(voiceById(voice.get(), QStringLiteral("espeak-ng/en-us")));
    EXPECT_EQ(voice->DisplayUI(nullptr, QString(), QStringLiteral("Probe")), S_FALSE);

    ASSERT_EQ(window->contexts.size(), 2u);
    EXPECT_EQ(window->parents, (std::vector<void*>{&parent, nullptr}));
    EXPECT_EQ(window->titles, (std::vector<QString>{QStringLiteral("eSpeak NG Probe"), QString()}));
    EXPECT_EQ(window->contexts[0].voiceId, QStringLiteral("espeak-ng/ja"));
    EXPECT_EQ(window->contexts[0].engine, SpEngineKind::Espeak);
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
    onNextModal<EnginePropertiesDialog>([&](EnginePropertiesDialog* d) {
        title = d->windowTitle();
        EXPECT_EQ(d->settings(), EspeakSettings()); // no file yet
        d->wordGapSlider()->setValue(12);
        d->pitchRangeSlider()->setValue(30);
        d->capitalsBox()->setCurrentIndex(3);
        d->accept();
    });
    EXPECT_EQ(voice->DisplayUI(&parent, QStringLiteral("eSpeak NG Engine Properties"), kEngineProperties),
              S_OK);
    EXPECT_EQ(title, QStringLiteral("eSpeak NG Engine Properties"));
    EspeakSettings stored;
    stored.wordGap = 12;
    stored.pitchRange = 30;
    stored.capitals = EspeakSettings::CapitalsPitch;
    EXPECT_EQ(EngineSettings::current()->espeak, stored);

    // Shown again with what is stored; the defaults button and Cancel change nothing stored.
    EspeakSettings shown;
    onNextModal<EnginePropertiesDialog>([&](EnginePropertiesDialog* d) {
        shown = d->settings();
        d->findChild<QPushButton*>(QStringLiteral("DefaultsButton"))->click();
        EXPECT_EQ(d->settings(), EspeakSettings());
        d->reject();
    });
    EXPECT_EQ(voice->DisplayUI(&parent, QString(), kEngineProperties), S_OK);
    EXPECT_EQ(shown, stored);
    EXPECT_EQ(EngineSettings::current()->espeak, stored);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(PlatformDialogsTest, TheWordWindowOfTheVoicesLanguageAddsAndRemovesUserWords)
{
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
        bool ofLanguage = false, removable = true;
        onNextModal<WordEntryForm>([&](WordEntryForm* form) {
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
        const LexiconEntry added{row.langId, word, row.partOfSpeech, QString::fromUtf8(row.pronunciation)};
        EXPECT_EQ(userWords(), std::vector<LexiconEntry>{added});

        // Typed again (other blanks around it), the word can be removed.
        onNextModal<WordEntryForm>([&](WordEntryForm* form) {
            auto* remove = form->findChild<QPushButton*>(QStringLiteral("RemoveButton"));
            if (!remove) {
                ADD_FAILURE() << "no remove button";
                form->reject();
                return;
            }
            EXPECT_FALSE(remove->isEnabled());
            form->Edit1->setText(QStringLiteral(" ") + word + QStringLiteral(" "));
            EXPECT_TRUE(remove->isEnabled());
            remove->click();
        });
        EXPECT_EQ(voice->DisplayUI(&parent, QString(), kAddRemoveWord), S_OK);
        EXPECT_TRUE(userWords().empty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

} // namespace
