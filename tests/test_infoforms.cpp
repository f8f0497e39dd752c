// SPDX-License-Identifier: GPL-3.0-or-later
// The voice and audio output information dialogs: count labels, language
// names, attributes read one by one, the spare voice object they leave
// behind, and the voice settings dialog's reset button after them.
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "dialogs/info/Info2Frm.h"
#include "dialogs/info/InfoFields.h"
#include "dialogs/info/InfoFrm.h"
#include "dialogs/voice/VoiceFrm.h"
#include "reading/ReadingSession.h"
#include "speech/core/LanguageIds.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"
#include "tests/support/Recorder.h"
#include "tests/support/SecondSink.h"
#include "tests/support/WindowTest.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <ostream>

namespace {

// --- Texts ------------------------------------------------------------------

struct CountCase {
    int count;
    const char* noun;
    const char* label;
};

class CountLabel : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountLabel, TheNounTakesAnSFromTwoOn)
{
    EXPECT_EQ(InfoFields::countLabel(GetParam().count, QString::fromLatin1(GetParam().noun)),
              QString::fromLatin1(GetParam().label));
}

// Zero keeps the bare noun: the label is "0 Voice", so a rule that adds the s to anything but one
// would fail here. With the two-word noun the s goes at the very end, as in "2 Audio Outputs".
INSTANTIATE_TEST_SUITE_P(Labels, CountLabel,
                         ::testing::Values(CountCase{0, "Voice", "0 Voice"}, CountCase{1, "Voice", "1 Voice"},
                                           CountCase{2, "Voice", "2 Voices"},
                                           CountCase{10, "Voice", "10 Voices"},
                                           CountCase{0, "Audio Output", "0 Audio Output"},
                                           CountCase{1, "Audio Output", "1 Audio Output"},
                                           CountCase{2, "Audio Output", "2 Audio Outputs"}));

struct LanguageCase {
    const char* attribute;
    int number; // 0: "<unknown>"
};

class LanguageName : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageName, FirstNumberAsFourHexDigitsNamedInJapanese)
{
    const LanguageCase& c = GetParam();
    EXPECT_EQ(InfoFields::languageNumber(QString::fromLatin1(c.attribute)), c.number);
    // The name is asked of LanguageIds rather than written out, so these cases check which number
    // is picked and not how the system words it. Zero is not looked up here: without a usable
    // number the fixed unknown text is expected.
    const QString expected =
        c.number ? LanguageIds::displayName(c.number, QStringLiteral("ja")) : QStringLiteral("<unknown>");
    EXPECT_EQ(InfoFields::languageText(QString::fromLatin1(c.attribute)), expected);
}

// In "411;409" the first entry wins and the rest is dropped, while ";409" has an empty first entry
// and gives 0 instead of moving on to 409. "-1" and "0x1" are refused, although common number
// parsers take a sign or a prefix. Five characters go the decimal way, so "01041" is 1041, and
// "4111x" fails on its last character.
INSTANTIATE_TEST_SUITE_P(
    Attributes, LanguageName,
    ::testing::Values(LanguageCase{"409", 0x409}, LanguageCase{"0411", 0x411}, LanguageCase{"411;409", 0x411},
                      LanguageCase{"809;409", 0x809}, LanguageCase{"c", 0xc},
                      // Five characters are read as they stand, as a decimal number: 1041 is 0x411.
                      LanguageCase{"01041", 0x411}, LanguageCase{"", 0}, LanguageCase{";409", 0},
                      LanguageCase{"zz", 0}, LanguageCase{"-1", 0}, LanguageCase{"0x1", 0},
                      LanguageCase{"ffff", 0xffff}, LanguageCase{"4111x", 0}));

TEST(LanguageNameTest, KnownNumbersHaveTheSystemsNameAndOthersAreUnknown)
{
    EXPECT_TRUE(InfoFields::languageText(QStringLiteral("411")).startsWith(QStringLiteral("日本語")));
    EXPECT_TRUE(InfoFields::languageText(QStringLiteral("409")).startsWith(QStringLiteral("英語")));
    // A well-formed number without a name: languageNumber gives 0xffff for it in the cases above,
    // so the unknown text comes from the name lookup here and not from a failed read of the
    // number.
    EXPECT_EQ(InfoFields::languageText(QStringLiteral("ffff")), QStringLiteral("<unknown>"));
}

