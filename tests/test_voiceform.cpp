// SPDX-License-Identifier: GPL-3.0-or-later
// The voice settings dialog: format catalogue, lists, pages per category,
// OK and Cancel, reset, and the configuration of the category voice objects.
#include "app/Controls.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "base/CodePage.h"
#include "base/Msg.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/FormatCatalog.h"
#include "settings/Ini.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpFileStream.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Events.h"
#include "tests/support/ModalDialogs.h"
#include "tests/support/Recorder.h"
#include "tests/support/SecondSink.h"
#include "tests/support/SpDoubles.h"
#include "tests/support/VoiceTests.h"
#include "tests/support/WindowTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace {

// Nine sample rates with four entries each, in the order 8 bit mono, 8 bit stereo, 16 bit mono, 16
// bit stereo. The position carries meaning: entry k has format type 4 + k, so the table runs from
// type 4 to type 39. "22kHz 16 Bit Mono" is in the fifth row, at 4 * 4 + 2 = 18, and so has type
// 22. The type numbers expected further down follow from this sum, so the order must not change.
const char* const kLabels[36] = {
    "8kHz 8 Bit Mono",  "8kHz 8 Bit Stereo",  "8kHz 16 Bit Mono",  "8kHz 16 Bit Stereo",
    "11kHz 8 Bit Mono", "11kHz 8 Bit Stereo", "11kHz 16 Bit Mono", "11kHz 16 Bit Stereo",
    "12kHz 8 Bit Mono", "12kHz 8 Bit Stereo", "12kHz 16 Bit Mono", "12kHz 16 Bit Stereo",
    "16kHz 8 Bit Mono", "16kHz 8 Bit Stereo", "16kHz 16 Bit Mono", "16kHz 16 Bit Stereo",
    "22kHz 8 Bit Mono", "22kHz 8 Bit Stereo", "22kHz 16 Bit Mono", "22kHz 16 Bit Stereo",
    "24kHz 8 Bit Mono", "24kHz 8 Bit Stereo", "24kHz 16 Bit Mono", "24kHz 16 Bit Stereo",
    "32kHz 8 Bit Mono", "32kHz 8 Bit Stereo", "32kHz 16 Bit Mono", "32kHz 16 Bit Stereo",
    "44kHz 8 Bit Mono", "44kHz 8 Bit Stereo", "44kHz 16 Bit Mono", "44kHz 16 Bit Stereo",
    "48kHz 8 Bit Mono", "48kHz 8 Bit Stereo", "48kHz 16 Bit Mono", "48kHz 16 Bit Stereo"};

// Full descriptions as the engines report them. selectVoice() looks them up by exact text, so a
// test that picks one of these fails where that voice is not installed.
const char* const kJapanese = "eSpeak NG Japanese";
const char* const kAmerican = "eSpeak NG English (America)";
const char* const kFemale = "eSpeak NG English (America, Female)";
const char* const kKal8 = "Flite kal (US English, Male, 8 kHz)";

// The settings file's key=value lines, for comparing what OK wrote.
std::map<std::string, std::string> iniKeys(CIni* ini, const std::string& path)
{
    // Saves the settings held in memory to a file of the test's own and reads that file back, so a
    // comparison sees what would reach the disk, not just the fields of CIni.
    ini->WriteIni(path);
    // Binary mode leaves the line ends as they were written, which is why a trailing carriage
    // return is removed by hand below. Left in place, it would become part of each value.
    std::ifstream in(path, std::ios::binary);
    std::map<std::string, std::string> keys;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Splits at the first equals sign, so a value may contain further ones. Lines without one,
        // such as section headings, are dropped. Sections are not told apart: if a key occurred
        // twice, the later line would win.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
}

// Gives the keys that differ in either direction: changed, added or removed. The result is a set,
// so a test can compare it with the exact list it expects and also notice a key that should have
// stayed untouched.
std::set<std::string> changedKeys(const std::map<std::string, std::string>& a,
                                  const std::map<std::string, std::string>& b)
{
    std::set<std::string> changed;
    // This pass finds keys that are new in b or have another value there. A key that has vanished
    // from b can't show up here and needs the second pass over a.
    for (const auto& [key, value] : b) {
        auto it = a.find(key);
        if (it == a.end() || it->second != value)
            changed.insert(key);
    }
    for (const auto& [key, value] : a)
        if (!b.count(key))
            changed.insert(key);
    return changed;
}

// The voice object settings calls, as orvel.speech logs them while the log lives.
class SettingLog {
public:
    // Starts from zero each time, because the counter is static and would otherwise carry over
    // from an earlier log. Only one SettingLog may live at a time, since they would share that
    // counter and the process-wide handler.
    SettingLog()
    {
        s_count = 0;
        // Debug output of the category has to be switched on, or the messages may be filtered out
        // before they reach the handler and the count stays 0.
        QLoggingCategory::setFilterRules(QStringLiteral("orvel.speech.debug=true"));
        m_previous = qInstallMessageHandler(&SettingLog::handle);
    }
    ~SettingLog()
    {
        // Puts the earlier handler back, then clears the filter rules. The rules are emptied and
        // not restored, so rules set through setFilterRules() before the log was made are gone
        // afterwards.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    int count() const { return s_count; }

private:
    // Static because Qt takes a plain function pointer here, which can't carry an object. While it
    // is installed it swallows every message: nothing is passed on to the previous handler, so
    // other Qt warnings don't appear during that time.
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        if (context.category && qstrcmp(context.category, "orvel.speech") == 0 &&
            text.startsWith(QLatin1String("voice object")))
            ++s_count;
    }
    // Atomic because Qt may call a message handler from whichever thread logs, and a reading voice
    // may log from a thread other than the test's.
    static inline std::atomic<int> s_count{0};
    QtMessageHandler m_previous = nullptr;
};

// The format position a fresh voice object proposes for a voice.
int proposedPosition(const QString& description)
{
    // A voice object of its own keeps the query independent of the window's voices, whose voice
    // and format the tests change. The expected position is asked from the engine and not written
    // down, as it depends on the voice.
    std::unique_ptr<SpVoice> probe;
    SpVoice::create(&probe);
    SpObjectTokens tokens;
    probe->GetVoices(QString(), QString(), &tokens);
    for (int i = 0; i < tokens.Count(); ++i) {
        SpTokenPtr token;
        tokens.Item(i, &token);
        QString text;
        token->GetDescription(0, &text);
        if (text == description) {
            int type = 0;
            probe->GetNativeFormatType(token, &type);
            return FormatCatalog::positionOfType(type);
        }
    }
    // No installed voice has this description. -1 can't be mistaken for an answer, because
    // positionOfType() gives 0 for types it doesn't know.
    return -1;
}

