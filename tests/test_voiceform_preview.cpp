// SPDX-License-Identifier: GPL-3.0-or-later
// The preview of the line-number and EOF announcements, and a reading whose
// four voices were chosen through the dialog.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "reading/Voice.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/SecondSink.h"
#include "tests/support/WavFiles.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Each string serves twice, as the text looked up in the dialog's voice list and as the value
// expected in the VOICE settings, so the two spellings must stay identical.
const char* const kAmerican = "eSpeak NG English (America)";
const char* const kFemale = "eSpeak NG English (America, Female)";
const char* const kSlt = "Flite slt (US English, Female)";
const char* const kKal16 = "Flite kal16 (US English, Male)";

// Everything of a voice object that a preview may change.
struct VoiceState {
    QString voice, output;
    int type = 0, volume = 0, rate = 0;
    // The defaulted comparison covers every member, so a field added here is checked by each test
    // that compares states, provided stateOf fills it.
    bool operator==(const VoiceState&) const = default;
};

// Reads the state from the live voice object rather than from the settings, so a preview that
// restored only the settings would still be noticed.
VoiceState stateOf(SpVoice* voice)
{
    VoiceState s;
    SpTokenPtr token;
    voice->get_Voice(&token);
    s.voice = token->Id();
    voice->get_AudioOutput(&token);
    // A voice without an output token is recorded as an empty string, which keeps "no output
    // chosen" comparable before and after.
    s.output = token ? token->Id() : QString();
    s.type = FormatCatalog::currentType(voice);
    voice->get_Volume(&s.volume);
    voice->get_Rate(&s.rate);
    return s;
}

// The announcement settings only. The voice names are not in here, so a test that cares about
// VOICE4 has to keep it separately.
struct Fields {
    int silence, pitch, eofPitch;
    std::string pre, suf, message;
    bool operator==(const Fields&) const = default;
};

Fields fieldsOf(const CIni* ini)
{
    // Filled by position: the order must follow the declaration in Fields. Two swapped integers or
    // two swapped strings would still compile.
    return {ini->LINENO_SLNCE, ini->LINENO_PITCH, ini->EOF_PITCH,
            ini->LINENO_PRE,   ini->LINENO_SUF,   ini->EOF_MESSAGE};
}

// The audible part: from the first to the last sample above a whisper.
std::vector<std::int16_t> audible(const std::vector<std::int16_t>& s)
{
    // Only the ends are trimmed; quiet samples between loud ones stay. {0, 10, 500, -20, 400, 5}
    // gives from = 2 and to = 5, hence {500, -20, 400}. With nothing loud, from reaches the size
    // and the result is empty.
    size_t from = 0, to = s.size();
    while (from < to && std::abs(s[from]) < 300)
        ++from;
    while (to > from && std::abs(s[to - 1]) < 300)
        --to;
    return {s.begin() + from, s.begin() + to};
}

// The best normalised correlation of part with any stretch of whole. The
// engines do not render twice to the same sample, so parts are matched by
// likeness: near 1 for the same voice and text, far lower for another voice.
double likeness(const std::vector<std::int16_t>& whole, const std::vector<std::int16_t>& part)
{
    // This also protects the loops below: the first window reads part.size() samples of whole, and
    // the subtraction-free loop condition relies on at least one window fitting.
    if (part.empty() || whole.size() < part.size())
        return 0;
    double partEnergy = 0;
    for (std::int16_t v : part)
        partEnergy += double(v) * v;
    double best = 0;
    double windowEnergy = 0;
    for (size_t i = 0; i < part.size(); ++i)
        windowEnergy += double(whole[i]) * whole[i];
    for (size_t at = 0; at + part.size() <= whole.size(); ++at) {
        // The window's energy is carried along instead of summed anew: for a part of 3 samples,
        // moving to at = 1 adds the square of whole[3] and drops that of whole[0]. The squares are
        // whole numbers, which a double adds exactly up to 2^53, so the running sum does not drift
        // at the lengths used here.
        if (at > 0) {
            windowEnergy += double(whole[at + part.size() - 1]) * whole[at + part.size() - 1];
            windowEnergy -= double(whole[at - 1]) * whole[at - 1];
        }
        double dot = 0;
        for (size_t i = 0; i < part.size(); ++i)
            dot += double(whole[at + i]) * part[i];
        // A silent window would divide by zero. Dividing by both energies cancels loudness: the
        // part {300, 600} against {150, 300} has dot 225000 and energies 450000 and 112500, whose
        // product has the root 225000, so the likeness is 1.
        if (windowEnergy > 0)
            best = std::max(best, dot / std::sqrt(partEnergy * windowEnergy));
    }
    return best;
}