// A token whose reads of one attribute fail.
class FailingToken : public SpAttributeToken {
public:
    FailingToken(QString failing)
        : SpAttributeToken("test/voice", "Test Voice"), m_failing(std::move(failing))
    {
    }
    HRESULT GetAttribute(const QString& name, QString* value) const override
    {
        if (name == m_failing) {
            // The value is emptied and the call fails, but the attribute stays stored in the base
            // class. Asking whether the token has it can therefore give another answer than
            // reading it.
            value->clear();
            return E_FAIL;
        }
        return SpAttributeToken::GetAttribute(name, value);
    }

private:
    QString m_failing;
};

struct FieldsCase {
    const char* failing;   // the attribute whose read fails, or ""
    const char* preferred; // the VendorPreferred value; nullptr: the token has none
    const char* age;       // nullptr: the token has no Age
    InfoFields::VoiceFields expected;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it instead of
// the struct's raw bytes. Null pointers are replaced by "(none)", since streaming a null char
// pointer is undefined.
void PrintTo(const FieldsCase& c, std::ostream* os)
{
    *os << "failing " << c.failing << ", VendorPreferred " << (c.preferred ? c.preferred : "(none)")
        << ", Age " << (c.age ? c.age : "(none)");
}

class VoiceFieldsRead : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(VoiceFieldsRead, EachAttributeOnItsOwn)
{
    const FieldsCase& c = GetParam();
    FailingToken token(QString::fromLatin1(c.failing));
    token.setAttribute("Vendor", "Acme");
    token.setAttribute("Language", "411;409");
    // A null leaves the attribute out, while an empty string would set it with an empty value.
    // VendorPreferred below needs that difference, since there the presence counts.
    if (c.age)
        token.setAttribute("Age", c.age);
    token.setAttribute("Gender", "Female");
    if (c.preferred)
        token.setAttribute("VendorPreferred", c.preferred);
    const InfoFields::VoiceFields fields = InfoFields::voiceFieldsOf(token);
    EXPECT_EQ(fields.vendor, c.expected.vendor);
    EXPECT_EQ(fields.language, c.expected.language);
    EXPECT_EQ(fields.age, c.expected.age);
    EXPECT_EQ(fields.gender, c.expected.gender);
    EXPECT_EQ(fields.preferred, c.expected.preferred);
}

const QString kJapaneseName = LanguageIds::displayName(0x411, QStringLiteral("ja"));

// VendorPreferred marks a voice by being there: the first row has it empty and still expects true,
// as with "1". If its read fails the answer is false, though the token holds it. In the other
// failing rows just the one field goes empty and its neighbours keep their values.
INSTANTIATE_TEST_SUITE_P(
    Tokens, VoiceFieldsRead,
    ::testing::Values(
        FieldsCase{"", "", "Adult", {"Acme", kJapaneseName, "Adult", "Female", true}},
        FieldsCase{"", "1", "Adult", {"Acme", kJapaneseName, "Adult", "Female", true}},
        FieldsCase{"", nullptr, "Adult", {"Acme", kJapaneseName, "Adult", "Female", false}},
        FieldsCase{"", nullptr, nullptr, {"Acme", kJapaneseName, "", "Female", false}},
        FieldsCase{"Age", "", "Adult", {"Acme", kJapaneseName, "", "Female", true}},
        // A language that cannot be read is empty, not "<unknown>".
        FieldsCase{"Language", nullptr, "Adult", {"Acme", "", "Adult", "Female", false}},
        FieldsCase{"Vendor", nullptr, "Adult", {"", kJapaneseName, "Adult", "Female", false}},
        FieldsCase{"VendorPreferred", "", "Adult", {"Acme", kJapaneseName, "Adult", "Female", false}}));

// --- The dialogs over the real voices and sinks -------------------------------

class InfoFormTest : public WindowTest {
protected:
    SpObjectTokens voices() const
    {
        SpObjectTokens tokens;
        // The tests below pair row i of the dialog's list with token i from here, so they depend
        // on both having the same order.
        main->SpareVoice()->GetVoices(QString(), QString(), &tokens);
        return tokens;
    }