// The window on the real engines through a test provider; the dialog is not shown.
class VoiceFormTest : public WindowTest {
protected:
    // The provider is set in the constructor, so it is in place before SetUp() and before a test
    // calls start().
    VoiceFormTest() { provider = std::make_shared<TestProvider>(); }

    // Shows the dialog for a category without a modal loop.
    void show(int category)
    {
        // The category must be set before showing, because the caption, the page and the values
        // are chosen for it when the dialog appears. To see another category or fresh settings, a
        // test hides the dialog and calls this again.
        voiceForm->Category = category;
        voiceForm->show();
    }

    // Acts like a user picking an entry. setCurrentIndex() alone doesn't emit activated(), which
    // Qt reserves for user choices, so the signal is sent by hand. Choosing a voice also proposes
    // its format, so a test that wants a certain format must set ComboBox3 after this call.
    void selectVoice(const char* description)
    {
        const int i = voiceForm->ComboBox1->findText(QString::fromUtf8(description));
        // A fatal failure in a helper leaves only the helper. The calling test is marked as failed
        // but runs on with the old selection.
        ASSERT_GE(i, 0) << description;
        voiceForm->ComboBox1->setCurrentIndex(i);
        emit voiceForm->ComboBox1->activated(i);
    }
};

} // namespace

// --- Format catalogue ----------------------------------------------------

TEST(FormatCatalogTest, ThirtySixEntriesInOrderWithTheirTypes)
{
    // Checks position, label and type against each other in all directions: position k, label
    // kLabels[k] and type 4 + k must lead to one another.
    const auto& entries = FormatCatalog::entries();
    ASSERT_EQ(entries.size(), 36u);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(entries[k].label, QString(kLabels[k])) << k;
        EXPECT_EQ(entries[k].type, 4 + k) << k;
        EXPECT_EQ(FormatCatalog::positionOfType(4 + k), k);
        EXPECT_EQ(FormatCatalog::typeOfLabel(kLabels[k]), 4 + k);
    }
}

// A type of 0 stands for a label that isn't in the catalogue; it can't clash with a real entry, as
// those start at 4.
struct LookupCase {
    const char* label;
    int type;
};

// One test per label, so that a failing lookup is reported by itself and doesn't hide the others.
class FormatLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(FormatLookup, WholeTextWithoutRegardToCase)
{
    EXPECT_EQ(FormatCatalog::typeOfLabel(GetParam().label), GetParam().type);
}

// Only letter case is forgiven. "22khz 16 bit mono" is position 18 and gives 22, while the same
// label without "Mono" or with a trailing blank gives 0: neither a beginning nor an untrimmed text
// counts as a match.
INSTANTIATE_TEST_SUITE_P(Labels, FormatLookup,
                         ::testing::Values(LookupCase{"22khz 16 bit mono", 22},
                                           LookupCase{"48KHZ 16 BIT STEREO", 39},
                                           LookupCase{"22kHz 16 Bit", 0}, LookupCase{"22kHz 16 Bit Mono ", 0},
                                           LookupCase{"", 0}, LookupCase{"96kHz 24 Bit Mono", 0}));

// The neighbours on both sides of the range 4 to 39 are tried, along with a negative type. They
// give position 0, so the result can be used as a list index without a check, but it can't be told
// from a genuine match of type 4.
TEST(FormatCatalogTest, TypesOutsideThePcmRangeGiveTheFirstEntry)
{
    for (int type : {-1, 0, 1, 3, 40, 41, 65})
        EXPECT_EQ(FormatCatalog::positionOfType(type), 0) << type;
}

// The attribute is a list of hexadecimal language identifiers parted by semicolons, where 411 is
// Japanese and 409 is English (United States).
struct LanguageCase {
    const char* attribute;
    VoiceLanguage kind;
};

class LanguageFlag : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageFlag, TakesTheLanguageUpToItsFirstSemicolon)
{
    EXPECT_EQ(voiceLanguageOf(GetParam().attribute), GetParam().kind);
}

// Just the first identifier decides, and it has to match as a whole. "809;409" is Other although
// 409 follows, "2409" and "4090" merely contain 409, and ";411" has an empty first part.
INSTANTIATE_TEST_SUITE_P(Attributes, LanguageFlag,
                         ::testing::Values(LanguageCase{"411", VoiceLanguage::Japanese},
                                           LanguageCase{"411;409", VoiceLanguage::Japanese},
                                           LanguageCase{"409", VoiceLanguage::English},
                                           LanguageCase{"809;409", VoiceLanguage::Other},
                                           LanguageCase{"2409", VoiceLanguage::Other},
                                           LanguageCase{"4090", VoiceLanguage::Other},
                                           LanguageCase{"", VoiceLanguage::Other},
                                           LanguageCase{";411", VoiceLanguage::Other}));

// --- Creation -------------------------------------------------------------