// The window shown, with the line-number and EOF categories on.
class PreviewTest : public WindowTest {
protected:
    // The category is set first, so the form already has it when it appears. show() returns at
    // once, which lets the test work the widgets itself.
    void show(int category)
    {
        voiceForm->Category = category;
        voiceForm->show();
    }

    void select(QComboBox* list, const char* text)
    {
        const int i = list->findText(QString::fromUtf8(text));
        // findText gives -1 for an unknown text, and setting that index would clear the selection.
        // The assertion leaves only this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_GE(i, 0) << text;
        list->setCurrentIndex(i);
    }

    // Dialog values that differ from every stored one.
    void changeEverything()
    {
        select(voiceForm->ComboBox1, kFemale);
        select(voiceForm->ComboBox3, "11kHz 8 Bit Stereo");
        voiceForm->TrackBar1->setValue(40);
        voiceForm->TrackBar2->setValue(4);
        // The outer blanks here and in the other texts are deliberate: the tests expect them
        // trimmed, both in the spoken markup and in what OK stores.
        voiceForm->Edit7->setText(" Line ");
        voiceForm->Edit8->setText(" now ");
        // An empty silence field is a valid entry that is spoken as 0 ms, while the stored value
        // is 300.
        voiceForm->Edit9->setText("");
        voiceForm->TrackBar3->setValue(-6);
        voiceForm->TrackBar4->setValue(7);
        voiceForm->Edit11->setText(" That was the last line of the file. ");
    }

    // Categories 3 and 4 both start with the voice of kAmerican, so choosing kFemale in
    // changeEverything is a real change for either.
    static TestSettings announcements()
    {
        return TestSettings()
            .file("LINENO", true)
            .file("EOFMSG", true)
            .file("LINENO_PRE", "No.")
            .file("LINENO_SLNCE", 300)
            .file("EOF_MESSAGE", "End.")
            .voice("VOICE3", "eSpeak NG English (America)")
            .voice("VOICE4", "eSpeak NG English (America)")
            .voice("AUDIO_FORMAT3", "22kHz 16 Bit Mono")
            .voice("AUDIO_FORMAT4", "22kHz 16 Bit Mono")
            .voice("VOLUME3", 80)
            .voice("RATE4", -2);
    }
};

} // namespace

// The parameter is the category number, 3 or 4, so both announcements go through the same steps
// and differ only in button and expected markup.
class PreviewCategory : public PreviewTest, public ::testing::WithParamInterface<int> {};

TEST_P(PreviewCategory, SpeaksTheDialogValuesAndPutsEverythingBack)
{
    startShown(announcements());
    const int n = GetParam();
    const Fields fields = fieldsOf(main->Ini.get());
    // Categories count from 1 and Voice() from 0, so category 3 is Voice(2).
    const VoiceState voice = stateOf(main->Voice(n - 1));
    show(n);
    changeEverything();
    QPushButton* button = n == 3 ? voiceForm->Button3 : voiceForm->Button4;
    // Starts as false, so the check below also fails if the timer does not fire before click()
    // returns, that is, if the preview handles no messages.
    bool disabledWhileSpeaking = false;
    // The preview handles messages while its voice speaks: the first one is during it.
    QTimer::singleShot(0,
                       [&] { disabledWhileSpeaking = !button->isEnabled() && voiceForm->previewRunning(); });
    button->click();
    EXPECT_TRUE(disabledWhileSpeaking);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    if (n == 3) {
        // Traced from changeEverything: pitch -6 wraps everything, " Line " and " now " lose their
        // blanks, 1234 stands in as the sample line number, and the empty silence field becomes 0.
        EXPECT_EQ(main->Engine()->markup(),
                  "<pitch absmiddle=\"-6\">Line<context ID = \"number_cardinal\">1234</context>"
                  "now<silence msec=\"0\"/></pitch>");
    } else {
        EXPECT_EQ(main->Engine()->markup(),
                  "<pitch absmiddle=\"7\">That was the last line of the file.</pitch>");
    }
    EXPECT_EQ(fieldsOf(main->Ini.get()), fields);
    EXPECT_EQ(stateOf(main->Voice(n - 1)), voice);
    EXPECT_TRUE(voiceForm->isVisible());
}