    QString spareVoiceId() const
    {
        SpTokenPtr token;
        main->SpareVoice()->get_Voice(&token);
        return token ? token->Id() : QString();
    }
};

TEST_F(InfoFormTest, ShowsEveryVoiceAndTheFirstOnesAttributes)
{
    start();
    const SpObjectTokens tokens = voices();
    TInfoForm form(main->dialogContext(), main.get());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvel - Voice情報"));
    ASSERT_EQ(form.ListBox1->count(), voiceForm->ComboBox1->count());
    for (int i = 0; i < form.ListBox1->count(); ++i)
        EXPECT_EQ(form.ListBox1->item(i)->text(), voiceForm->ComboBox1->itemText(i));
    EXPECT_EQ(form.Label7->text(), InfoFields::countLabel(tokens.Count(), QStringLiteral("Voice")));
    EXPECT_EQ(form.ListBox1->currentRow(), -1) << "nothing is selected before the dialog shows";

    // Showing the dialog is what selects the first row; the fields are filled and the spare voice
    // is moved to that voice along with it.
    form.show();
    ASSERT_EQ(form.ListBox1->currentRow(), 0);
    SpTokenPtr first;
    tokens.Item(0, &first);
    const InfoFields::VoiceFields fields = InfoFields::voiceFieldsOf(*first);
    EXPECT_EQ(form.Edit1->text(), fields.vendor);
    EXPECT_FALSE(form.Edit1->text().isEmpty());
    EXPECT_EQ(form.Edit2->text(), fields.language);
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("Adult"));
    EXPECT_EQ(form.Edit4->text(), fields.gender);
    EXPECT_EQ(spareVoiceId(), first->Id());
    EXPECT_TRUE(form.Edit1->isReadOnly());
    EXPECT_EQ(form.Edit1->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(form.Button1->isDefault());
    EXPECT_TRUE(form.Label5->font().bold());
    EXPECT_EQ(form.Label5->text(), QStringLiteral("This Voice is vendor prefered"));
    EXPECT_EQ(form.windowTitleFor(form.Button2), form.Edit1->text() + QStringLiteral(" Engine Properties"));
    EXPECT_EQ(form.windowTitleFor(form.Button3), form.Edit1->text() + QStringLiteral(" Add Remove Word"));
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(InfoFormTest, PreferredLabelButtonsAndTheSpareVoiceFollowTheSelection)
{
    start();
    const SpObjectTokens tokens = voices();
    int preferred = -1, other = -1;
    for (int i = 0; i < tokens.Count(); ++i) {
        SpTokenPtr t;
        // Assigns to one of the two indices, so each ends at the last voice of its kind. With
        // three voices of which just the second has the attribute, preferred becomes 1 and other
        // becomes 2.
        tokens.Item(i, &t);
        (t->hasAttribute(QStringLiteral("VendorPreferred")) ? preferred : other) = i;
    }
    ASSERT_GE(preferred, 0);
    ASSERT_GE(other, 0);
    {
        TInfoForm form(main->dialogContext(), main.get());
        form.show();
        // The way back to the preferred voice shows that the label returns after having been
        // hidden, not just that it can disappear.
        for (int row : {preferred, other, preferred}) {
            form.ListBox1->setCurrentRow(row);
            SpTokenPtr t;
            tokens.Item(row, &t);
            EXPECT_EQ(spareVoiceId(), t->Id());
            // A child widget counts as visible only while its window is shown, so this check needs
            // the show() above.
            EXPECT_EQ(form.Label5->isVisible(), row == preferred) << row;
            // Enabled exactly when the platform offers the window for this voice.
            for (auto [button, type] :
                 {std::pair{form.Button2, "EngineProperties"}, std::pair{form.Button3, "AddRemoveWord"}}) {
                bool supported = true;
                ASSERT_EQ(main->SpareVoice()->IsUISupported(QString::fromLatin1(type), &supported), S_OK);
                EXPECT_EQ(button->isEnabled(), supported) << type;
            }
        }
        // The loop ended on the preferred voice. Moving once more, to the other one, lets the
        // check after the dialog is gone tell the last selection from an earlier one.
        form.ListBox1->setCurrentRow(other);
    }
    SpTokenPtr last;
    tokens.Item(other, &last);
    EXPECT_EQ(spareVoiceId(), last->Id()) << "the spare voice keeps the last selection";
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

struct ListCase {
    int entries;
    const char* voiceLabel;
    const char* outputLabel;
};

class InfoFormLists : public InfoFormTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(InfoFormLists, CountLabelsAndAnEmptyListSelectsNothing)
{
    start();
    VoiceLists lists;
    for (int i = 0; i < GetParam().entries; ++i) {
        // Made-up names, so the labels have to count these lists and not the voices and sinks of
        // the machine. With ten entries the label is "10 Voices" however many are installed.
        lists.voices << QStringLiteral("Voice %1").arg(i);
        lists.outputs << QStringLiteral("Output %1").arg(i);
    }
    main->session()->setLists(lists);
    TInfoForm voice(main->dialogContext(), main.get());
    TInfo2Form output(main->dialogContext(), main.get());
    voice.show();
    output.show();
    EXPECT_EQ(voice.Label7->text(), QString::fromLatin1(GetParam().voiceLabel));
    EXPECT_EQ(output.Label7->text(), QString::fromLatin1(GetParam().outputLabel));
    if (GetParam().entries == 0) {
        EXPECT_EQ(voice.ListBox1->currentRow(), -1);
        EXPECT_EQ(output.ListBox1->currentRow(), -1);
        EXPECT_TRUE(voice.Edit1->text().isEmpty());
        EXPECT_TRUE(output.Edit1->text().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, InfoFormLists,
                         ::testing::Values(ListCase{0, "0 Voice", "0 Audio Output"},
                                           ListCase{1, "1 Voice", "1 Audio Output"},
                                           ListCase{2, "2 Voices", "2 Audio Outputs"},
                                           ListCase{10, "10 Voices", "10 Audio Outputs"}));

TEST_F(InfoFormTest, AnEntryBeyondTheVoicesLeavesEverythingEmptyAndSilent)
{
    start();
    VoiceLists lists = main->session()->lists();
    // The list is now longer than the tokens. With three voices installed and listed, the added
    // name is row 3, while the tokens end at 2.
    lists.voices << QStringLiteral("A voice no longer installed");
    main->session()->setLists(lists);
    TInfoForm form(main->dialogContext(), main.get());
    form.show();
    // Read after show(), which moves the spare voice to the first row; a value taken earlier could
    // belong to another voice.
    const QString before = spareVoiceId();
    form.ListBox1->setCurrentRow(form.ListBox1->count() - 1);
    for (QLineEdit* field : {form.Edit1, form.Edit2, form.Edit3, form.Edit4})
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(form.Label5->isVisible());
    EXPECT_FALSE(form.Button2->isEnabled());
    EXPECT_FALSE(form.Button3->isEnabled());
    EXPECT_EQ(spareVoiceId(), before);
    // Called directly, since click() does nothing on a disabled button. The handler itself must
    // cope with a row that has no voice.
    form.Button2Click();
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

TEST_F(InfoFormTest, TheResetButtonTakesTheDeviceSelectedLastInTheAudioOutputDialog)
{
    // Loaded before start(), so that the sink is in the output list the session holds, and kept
    // loaded until the test ends.
    SecondSink sink{"orvel_info_second", "Orvel_Info_Second"};
    ASSERT_TRUE(sink.loaded());
    start();
    const QStringList outputs = main->session()->lists().outputs;
    ASSERT_GE(outputs.size(), 2);
    voiceForm->Category = 1;
    voiceForm->show();
    // This first reset records which device the button picks before the output dialog has been
    // used, for comparison at the end.
    voiceForm->Button5Click();
    const QString before = voiceForm->ComboBox2->currentText();
    const int chosen = int(outputs.indexOf(QStringLiteral("Orvel_Info_Second")));
    ASSERT_GE(chosen, 0);
    // If the new sink were picked already, the final check would pass without the dialog having
    // had any effect.
    ASSERT_NE(before, outputs[chosen]) << "the new sink is not the default one";
    voiceForm->hide();
    {
        // The dialog lives in its own block and is destroyed before the second reset, so the
        // chosen device must be remembered somewhere other than in the dialog.
        TInfo2Form form(main->dialogContext(), main.get());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvel - AudioOutput情報"));
        EXPECT_EQ(form.Label7->text(),
                  InfoFields::countLabel(int(outputs.size()), QStringLiteral("Audio Output")));
        form.show();
        form.ListBox1->setCurrentRow(chosen);
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("PulseAudio"));
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("PulseAudio"));
        EXPECT_EQ(form.volumeWindowTitle(), outputs[chosen] + QStringLiteral(" Audio Volume"));
        bool supported = true;
        ASSERT_EQ(main->SpareVoice()->IsUISupported(QStringLiteral("AudioVolume"), &supported), S_OK);
        EXPECT_EQ(form.Button2->isEnabled(), supported);
        form.Button1->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    voiceForm->show();
    voiceForm->Button5Click();
    EXPECT_EQ(voiceForm->ComboBox2->currentText(), outputs[chosen]);
    EXPECT_NE(voiceForm->ComboBox2->currentText(), before);
    EXPECT_TRUE(presenter.messages().empty()) << presenter.dump();
}

} // namespace