TEST_F(VoiceFormTest, CreationFillsTheListsSetsTheFlagsAndConfiguresTheVoices)
{
    // The setting keys count categories from 1, but main->Voice() counts from 0: VOLUME1 is
    // checked on Voice(0), RATE2 on Voice(1) and AUDIO_FORMAT3 on Voice(2). Each setting goes to a
    // different category, so a value applied to the wrong voice object is noticed.
    start(TestSettings()
              .voice("VOICE1", "eSpeak NG Japanese")
              .voice("VOLUME1", 30)
              .voice("RATE2", -4)
              .voice("AUDIO_FORMAT3", "8kHz 16 Bit Mono"));
    // The expected lists come from the spare voice and not from constants, because the installed
    // voices and outputs differ between machines. The order is compared as well, since list
    // positions are used as indexes.
    SpObjectTokens voices, outputs;
    main->SpareVoice()->GetVoices(QString(), QString(), &voices);
    main->SpareVoice()->GetAudioOutputs(QString(), QString(), &outputs);
    ASSERT_EQ(voiceForm->ComboBox1->count(), voices.Count());
    ASSERT_EQ(voiceForm->ComboBox2->count(), outputs.Count());
    for (int i = 0; i < voices.Count(); ++i) {
        SpTokenPtr token;
        voices.Item(i, &token);
        QString text;
        token->GetDescription(0, &text);
        EXPECT_EQ(voiceForm->ComboBox1->itemText(i), text);
    }
    ASSERT_EQ(voiceForm->ComboBox3->count(), 36);
    for (int k = 0; k < 36; ++k) {
        EXPECT_EQ(voiceForm->ComboBox3->itemText(k), QString(kLabels[k]));
        EXPECT_EQ(voiceForm->ComboBox3->itemData(k).toInt(), 4 + k);
    }
    // DefaultVoiceIndex has to point at the voice the spare voice object currently has. The reset
    // button relies on this index.
    EXPECT_EQ(voiceForm->ComboBox1->itemText(voiceForm->DefaultVoiceIndex),
              voiceDescription(main->SpareVoice()));
    EXPECT_TRUE(main->HasJapaneseVoice);
    EXPECT_TRUE(main->HasEnglishVoice);
    EXPECT_TRUE(main->LexiconEnabled);
    EXPECT_TRUE(main->Lexicon1->isEnabled());

    EXPECT_EQ(voiceDescription(main->Voice(0)), QString(kJapanese));
    int volume = 0, rate = 0;
    main->Voice(0)->get_Volume(&volume);
    main->Voice(1)->get_Rate(&rate);
    EXPECT_EQ(volume, 30);
    EXPECT_EQ(rate, -4);
    // "8kHz 16 Bit Mono" is position 2 in the table, hence type 4 + 2 = 6.
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(2)), 6);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// --- Showing -------------------------------------------------------------

struct PageCase {
    int category;
    const char* caption;
    const char* page;
};

class VoiceFormPages : public VoiceFormTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(VoiceFormPages, CaptionPageAndSizePerCategory)
{
    start();
    const PageCase& c = GetParam();
    show(c.category);
    EXPECT_EQ(voiceForm->windowTitle(), QString::fromUtf8(c.caption));
    // Adds up the expected height from the top: first the voice panel, then the one page shown, if
    // there is one. The button panel must begin right there, so hidden pages may leave no gap.
    int height = voiceForm->Panel_Voice->height();
    for (QFrame* page : {voiceForm->Panel_Comment, voiceForm->Panel_LineNo, voiceForm->Panel_Eof}) {
        const bool shown = page->objectName() == c.page;
        EXPECT_EQ(page->isVisible(), shown) << page->objectName().toStdString();
        if (shown) {
            EXPECT_EQ(page->y(), voiceForm->Panel_Voice->height());
            height += page->height();
        }
    }
    EXPECT_EQ(voiceForm->Panel_Button->y(), height);
    EXPECT_EQ(voiceForm->height(), height + voiceForm->Panel_Button->height());
    // Equal minimum and maximum sizes mean that the user can't resize the dialog. Both must be
    // renewed for each category, as the pages have different heights.
    EXPECT_EQ(voiceForm->minimumSize(), voiceForm->maximumSize());
    // True for 1, 2 and 7, false for 3 and 4. CheckBox1 is left out of the loop below because, on
    // a page with XML, its state depends on which radio button is chosen.
    const bool xmlPage = c.category <= 2 || c.category > 4;
    for (QWidget* w :
         {static_cast<QWidget*>(voiceForm->RadioButton1), static_cast<QWidget*>(voiceForm->RadioButton2),
          static_cast<QWidget*>(voiceForm->CheckBox2)})
        EXPECT_EQ(w->isEnabled(), xmlPage) << w->objectName().toStdString();
    if (!xmlPage) {
        EXPECT_FALSE(voiceForm->RadioButton1->isChecked());
        EXPECT_FALSE(voiceForm->RadioButton2->isChecked());
        EXPECT_FALSE(voiceForm->CheckBox1->isEnabled());
    }
}

// Category 7 doesn't exist as a page of its own and must look just like category 1, caption
// included: numbers outside 2 to 4 fall back to the body text.
INSTANTIATE_TEST_SUITE_P(Categories, VoiceFormPages,
                         ::testing::Values(PageCase{1, "Orvel- 本文の声の指定", ""},
                                           PageCase{2, "Orvel- コメントの声の指定", "Panel_Comment"},
                                           PageCase{3, "Orvel- 行番号の声の指定", "Panel_LineNo"},
                                           PageCase{4, "Orvel- EOF通知の声の指定", "Panel_Eof"},
                                           PageCase{7, "Orvel- 本文の声の指定", ""}),
                         [](const auto& info) { return "Category" + std::to_string(info.param.category); });