// Any value other than 3 takes the Button4 branch in the test, so a further category would need
// its own button and markup there.
INSTANTIATE_TEST_SUITE_P(LineNumberAndEof, PreviewCategory, ::testing::Values(3, 4));

TEST_F(PreviewTest, LettersInTheSilenceFieldSpeakNothingAndChangeNothing)
{
    startShown(announcements());
    const Fields fields = fieldsOf(main->Ini.get());
    const VoiceState voice = stateOf(main->Voice(2));
    show(3);
    changeEverything();
    // Set after changeEverything, which empties this field. The other changed values stay in
    // place, so a preview that applied some of them before checking the number would show up
    // below.
    voiceForm->Edit9->setText("soon");
    voiceForm->Button3->click();
    // An assertion rather than an expectation, because the next lines index the first message.
    ASSERT_EQ(presenter.messages().size(), 1u);
    EXPECT_EQ(presenter.messages()[0].kind, MSG_INFO);
    EXPECT_EQ(presenter.messages()[0].text, "整数の値を指定してください");
    EXPECT_EQ(main->Engine()->markup(), "") << "nothing spoken";
    EXPECT_EQ(fieldsOf(main->Ini.get()), fields);
    EXPECT_EQ(stateOf(main->Voice(2)), voice);
    EXPECT_TRUE(voiceForm->Button3->isEnabled());
}

TEST_F(PreviewTest, CancelAfterAPreviewLeavesSettingsAndVoiceAsBefore)
{
    startShown(announcements());
    const Fields fields = fieldsOf(main->Ini.get());
    const VoiceState voice = stateOf(main->Voice(3));
    // A copy, needed because Fields does not hold the voice name.
    const std::string voice4 = main->Ini->VOICE4;
    show(4);
    changeEverything();
    voiceForm->Button4->click();
    // The previous click returns only when its preview is over, so this Cancel meets an idle
    // dialog; cancelling in the middle of one has its own test.
    voiceForm->Button2->click();
    EXPECT_FALSE(voiceForm->isVisible());
    EXPECT_EQ(fieldsOf(main->Ini.get()), fields);
    EXPECT_EQ(main->Ini->VOICE4, voice4);
    EXPECT_EQ(stateOf(main->Voice(3)), voice);
}

TEST_F(PreviewTest, OkDuringAPreviewIsCarriedOutAfterTheRestore)
{
    startShown(announcements());
    show(3);
    changeEverything();
    // A number unlike both the stored 300 and the 0 of an empty field, so the value found later
    // can only come from this entry.
    voiceForm->Edit9->setText("120");
    // Has to be queued before Button3 is clicked, since that click does not return until the
    // preview has ended.
    QTimer::singleShot(0, [this] {
        EXPECT_TRUE(voiceForm->previewRunning());
        voiceForm->Button1->click();
        EXPECT_TRUE(voiceForm->isVisible()) << "the dialog waits for the preview";
    });
    voiceForm->Button3->click();
    // The postponed OK has been carried out by the time the click returns. Were it done before the
    // restore, "No." and 300 would be written back over "Line" and 120.
    EXPECT_FALSE(voiceForm->isVisible());
    EXPECT_EQ(voiceForm->result(), QDialog::Accepted);
    // What OK stored is the dialog's, not what the preview put back.
    EXPECT_EQ(main->Ini->LINENO_PRE, "Line");
    EXPECT_EQ(main->Ini->LINENO_SUF, "now");
    EXPECT_EQ(main->Ini->LINENO_SLNCE, 120);
    EXPECT_EQ(main->Ini->LINENO_PITCH, -6);
    EXPECT_EQ(main->Ini->VOICE3, kFemale);
}