// With no stored format, the list shows the one the first voice proposes, not simply the first
// entry. A stored but unknown format is treated differently, as the next test shows.
TEST_F(VoiceFormTest, NeverConfiguredCategoryShowsFirstVoiceFirstOutputAndItsFormat)
{
    start();
    show(2);
    EXPECT_EQ(voiceForm->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(voiceForm->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(voiceForm->ComboBox3->currentIndex(), proposedPosition(voiceForm->ComboBox1->itemText(0)));
    EXPECT_EQ(voiceForm->TrackBar1->value(), 100);
    EXPECT_EQ(voiceForm->Panel1->text(), QString("100"));
    EXPECT_EQ(voiceForm->Panel2->text(), QString("0"));
}

// Category 1 holds known texts in another letter case, category 2 texts that match nothing. The
// second half then presses OK to show that the fallback isn't just for display: the entries shown
// replace the unknown texts in the settings.
TEST_F(VoiceFormTest, StoredTextsAreFoundWithoutRegardToCaseAndUnknownOnesShowTheFirstEntry)
{
    start(TestSettings()
              .voice("VOICE1", "ESPEAK NG JAPANESE")
              .voice("AUDIO_FORMAT1", "16khz 16 bit mono")
              .voice("VOLUME1", 40)
              .voice("RATE1", 3)
              .voice("VOICE2", "No Such Voice")
              .voice("AUDIO_OUT2", "No Such Device")
              .voice("AUDIO_FORMAT2", "96kHz 24 Bit"));
    show(1);
    EXPECT_EQ(voiceForm->ComboBox1->currentText(), QString(kJapanese));
    EXPECT_EQ(voiceForm->ComboBox3->currentText(), QString("16kHz 16 Bit Mono"));
    EXPECT_EQ(voiceForm->Panel1->text(), QString("40"));
    EXPECT_EQ(voiceForm->Panel2->text(), QString("3"));
    voiceForm->hide();
    show(2);
    EXPECT_EQ(voiceForm->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(voiceForm->ComboBox2->currentIndex(), 0);
    EXPECT_EQ(voiceForm->ComboBox3->currentIndex(), 0);
    // OK on the comment page refuses an empty marker, so one is filled in to let the dialog store
    // its values.
    voiceForm->Edit2->setText("#");
    voiceForm->Button1Click();
    EXPECT_EQ(main->Ini->VOICE2, CodePage::fromQString(voiceForm->ComboBox1->itemText(0)));
    EXPECT_EQ(main->Ini->AUDIO_FORMAT2, "8kHz 8 Bit Mono");
}

TEST_F(VoiceFormTest, ChoosingAVoiceProposesItsFormat)
{
    start();
    // The proposal is a query: no further voice object is made for it.
    provider->failCreation(SpObjectKind::Voice, 0);
    show(1);
    // Two voices are chosen one after the other, so the second proposal has to replace the first
    // and can't pass by leaving the list alone.
    selectVoice(kKal8);
    EXPECT_EQ(voiceForm->ComboBox3->currentText(), QString("8kHz 16 Bit Mono"));
    selectVoice(kAmerican);
    EXPECT_EQ(voiceForm->ComboBox3->currentIndex(), proposedPosition(kAmerican));
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// --- OK and Cancel ------------------------------------------------------------

struct OkCase {
    // keys is the full set of settings that OK may alter for the category. A missing key and a
    // surplus one both fail the test.
    int category;
    std::set<std::string> keys;
};

class VoiceFormOk : public VoiceFormTest, public ::testing::WithParamInterface<OkCase> {};

// Fills in the controls of all pages, including the hidden ones, then presses OK. As the changed
// keys must equal the expected set exactly, a category that also stored the fields of another page
// would be caught.
TEST_P(VoiceFormOk, StoresExactlyTheCategoryFields)
{
    // XML is stored as off for both categories that have it, so that choosing RadioButton2 below
    // is certain to be a change.
    start(TestSettings().file("IN_CMNT", "//").voice("XML1", false).voice("XML2", false));
    const OkCase& c = GetParam();
    const auto before = iniKeys(main->Ini.get(), path("before.ini"));
    show(c.category);
    // Every control gets a value that differs from what is stored.
    selectVoice(kFemale);
    // Set after the voice, because choosing a voice puts that voice's own format into this list.
    voiceForm->ComboBox3->setCurrentText("44kHz 16 Bit Stereo");
    voiceForm->TrackBar1->setValue(33);
    voiceForm->TrackBar2->setValue(-7);
    // Enabled for categories 1 and 2 only. On the pages for line numbers and the end of the file
    // there is no XML choice to make.
    if (voiceForm->RadioButton2->isEnabled()) {
        voiceForm->RadioButton2->click();
        voiceForm->CheckBox1->setChecked(true);
        voiceForm->CheckBox2->setChecked(true);
    }
    voiceForm->Edit2->setText("##");
    voiceForm->Edit7->setText(" No. ");
    voiceForm->Edit8->setText("ban");
    voiceForm->Edit9->setText("250");
    voiceForm->TrackBar3->setValue(4);
    voiceForm->TrackBar4->setValue(-3);
    voiceForm->Edit11->setText("  The end.  ");
    voiceForm->Button1Click();
    EXPECT_FALSE(voiceForm->isVisible());
    EXPECT_EQ(voiceForm->result(), QDialog::Accepted);
    const auto after = iniKeys(main->Ini.get(), path("after.ini"));
    EXPECT_EQ(changedKeys(before, after), c.keys);
    const int n = c.category;
    EXPECT_EQ(main->Ini->voiceOf(n), kFemale);
    // The output list wasn't touched, yet AUDIO_OUT is among the expected keys: no device had been
    // stored, the dialog showed the first one, and OK writes what is shown.
    EXPECT_EQ(main->Ini->audioOutOf(n), CodePage::fromQString(voiceForm->ComboBox2->itemText(0)));
    EXPECT_EQ(main->Ini->audioFormatOf(n), "44kHz 16 Bit Stereo");
    EXPECT_EQ(main->Ini->volumeOf(n), 33);
    EXPECT_EQ(main->Ini->rateOf(n), -7);
    if (n == 2) {
        EXPECT_EQ(main->Ini->commentMarker(), "##");
    }
    if (n == 3) {
        // The field held " No. ", so the blanks around the text are trimmed before it is stored.
        // The end message of category 4 is treated alike, with its inner blank kept.
        EXPECT_EQ(main->Ini->LINENO_PRE, "No.");
        EXPECT_EQ(main->Ini->LINENO_SLNCE, 250);
    }
    if (n == 4) {
        EXPECT_EQ(main->Ini->EOF_MESSAGE, "The end.");
    }
}

INSTANTIATE_TEST_SUITE_P(Categories, VoiceFormOk,
                         ::testing::Values(OkCase{1,
                                                  {"VOICE1", "AUDIO_OUT1", "AUDIO_FORMAT1", "VOLUME1",
                                                   "RATE1", "XML1", "PRESIST_XML1", "PUNC_CHAR1"}},
                                           OkCase{2,
                                                  {"VOICE2", "AUDIO_OUT2", "AUDIO_FORMAT2", "VOLUME2",
                                                   "RATE2", "XML2", "PRESIST_XML2", "PUNC_CHAR2", "IN_CMNT"}},
                                           OkCase{3,
                                                  {"VOICE3", "AUDIO_OUT3", "AUDIO_FORMAT3", "VOLUME3",
                                                   "RATE3", "LINENO_PRE", "LINENO_SUF", "LINENO_PITCH",
                                                   "LINENO_SLNCE"}},
                                           OkCase{4,
                                                  {"VOICE4", "AUDIO_OUT4", "AUDIO_FORMAT4", "VOLUME4",
                                                   "RATE4", "EOF_MESSAGE", "EOF_PITCH"}}),
                         [](const auto& info) { return "Category" + std::to_string(info.param.category); });

// Cancel must not check the fields either. "x" in Edit9 would be refused by OK on the line number
// page, but here the dialog closes without a message and the settings file stays the same for each
// of the four categories.
TEST_F(VoiceFormTest, CancelStoresNothing)
{
    start();
    for (int category = 1; category <= 4; ++category) {
        const auto before = iniKeys(main->Ini.get(), path("before.ini"));
        show(category);
        selectVoice(kFemale);
        voiceForm->TrackBar1->setValue(12);
        voiceForm->Edit2->setText("%%");
        voiceForm->Edit9->setText("x");
        voiceForm->Button2->click();
        EXPECT_FALSE(voiceForm->isVisible());
        EXPECT_EQ(voiceForm->result(), QDialog::Rejected);
        EXPECT_EQ(iniKeys(main->Ini.get(), path("after.ini")), before) << category;
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

// The first three fields are what the user sets, the last three what OK has to store for them.
struct XmlCase {
    bool xml;
    bool persistBox;
    bool punct;
    int XML, PRESIST, PUNC;
};

class VoiceFormXml : public VoiceFormTest, public ::testing::WithParamInterface<XmlCase> {};

// setChecked() works on a disabled box too, so a case can have CheckBox1 checked while XML is off.
// For {false, true, true} the box is checked but disabled, and OK stores 0 for XML1, 0 for
// PRESIST_XML1 and 1 for PUNC_CHAR1: the box counts only with XML, the punctuation setting by
// itself.
TEST_P(VoiceFormXml, PersistCountsOnlyWithXml)
{
    start();
    const XmlCase& c = GetParam();
    show(1);
    (c.xml ? voiceForm->RadioButton2 : voiceForm->RadioButton1)->click();
    EXPECT_EQ(voiceForm->CheckBox1->isEnabled(), c.xml);
    voiceForm->CheckBox1->setChecked(c.persistBox);
    voiceForm->CheckBox2->setChecked(c.punct);
    voiceForm->Button1Click();
    EXPECT_EQ(main->Ini->XML1, c.XML);
    EXPECT_EQ(main->Ini->PRESIST_XML1, c.PRESIST);
    EXPECT_EQ(main->Ini->PUNC_CHAR1, c.PUNC);
}

INSTANTIATE_TEST_SUITE_P(Choices, VoiceFormXml,
                         ::testing::Values(XmlCase{true, true, false, 1, 1, 0},
                                           XmlCase{true, false, true, 1, 0, 1},
                                           XmlCase{false, true, true, 0, 0, 1},
                                           XmlCase{false, false, false, 0, 0, 0}));

// Switching XML off disables the persist box and also clears it. Switching XML on again only
// enables it: the earlier check mark isn't brought back, and the user has to set it anew.
TEST_F(VoiceFormTest, XmlRadiosSwitchPersistAndKeepItsState)
{
    start(TestSettings().voice("XML2", true).voice("PRESIST_XML2", true).voice("PUNC_CHAR2", true));
    show(2);
    EXPECT_TRUE(voiceForm->RadioButton2->isChecked());
    EXPECT_TRUE(voiceForm->CheckBox1->isChecked());
    EXPECT_TRUE(voiceForm->CheckBox2->isChecked());
    voiceForm->RadioButton1->click();
    EXPECT_FALSE(voiceForm->CheckBox1->isEnabled());
    EXPECT_FALSE(voiceForm->CheckBox1->isChecked());
    voiceForm->RadioButton2->click();
    EXPECT_TRUE(voiceForm->CheckBox1->isEnabled());
    EXPECT_FALSE(voiceForm->CheckBox1->isChecked()) << "its check state stays as it was";
    voiceForm->hide();
    // Hiding stored nothing, so PRESIST_XML2 is still set from the start of the test. Clearing
    // XML2 directly makes a pair of settings that OK would not write, and the next showing has to
    // cope with it.
    main->Ini->XML2 = 0; // persist without XML shows unchecked
    show(2);
    EXPECT_TRUE(voiceForm->RadioButton1->isChecked());
    EXPECT_FALSE(voiceForm->CheckBox1->isChecked());
}

// stored is looked at only when the marker is accepted. A refused one has to leave the old "//" in
// place.
struct MarkerCase {
    const char* field;
    bool accepted;
    std::string stored;
};

class CommentMarker : public VoiceFormTest, public ::testing::WithParamInterface<MarkerCase> {};

// A voice is chosen as well, because a refusal has to come before anything is written: VOICE2 must
// still be empty afterwards, not just the marker unchanged. The dialog stays open with the
// cursor's field being the one to correct.
TEST_P(CommentMarker, TrimmedAndCutToThreeBytes)
{
    start(TestSettings().file("IN_CMNT", "//"));
    const MarkerCase& c = GetParam();
    show(2);
    selectVoice(kFemale);
    voiceForm->Edit2->setText(QString::fromUtf8(c.field));
    voiceForm->Button1Click();
    EXPECT_EQ(voiceForm->isVisible(), !c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
        EXPECT_EQ(main->Ini->commentMarker(), c.stored);
        EXPECT_EQ(main->Ini->VOICE2, kFemale);
    } else {
        ASSERT_EQ(presenter.messages().size(), 1u);
        EXPECT_EQ(presenter.messages()[0].kind, MSG_INFO);
        EXPECT_EQ(presenter.messages()[0].text, "コメント行の条件を指定してください");
        // focusWidget() asks the dialog which of its children would have the focus, so the check
        // holds even when the window isn't the active one.
        EXPECT_EQ(voiceForm->focusWidget(), voiceForm->Edit2);
        EXPECT_EQ(main->Ini->commentMarker(), "//");
        EXPECT_EQ(main->Ini->VOICE2, "") << "nothing is stored";
    }
}

// A field of blanks counts as empty after trimming and is refused. "REM" has exactly three bytes
// and is kept whole.
INSTANTIATE_TEST_SUITE_P(Markers, CommentMarker,
                         ::testing::Values(MarkerCase{"", false, ""}, MarkerCase{"   ", false, ""},
                                           MarkerCase{" # ", true, "#"}, MarkerCase{"REM", true, "REM"},
                                           // two characters of three bytes each: the first three bytes
                                           MarkerCase{"＃＃", true, "＃"}));

// value has a meaning only for accepted fields; the refused ones carry 0 as a filler.
struct SilenceCase {
    const char* field;
    bool accepted;
    int value;
};

class SilenceField : public VoiceFormTest, public ::testing::WithParamInterface<SilenceCase> {};

// Starts with 120 stored. A refused text must leave that number and must not store the voice
// either, so the field is checked before the first setting is written.
TEST_P(SilenceField, WholeNumbersWithLeadingBlanksOnly)
{
    start(TestSettings().file("LINENO_SLNCE", 120));
    const SilenceCase& c = GetParam();
    show(3);
    voiceForm->Edit9->setText(c.field);
    voiceForm->Button1Click();
    EXPECT_EQ(voiceForm->isVisible(), !c.accepted);
    if (c.accepted) {
        EXPECT_EQ(main->Ini->LINENO_SLNCE, c.value);
        EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
    } else {
        EXPECT_EQ(main->Ini->LINENO_SLNCE, 120);
        EXPECT_EQ(main->Ini->VOICE3, "");
        ASSERT_EQ(presenter.messages().size(), 1u);
        EXPECT_EQ(presenter.messages()[0].kind, MSG_INFO);
        EXPECT_EQ(presenter.messages()[0].text, "整数の値を指定してください");
    }
}

// An empty or blank field means 0 and isn't an error. Leading blanks and one sign are allowed, but
// a trailing blank is refused, as is "99999999999", which doesn't fit into a 32-bit integer.
// Full-width digits, signs and blanks follow the same rules as their plain forms, so a full-width
// blank is allowed in front and refused at the end.
INSTANTIATE_TEST_SUITE_P(Fields, SilenceField,
                         ::testing::Values(SilenceCase{"", true, 0}, SilenceCase{"  ", true, 0},
                                           SilenceCase{"80 ", false, 0}, SilenceCase{" 80", true, 80},
                                           SilenceCase{"-5", true, -5}, SilenceCase{"+7", true, 7},
                                           SilenceCase{"abc", false, 0}, SilenceCase{"8o", false, 0},
                                           SilenceCase{"99999999999", false, 0},
                                           // typed with the input method on: full-width forms
                                           SilenceCase{"１２０", true, 120}, SilenceCase{"－５", true, -5},
                                           SilenceCase{"　８０", true, 80}, SilenceCase{"８０　", false, 0},
                                           SilenceCase{"８ｏ", false, 0}));

// --- Run state and reset -------------------------------------------------------

struct RunStateCase {
    bool reading;
    bool wav;
    bool outputs, formats;
};

class VoiceFormRunState : public VoiceFormTest, public ::testing::WithParamInterface<RunStateCase> {};

// A paused reading stands in for a reading in progress. The output list is locked during each
// reading, the format list only when the reading goes to a WAV file. Voice and volume stay open to
// change in all four cases.
TEST_P(VoiceFormRunState, DisablesWhatAReadingUses)
{
    const RunStateCase& c = GetParam();
    start(TestSettings().file("WAV_OUT", c.wav).voice("AUDIO_FORMAT3", "24kHz 8 Bit Mono"));
    main->setRunState(c.reading ? RunState::Paused : RunState::Idle);
    show(3);
    EXPECT_EQ(voiceForm->ComboBox2->isEnabled(), c.outputs);
    // The reset button also sets the output device, so it is locked along with the output list.
    EXPECT_EQ(voiceForm->Button5->isEnabled(), c.outputs);
    EXPECT_EQ(voiceForm->ComboBox3->isEnabled(), c.formats);
    EXPECT_EQ(voiceForm->Button3->isEnabled(), c.formats);
    EXPECT_EQ(voiceForm->Button4->isEnabled(), c.formats);
    EXPECT_TRUE(voiceForm->ComboBox1->isEnabled());
    EXPECT_TRUE(voiceForm->TrackBar1->isEnabled());
    // A locked format list must not follow the voice either. With reading and WAV both on, it
    // keeps the stored "24kHz 8 Bit Mono"; in the other cases it takes the 8 kHz format the voice
    // proposes.
    selectVoice(kKal8);
    EXPECT_EQ(voiceForm->ComboBox3->currentText(),
              QString(c.formats ? "8kHz 16 Bit Mono" : "24kHz 8 Bit Mono"));
    main->setRunState(RunState::Idle);
}

INSTANTIATE_TEST_SUITE_P(States, VoiceFormRunState,
                         ::testing::Values(RunStateCase{false, false, true, true},
                                           RunStateCase{false, true, true, true},
                                           RunStateCase{true, false, false, true},
                                           RunStateCase{true, true, false, false}));

// Reset takes voice, output, format, volume and rate from the spare voice object. That object gets
// 77 and -2 here, which differ from the stored 10 and 9 and from the usual 100 and 0, so the
// values shown can only have come from it.
TEST_F(VoiceFormTest, ResetChangesOnlyTheFiveControls)
{
    start(TestSettings()
              .voice("VOICE1", "Flite kal (US English, Male, 8 kHz)")
              .voice("AUDIO_FORMAT1", "48kHz 8 Bit Mono")
              .voice("VOLUME1", 10)
              .voice("RATE1", 9)
              .voice("XML1", true)
              .voice("PRESIST_XML1", true)
              .voice("PUNC_CHAR1", true));
    main->SpareVoice()->put_Volume(77);
    main->SpareVoice()->put_Rate(-2);
    show(1);
    voiceForm->Button5Click();
    EXPECT_EQ(voiceForm->ComboBox1->currentIndex(), voiceForm->DefaultVoiceIndex);
    EXPECT_EQ(voiceForm->ComboBox3->currentIndex(), proposedPosition(voiceForm->ComboBox1->currentText()));
    EXPECT_EQ(voiceForm->ComboBox2->currentText(),
              voiceForm->ComboBox2->itemText(voiceForm->ComboBox2->currentIndex()));
    SpTokenPtr output;
    main->SpareVoice()->get_AudioOutput(&output);
    QString description;
    output->GetDescription(0, &description);
    EXPECT_EQ(voiceForm->ComboBox2->currentText(), description);
    EXPECT_EQ(voiceForm->TrackBar1->value(), 77);
    EXPECT_EQ(voiceForm->Panel1->text(), QString("77"));
    EXPECT_EQ(voiceForm->TrackBar2->value(), -2);
    EXPECT_EQ(voiceForm->Panel2->text(), QString("-2"));
    // The XML choice, persist and punctuation were stored as on and stay so: reset doesn't reach
    // them.
    EXPECT_TRUE(voiceForm->RadioButton2->isChecked());
    EXPECT_TRUE(voiceForm->CheckBox1->isChecked());
    EXPECT_TRUE(voiceForm->CheckBox2->isChecked());
    EXPECT_EQ(main->Ini->VOICE1, kKal8) << "nothing is stored before OK";
    EXPECT_EQ(main->Ini->VOLUME1, 10);
}

// "42" has been typed but not stored, so the test also shows that reset doesn't load the page
// again from the settings.
TEST_F(VoiceFormTest, ResetKeepsThePageFields)
{
    start(TestSettings().file("LINENO_PRE", "No.").file("LINENO_PITCH", 5));
    show(3);
    voiceForm->Edit9->setText("42");
    voiceForm->Button5Click();
    EXPECT_EQ(voiceForm->Edit7->text(), QString("No."));
    EXPECT_EQ(voiceForm->TrackBar3->value(), 5);
    EXPECT_EQ(voiceForm->Panel6->text(), QString("5"));
    EXPECT_EQ(voiceForm->Edit9->text(), QString("42"));
}

// --- Voice object configuration ----------------------------------------------------

TEST_F(VoiceFormTest, ApplyingTheSameSettingsTwiceMakesNoSecondSettingCall)
{
    // Voice and format are altered in the settings after start(), so the first application has
    // real work to do. Without that difference the count could be 0 both times and would prove
    // nothing.
    start(TestSettings()
              .voice("VOICE2", "eSpeak NG Japanese")
              .voice("AUDIO_FORMAT2", "11kHz 16 Bit Stereo")
              .voice("VOLUME2", 20)
              .voice("RATE2", 5));
    main->Ini->AUDIO_OUT2 = CodePage::fromQString(voiceForm->ComboBox2->itemText(0));
    main->Ini->VOICE2 = kFemale;
    main->Ini->AUDIO_FORMAT2 = "32kHz 16 Bit Mono";
    // Made only now, so that the calls made while the window was created aren't counted.
    SettingLog log;
    EXPECT_TRUE(main->ApplyVoiceSettings(2));
    const int first = log.count();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(main->ApplyVoiceSettings(2));
    // The second application finds voice, device, format, volume and rate already as wanted and
    // leaves the object alone.
    EXPECT_EQ(log.count(), first);
    EXPECT_EQ(voiceDescription(main->Voice(1)), QString(kFemale));
    // "32kHz 16 Bit Mono" is position 6 * 4 + 2 = 26, so its type is 30.
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(1)), 30);
}

// An unknown name and an empty one are treated the same: the object keeps the voice it has, the
// call still succeeds, and no message appears. The other settings must not be skipped because the
// voice wasn't found.
TEST_F(VoiceFormTest, AVoiceNotInstalledLeavesTheVoiceButVolumeAndRateApply)
{
    start(TestSettings().voice("VOICE1", "eSpeak NG Japanese"));
    for (const char* missing : {"Retired Voice", ""}) {
        main->Ini->VOICE1 = missing;
        main->Ini->VOLUME1 = 45;
        main->Ini->RATE1 = -6;
        EXPECT_TRUE(main->ApplyVoiceSettings(1));
        EXPECT_EQ(voiceDescription(main->Voice(0)), QString(kJapanese)) << missing;
        int volume = 0, rate = 0;
        main->Voice(0)->get_Volume(&volume);
        main->Voice(0)->get_Rate(&rate);
        EXPECT_EQ(volume, 45);
        EXPECT_EQ(rate, -6);
        // Sets volume and rate back to other values, so the second round has to apply 45 and -6
        // again and can't pass on what the first one left behind.
        main->Ini->VOLUME1 = 100;
        main->Ini->RATE1 = 0;
        main->ApplyVoiceSettings(1);
    }
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(VoiceFormTest, CategoryButtonOpensTheDialogAndAppliesItsResult)
{
    start(TestSettings().file("COMMENT", true).file("IN_CMNT", "//"));
    // The answer has to be registered before the button is clicked, because Button4Click() doesn't
    // return until the dialog is closed.
    const auto ok = onNextDialog<TVoiceForm>([this](TVoiceForm*) {
        selectVoice(kJapanese);
        // Comes after selectVoice(), which would otherwise overwrite it with the format the voice
        // proposes.
        voiceForm->ComboBox3->setCurrentText("16kHz 16 Bit Mono");
        voiceForm->TrackBar1->setValue(60);
        voiceForm->TrackBar2->setValue(2);
        voiceForm->Button1->click();
    });
    main->Button4Click();
    EXPECT_EQ(main->Edit4->text(), QString(kJapanese));
    EXPECT_FALSE(main->Shape4->filled());
    // The summary reads format/volume/rate. The format is position 14 in the table, which is type
    // 18 on the voice object below.
    EXPECT_EQ(main->Label4->text(), QString("16kHz 16 Bit Mono/60/2"));
    EXPECT_EQ(voiceDescription(main->Voice(1)), QString(kJapanese));
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(1)), 18);
    EXPECT_FALSE(QApplication::overrideCursor()) << "the hourglass is gone";

    // The second showing picks another voice and cancels. Both the window's field and the voice
    // object must keep what the first showing gave them.
    const auto cancel = onNextDialog<TVoiceForm>([this](TVoiceForm*) {
        selectVoice(kFemale);
        voiceForm->Button2->click();
    });
    main->Button4Click();
    EXPECT_EQ(main->Edit4->text(), QString(kJapanese));
    EXPECT_EQ(voiceDescription(main->Voice(1)), QString(kJapanese));
}

// The window's voice fields are narrower than many voice names: a name shows
// whole or cut short with "…", never cut off unmarked, and the tooltip and
// the field's text keep it whole.
TEST_F(VoiceFormTest, VoiceFieldsShowLongNamesCutShortWithTheirTooltip)
{
    const char* const names[] = {"eSpeak NG Japanese", "eSpeak NG English (America)",
                                 "eSpeak NG English (America, New York City)",
                                 "Flite slt (US English, Female)"};
    start(TestSettings()
              .voice("VOICE1", names[0])
              .voice("VOICE2", names[1])
              .voice("VOICE3", names[2])
              .voice("VOICE4", names[3]));
    // The window must be shown, so that the fields have their final widths when the text is
    // measured against them.
    main->show();
    QLineEdit* const fields[] = {main->Edit3, main->Edit4, main->Edit6, main->Edit10};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        auto* field = qobject_cast<TSummaryField*>(fields[i]);
        ASSERT_NE(field, nullptr);
        const QString name = QString::fromUtf8(names[i]);
        EXPECT_EQ(field->text(), name);
        EXPECT_EQ(field->toolTip(), name);
        const QString shown = field->shownText();
        EXPECT_LE(field->fontMetrics().horizontalAdvance(shown), field->contentsRect().width());
        // A name that is clearly narrower than the field must be shown whole. Otherwise the shown
        // text has to end in the ellipsis character, and what stands before it must be the
        // beginning of the name; chopped(1) takes the mark off for that comparison.
        if (field->fontMetrics().horizontalAdvance(name) < field->width() - 8)
            EXPECT_EQ(shown, name);
        else
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)))
                << shown.toStdString();
    }
    // Makes sure that at least one name really is too long here. If all of them fitted, the branch
    // for shortened names would never be tried.
    EXPECT_NE(qobject_cast<TSummaryField*>(main->Edit4)->shownText(), main->Edit4->text())
        << "a common name needs the mark";
}

// A second device, so that changing or keeping the device shows.
class VoiceFormDevices : public VoiceFormTest {
protected:
    // A fatal failure here keeps the test body from running, so the device tests don't go on
    // without their second device.
    void SetUp() override
    {
        VoiceFormTest::SetUp();
        ASSERT_TRUE(sink.loaded());
    }
    // As a member it is created before SetUp() and thus before start(), which lets the window find
    // the device when it fills its output list. It lives until the fixture is destroyed.
    SecondSink sink{"orvel_second", "Orvel_Second_Output"};
};

TEST_F(VoiceFormDevices, PausedReadingOkChangesVoiceVolumeRateButNotTheDevice)
{
    start(TestSettings().file("COMMENT", true).file("IN_CMNT", "//").voice("VOICE2", "eSpeak NG Japanese"));
    const int second = voiceForm->ComboBox2->findText("Orvel_Second_Output");
    // Must not be the first entry, as that is the one shown when no device is stored.
    ASSERT_GT(second, 0);
    const QString deviceBefore = outputId(main->Voice(1));
    main->setRunState(RunState::Paused);
    const auto answer = onNextDialog<TVoiceForm>([this, second](TVoiceForm*) {
        EXPECT_FALSE(voiceForm->ComboBox2->isEnabled());
        selectVoice(kFemale);
        // A disabled list can still be changed from code, and OK stores the device it shows. The
        // test thus separates storing from applying: the setting changes now, the voice object's
        // device doesn't.
        voiceForm->ComboBox2->setCurrentIndex(second); // as stored by an earlier showing
        voiceForm->TrackBar1->setValue(25);
        voiceForm->TrackBar2->setValue(-3);
        voiceForm->Button1->click();
    });
    main->Button4Click();
    EXPECT_EQ(voiceDescription(main->Voice(1)), QString(kFemale));
    int volume = 0, rate = 0;
    main->Voice(1)->get_Volume(&volume);
    main->Voice(1)->get_Rate(&rate);
    EXPECT_EQ(volume, 25);
    EXPECT_EQ(rate, -3);
    EXPECT_EQ(outputId(main->Voice(1)), deviceBefore);
    EXPECT_TRUE(main->CheckBox3->isEnabled());
    main->setRunState(RunState::Idle);
    // Once the reading has ended, the stored device comes with the next application.
    EXPECT_TRUE(main->ApplyVoiceSettings(2));
    EXPECT_NE(outputId(main->Voice(1)), deviceBefore);
}