TEST_F(PreviewTest, CancelDuringAPreviewClosesOnceEverythingIsBack)
{
    startShown(announcements());
    const Fields fields = fieldsOf(main->Ini.get());
    const VoiceState voice = stateOf(main->Voice(3));
    show(4);
    changeEverything();
    // Queued ahead of the click so that the rejection arrives while the preview runs; the dialog
    // must stay open until the old values are back.
    QTimer::singleShot(0, [this] {
        voiceForm->reject(); // the Escape key or the close button
        EXPECT_TRUE(voiceForm->isVisible());
    });
    voiceForm->Button4->click();
    EXPECT_FALSE(voiceForm->isVisible());
    EXPECT_EQ(voiceForm->result(), QDialog::Rejected);
    EXPECT_EQ(fieldsOf(main->Ini.get()), fields);
    EXPECT_EQ(stateOf(main->Voice(3)), voice);
}

TEST_F(PreviewTest, AFailingStepIsReportedOnceAndEverythingIsStillPutBack)
{
    // Loaded before the window starts, so that the device can be picked from ComboBox2 later.
    SecondSink sink{"orvel_preview", "Orvel_Preview_Output"};
    ASSERT_TRUE(sink.loaded());
    startShown(announcements());
    const Fields fields = fieldsOf(main->Ini.get());
    const VoiceState voice = stateOf(main->Voice(2));
    show(3);
    changeEverything();
    select(voiceForm->ComboBox2, "Orvel_Preview_Output");
    // A failed lookup inside select() would not stop this test, so the selection is confirmed here
    // before the device is removed.
    ASSERT_EQ(voiceForm->ComboBox2->currentIndex(), voiceForm->ComboBox2->count() - 1);
    sink.unload(); // the chosen device is gone before the preview
    voiceForm->Button3->click();
    // Exactly one message: neither the failure nor the restore after it may add a second. It is an
    // error, unlike the plain information shown for a bad number.
    ASSERT_EQ(presenter.messages().size(), 1u) << presenter.dump();
    EXPECT_EQ(presenter.messages()[0].kind, MSG_ERROR);
    EXPECT_EQ(presenter.messages()[0].text, "試聴でエラーが発生しました");
    EXPECT_EQ(main->Engine()->markup(), "") << "nothing spoken";
    EXPECT_EQ(fieldsOf(main->Ini.get()), fields);
    EXPECT_EQ(stateOf(main->Voice(2)), voice);
    EXPECT_TRUE(voiceForm->Button3->isEnabled());
}