TEST_F(VoiceFormDevices, SwitchingBackFromAWavReadingGivesTheDefaultDeviceAndKeepsTheFormat)
{
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before the window reads it.
    std::ofstream(path("in.txt"), std::ios::binary) << "one\r\n";
    start(TestSettings()
              .file("IN_TEXT", path("in.txt"))
              .file("OUT_WAV", path("out.wav"))
              .file("WAV_OUT", true)
              .file("LINENO", true)
              .voice("VOICE1", "eSpeak NG English (America)")
              .voice("VOICE3", "eSpeak NG English (America)")
              .voice("AUDIO_OUT1", "Orvel_Second_Output")
              .voice("AUDIO_FORMAT1", "22kHz 16 Bit Mono")
              .voice("AUDIO_FORMAT2", "16kHz 8 Bit Stereo")
              .voice("AUDIO_FORMAT3", "11kHz 16 Bit Mono")
              .voice("AUDIO_FORMAT4", "48kHz 16 Bit Stereo"));
    SpTokenPtr defaultOutput;
    main->SpareVoice()->get_AudioOutput(&defaultOutput);
    // The body voice has to begin on the second device. Otherwise finding it on the default device
    // later would say nothing about the switch.
    ASSERT_NE(outputId(main->Voice(0)), defaultOutput->Id());
    main->Button7Click();
    ASSERT_TRUE(presenter.messages().empty()) << presenter.dump();
    // Leaves WAV output. From here on no voice object may still be writing to the file's stream.
    main->RadioButton4->click();
    // Each keeps the type of the stream it wrote into: the file's, the body voice's format.
    for (int i = 0; i < 4; ++i) {
        SpStreamPtr stream;
        main->Voice(i)->get_AudioOutputStream(&stream);
        EXPECT_FALSE(std::dynamic_pointer_cast<SpFileStream>(stream)) << i;
        EXPECT_EQ(outputId(main->Voice(i)), defaultOutput->Id()) << i;
        // All four have type 22, the "22kHz 16 Bit Mono" of category 1, though categories 2 to 4
        // are set to types 17, 10 and 39.
        EXPECT_EQ(FormatCatalog::currentType(main->Voice(i)), 22) << i;
    }
    // The configured device and format come back with the next application.
    EXPECT_TRUE(main->ApplyVoiceSettings(2));
    // "16kHz 8 Bit Stereo" is position 3 * 4 + 1 = 13, so its type is 17: category 2 has its own
    // format again.
    EXPECT_EQ(FormatCatalog::currentType(main->Voice(1)), 17);
    EXPECT_TRUE(main->ApplyVoiceSettings(1));
    EXPECT_NE(outputId(main->Voice(0)), defaultOutput->Id());
}