// Four voices chosen through the dialog: each category's part of a reading
// is exactly what that category renders alone.
TEST_F(PreviewTest, AReadingSpeaksEachCategoryWithTheVoiceChosenForIt)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the window starts. It holds one body line and one comment line marked by "#".
    std::ofstream(path("in.txt"), std::ios::binary) << "Good morning.\r\n#Note this.\r\n";
    startShown(TestSettings()
                   .file("IN_TEXT", path("in.txt"))
                   .file("OUT_WAV", path("all.wav"))
                   .file("WAV_OUT", true)
                   .file("COMMENT", true)
                   .file("COMMENT_TYPE", 0)
                   .file("LINENO", true)
                   .file("EOFMSG", true));
    struct Choice {
        void (TOrvelMain::*button)();
        const char* voice;
    };
    // In category order, 1 to 4, with no voice used twice, so a part spoken by another category's
    // voice can be told apart.
    const Choice choices[] = {{&TOrvelMain::Button3Click, kAmerican},
                              {&TOrvelMain::Button4Click, kFemale},
                              {&TOrvelMain::Button12Click, kSlt},
                              {&TOrvelMain::Button13Click, kKal16}};
    for (const Choice& c : choices) {
        // The handler must be in place before the button method below opens the dialog, and answer
        // keeps it for the rest of this pass.
        const auto answer = onNextDialog<TVoiceForm>([this, c](TVoiceForm*) {
            select(voiceForm->ComboBox1, c.voice);
            // One format for all four, because likeness compares sample by sample and needs equal
            // sample rates.
            select(voiceForm->ComboBox3, "22kHz 16 Bit Mono");
            voiceForm->Edit2->setText("#");
            voiceForm->Edit9->setText("0");
            voiceForm->Edit11->setText("That is all for today.");
            voiceForm->Button1->click();
        });
        (main.get()->*c.button)();
    }
    ASSERT_EQ(main->Ini->VOICE4, kKal16);

    // Sets all three switches on every call, so no rendering depends on the one before it. The
    // file is read straight after Button7Click, which must therefore have finished writing it.
    const auto render = [this](const char* name, int commentType, bool lineno, bool eof) {
        main->Edit5->setText(dir.filePath(name));
        main->Ini->COMMENT_TYPE = commentType;
        main->Ini->LINENO = lineno;
        main->Ini->EOFMSG = eof;
        main->Button7Click();
        return audible(readWav(dir.filePath(name)).samples);
    };
    const auto all = render("all.wav", 0, true, true);
    ASSERT_FALSE(all.empty());
    // Each category alone: body and comment lines, the number before the
    // body line and the notice after it.
    const auto parts = [&render](const char* tag) {
        // The tag keeps the two sets of files apart, such as chosen-body.wav and other-body.wav.
        const std::string t(tag);
        const auto body = render((t + "-body.wav").c_str(), 1, false, false);
        const auto comment = render((t + "-comment.wav").c_str(), 2, false, false);
        const auto numbered = render((t + "-numbered.wav").c_str(), 1, true, false);
        const auto ended = render((t + "-ended.wav").c_str(), 1, false, true);
        // The announcement's length is the surplus over the body alone: with 30000 samples for the
        // body and 42000 with the number, the first 12000 are the number. The sizes are unsigned,
        // so a shorter rendering is turned into 0 instead of wrapping round; the empty part then
        // fails the length check below.
        const size_t extraNumber = numbered.size() > body.size() ? numbered.size() - body.size() : 0;
        const size_t extraNotice = ended.size() > body.size() ? ended.size() - body.size() : 0;
        return std::vector<std::vector<std::int16_t>>{
            body, comment, audible({numbered.begin(), numbered.begin() + extraNumber}),
            audible({ended.end() - extraNotice, ended.end()})};
    };
    // Must be rendered before the voices are replaced below.
    const auto chosen = parts("chosen");
    // The same parts from one other voice for every category.
    for (int n = 1; n <= 4; ++n)
        main->Ini->voiceOf(n) = "Flite rms (US English, Male)";
    // Writing the names changes only the settings; this step carries them over to the voices that
    // render.
    for (int n = 1; n <= 4; ++n)
        ASSERT_TRUE(main->ApplyVoiceSettings(n));
    const auto other = parts("other");
    ASSERT_TRUE(presenter.messages().empty()) << presenter.dump();
    const char* names[] = {"body", "comment", "line number", "EOF notice"};
    for (int i = 0; i < 4; ++i) {
        // At 22 kHz, 2000 samples are about 0.09 s. Without this floor an empty part from the
        // other voice would score 0 and make the comparison below pass too easily.
        ASSERT_GT(chosen[i].size(), 2000u) << names[i];
        ASSERT_GT(other[i].size(), 2000u) << names[i];
        const double same = likeness(all, chosen[i]), another = likeness(all, other[i]);
        std::printf("%s: likeness %.2f with its own voice, %.2f with another\n", names[i], same, another);
        // Compares the two scores instead of using a fixed limit, as renderings vary: 0.95 against
        // 0.40 passes, 0.50 against 0.35 does not.
        EXPECT_GT(same, another + 0.2) << names[i];
    }
}
