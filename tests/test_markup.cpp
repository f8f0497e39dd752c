// SPDX-License-Identifier: GPL-3.0-or-later
// The markup reader and the speak flags: what text with tags asks the
// engines to say, piece by piece.
#include "speech/core/SpTypes.h"
#include "speech/text/LexiconSnapshot.h"
#include "speech/text/Markup.h"
#include "speech/text/TextFrontEnd.h"
#include "speech/text/japanese/Japanese.h"
#include "tests/support/TestVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using TestVoices::byId;

// One piece: "~silence 'text' v<volume> r<rate> p<pitch> @<voice> punct", defaults left out;
// words given as phonemes in braces.
std::string describe(const FrontEndResult& r)
{
    // A field missing from this string is itself checked: plain 'x' matches only when the volume
    // is 100, the rate and pitch are 0, and there is no silence, voice or punctuation mark. Print
    // another field here and the expected strings of the tests that call this change with it.
    std::string out;
    for (const SpeechPiece& p : r.pieces) {
        // Every piece adds at least its two quotes, so out is non-empty after the first one, even
        // for a silence without words such as "~250 ''". That makes the test for a separator
        // reliable.
        if (!out.empty())
            out += " | ";
        if (p.silenceMs)
            out += "~" + std::to_string(p.silenceMs) + " ";
        // Words can come in p.text or in the runs, so both are printed, text first, and a case
        // need not say which of the two was filled. Braces tell a run of phonemes from a run of
        // spelling: "{h eh 1 l ow} there" is one piece with both kinds.
        std::string text = p.text;
        for (const SpeechRun& run : p.runs)
            text += run.kind == SpeechRun::Phonemes ? "{" + run.utf8 + "}" : run.utf8;
        out += "'" + text + "'";
        if (p.volumePercent != 100)
            out += " v" + std::to_string(p.volumePercent);
        if (p.rateDelta)
            out += " r" + std::to_string(p.rateDelta);
        if (p.pitch)
            out += " p" + std::to_string(p.pitch);
        // A voice is printed only where the piece names one. The cases that pass kEnglish as the
        // object's voice expect no "@", while a voice tag gives "@espeak-ng/ja" on the pieces it
        // covers.
        if (p.voice)
            out += " @" + p.voice->Id().toStdString();
        if (p.punctuation)
            out += " punct";
    }
    return out;
}

// One row of the table: text is read with flags and voice, and the result, put through describe(),
// must equal pieces character for character. The strings are UTF-8 literals, and name becomes part
// of the test's name.
struct MarkupCase {
    const char* name;
    const char* text;
    int flags;
    const char* pieces;
    // Rows that don't care about the voice can leave this last field out. It must stay a string
    // and not a null pointer, because the test reads its first character.
    const char* voice = ""; // the voice object's voice; "" reads text as it stands
};

class MarkupToPieces : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupToPieces, EngineIsAskedFor)
{
    const MarkupCase& c = GetParam();
    TextFrontEnd frontEnd(TestVoices::resolve);
    // An empty string ends at its first character, so *c.voice is false and the front end gets a
    // null voice. With a null voice "1" or "x" stays as written; with an English or Japanese one
    // it may be turned into words, as "<spell>Ab1</spell>" becomes "ay bee one".
    const SpTokenPtr voice = *c.voice ? byId(QString::fromUtf8(c.voice)) : nullptr;
    EXPECT_EQ(describe(frontEnd.prepare(QString::fromUtf8(c.text), c.flags, voice)), c.pieces);
}

// With this flag tags and entities are read as markup. With 0 or SVSFIsNotXML the same characters
// are text to be said, angle brackets included.
constexpr int X = SVSFIsXML;
constexpr const char* kEnglish = "espeak-ng/en-us";

// A container changes the state up to its end tag, an empty tag from there on, and neighbouring
// text in the same state joins into one piece. Relative values add up: two empty speed="2" tags
// give 2, then 4; speed 3 inside absspeed 2 gives 5, then 2 again after the inner end. In
// MismatchedEnds, </volume> closes the open rate too, so the later </rate> matches nothing and
// "bc" is one piece. In OutOfRangeClamps, volume 500 becomes 100, which describe() leaves out.
// Names must be unique and made of letters and digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Tags, MarkupToPieces,
    ::testing::Values(
        MarkupCase{"PlainText", "hello world", 0, "'hello world'"},
        MarkupCase{"LiteralWithoutFlag8", "<volume level=\"50\">a</volume> & b", 0,
                   "'<volume level=\"50\">a</volume> & b'"},
        MarkupCase{"NotXmlFlag", "<silence msec=\"500\"/>x", SVSFIsNotXML, "'<silence msec=\"500\"/>x'"},
        MarkupCase{"VolumeContainer", "a <volume level=\"50\">b</volume> c", X, "'a' | 'b' v50 | 'c'"},
        MarkupCase{"VolumeEmpty", "a <volume level=\"50\"/>b c", X, "'a' | 'b c' v50"},
        MarkupCase{"CaseAndBlanks", "<VOLUME LEVEL = '30' >x</Volume>", X, "'x' v30"},
        MarkupCase{"RateAbsolute", "<rate absspeed=\"5\">x</rate>", X, "'x' r5"},
        MarkupCase{"RateRelativeNests", "<rate absspeed=\"2\"><rate speed=\"3\">x</rate>y</rate>z", X,
                   "'x' r5 | 'y' r2 | 'z'"},
        MarkupCase{"RateEmptyRelative", "<rate speed=\"2\"/>a<rate speed=\"2\"/>b", X, "'a' r2 | 'b' r4"},
        MarkupCase{"PitchBoth", "<pitch absmiddle=\"-7\">x</pitch><pitch middle=\"2\"/>y", X,
                   "'x' p-7 | 'y' p2"},
        MarkupCase{"OutOfRangeClamps",
                   "<volume level=\"500\">x</volume> <rate absspeed=\"-99\">y</rate> "
                   "<pitch absmiddle=\"99999999999999999999\">z</pitch>",
                   X, "'x' | 'y' r-10 | 'z' p10"},
        MarkupCase{"BadValueIgnored", "<volume level=\"loud\">x</volume><rate speed=\"\">y</rate>", X,
                   "'xy'"},
        MarkupCase{"Silence", "a<silence msec=\"1000\"/>b", X, "'a' | ~1000 'b'"},
        MarkupCase{"SilenceAlone", "<silence msec=\"250\"/>", X, "~250 ''"},
        MarkupCase{"SilenceCapped", "<silence msec=\"99999999999\"/>", X, "~60000 ''"},
        MarkupCase{"SilenceNegative", "a<silence msec=\"-5\"/>b", X, "'ab'"},
        MarkupCase{"Emphasis", "a <emph>b</emph>", X, "'a' | 'b' r-1 p2"},
        MarkupCase{"SpellEnglish", "<spell>Ab1</spell>", X, "'ay bee one'", kEnglish},
        MarkupCase{"PartOfSpeechKeepsText", "<partofsp part=\"Noun\">start</partofsp>", X, "'start'"},
        MarkupCase{"PronEnglish", "<pron sym=\"h eh 1 l ow\">hi</pron> there", X, "'{h eh 1 l ow} there'",
                   kEnglish},
        MarkupCase{"PronUnusableReadsText", "<pron sym=\"zz\">hi</pron>", X, "'hi'", kEnglish},
        MarkupCase{"NestedEverything",
                   "<volume level=\"80\"><rate speed=\"1\"><pitch middle=\"-1\">a</pitch>b</rate>c</volume>d",
                   X, "'a' v80 r1 p-1 | 'b' v80 r1 | 'c' v80 | 'd'"},
        MarkupCase{"UnknownTagsSkipped", "a<foo bar=\"1\">b</foo><sapi>c</sapi><bookmark mark=\"x\"/>d", X,
                   "'abcd'"},
        MarkupCase{"StrayLessThan", "a < b, x<3 and y<", X, "'a < b, x<3 and y<'"},
        MarkupCase{"UnclosedTagIsText", "<volume level=\"50\" abc", X, "'<volume level=\"50\" abc'"},
        MarkupCase{"QuoteWithLessThanIsText", "<volume level=\"<b\">x", X, "'<volume level=\"<b\">x'"},
        MarkupCase{"UnclosedContainerRunsToTheEnd", "a<volume level=\"50\">bc", X, "'a' | 'bc' v50"},
        MarkupCase{"MismatchedEnds", "<volume level=\"50\"><rate speed=\"2\">a</volume>b</rate>c", X,
                   "'a' v50 r2 | 'bc'"},
        MarkupCase{"StrayEndTag", "a</volume>b", X, "'ab'"},
        MarkupCase{"Entities", "fish &amp; chips &lt;b&gt; &#65;&#x42; &quot;q&apos;", X,
                   "'fish & chips <b> AB \"q''"},
        MarkupCase{"StrayAmpersands", "a & b &bogus; &#0; &#xD800; &", X, "'a & b &bogus; &#0; &#xD800; &'"},
        MarkupCase{"EntityInAttribute", "<volume level=\"&#53;0\">x</volume>", X, "'x' v50"},
        MarkupCase{"GreaterThanInQuotes", "<bookmark mark=\"a>b\"/>x", X, "'x'"},
        MarkupCase{"Comments", "a<!-- <volume level=\"5\"> -->b<!-- open", X, "'ab<!-- open'"},
        MarkupCase{"Declaration", "<?xml version=\"1.0\"?>x", X, "'x'"},
        MarkupCase{"VoiceByName", "<voice required=\"Name=eSpeak NG Japanese\">x</voice>y", X,
                   "'エックス' @espeak-ng/ja | 'y'"},
        MarkupCase{"VoiceByLanguage", "<voice required=\"Language=411;Gender=Female\">x</voice>", X,
                   "'エックス' @espeak-ng/ja+f3"},
        MarkupCase{"VoiceEmptyTag", "a<voice optional=\"Language=411\"/>b", X, "'a' | 'ビー' @espeak-ng/ja"},
        MarkupCase{"VoiceNoMatchKeeps", "<voice required=\"Name=nobody\">x</voice>", X, "'x'"},
        MarkupCase{"PunctuationFlagEnglish", "a, b.", X | SVSFNLPSpeakPunc, "'a, b.' punct", kEnglish},
        MarkupCase{"SentencesArePieces", "One. Two! Three", X, "'One.' | 'Two!' | 'Three'"},
        MarkupCase{"EnglishDigits", "<context id=\"number_digit\">1234</context>", X, "'one two three four'",
                   kEnglish},
        MarkupCase{"EnglishCardinalLeftToTheEngine", "<context id=\"number_cardinal\">1234</context>", X,
                   "'1234'", kEnglish},
        MarkupCase{"EnglishDate", "<context id=\"date_mdy\">12/25/2024</context>", X,
                   "'December twenty-fifth twenty twenty-four'", kEnglish},
        MarkupCase{"EnglishDateDmy", "<context id=\"date_dmy\">1/2/1905</context>", X,
                   "'February first nineteen oh five'", kEnglish},
        MarkupCase{"EnglishTime", "<context id=\"time\">7:05</context>", X, "'seven oh five'", kEnglish},
        MarkupCase{"EnglishFraction", "<context id=\"number_fraction\">3/4</context>", X, "'three quarters'",
                   kEnglish},
        MarkupCase{"EnglishCurrency", "<context id=\"currency\">$5.50</context>", X,
                   "'five dollars and fifty cents'", kEnglish},
        MarkupCase{"EnglishNotADate", "<context id=\"date_ymd\">soon</context>", X, "'soon'", kEnglish},
        MarkupCase{"UnknownContextPlain",
                   "<context id=\"web_url\">a.b</context> <context id=\"x\">1</context>", X, "'a dot b 1'",
                   kEnglish},
        MarkupCase{"AnnouncementEnglish",
                   "<pitch absmiddle=\"-3\">line <context ID = \"number_cardinal\">12</context><silence "
                   "msec=\"50\"/></pitch>",
                   X, "'line 12' p-3 | ~50 ''", kEnglish}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// Numbers in another notation or beyond every bound clamp to the nearest
// bound; the container around each shows that the value was not ignored.
INSTANTIATE_TEST_SUITE_P(
    Numbers, MarkupToPieces,
    ::testing::Values(MarkupCase{"VolumeExponentHigh",
                                 "<volume level=\"50\"/><volume level=\"1e308\">x</volume>y", X,
                                 "'x' | 'y' v50"},
                      MarkupCase{"VolumeExponentLow", "<volume level=\"-1e308\">x</volume>", X, "'x' v0"},
                      MarkupCase{"VolumeManyDigitsNegative",
                                 "<volume level=\"-99999999999999999999\">x</volume>", X, "'x' v0"},
                      MarkupCase{"RateExponents",
                                 "<rate absspeed=\"1e308\">x</rate><rate absspeed=\"-1E308\">y</rate>"
                                 "<rate speed=\"1e+308\">z</rate>",
                                 X, "'x' r10 | 'y' r-10 | 'z' r10"},
                      MarkupCase{"PitchExponents",
                                 "<pitch absmiddle=\"-1e308\">x</pitch><pitch middle=\"1e308\">y</pitch>", X,
                                 "'x' p-10 | 'y' p10"},
                      MarkupCase{"ExponentOfManyDigits",
                                 "<rate absspeed=\"1e99999999999999999999\">x</rate><rate "
                                 "absspeed=\"-5e-99999999999999999999\">y</rate>",
                                 X, "'x' r10 | 'y'"},
                      MarkupCase{"FractionsCutTowardZero",
                                 "<volume level=\"7e1\">a</volume><volume level=\"2.5e1\">b</volume>"
                                 "<volume level=\"70.9\">c</volume><rate absspeed=\"-0.00095e4\">d</rate>",
                                 X, "'a' v70 | 'b' v25 | 'c' v70 | 'd' r-9"},
                      MarkupCase{"SilenceExponents", "a<silence msec=\"1e308\"/>b<silence msec=\"2.5e3\"/>c",
                                 X, "'a' | ~60000 'b' | ~2500 'c'"}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// Flag 32: the state that empty tags set outlives the Speak.
struct PersistCase {
    // The name shown for the case, again letters and digits only and unique within the suite.
    const char* name;
    // Read first, with firstFlags. Its pieces are not compared; what matters is the state it
    // leaves behind.
    const char* first;
    int firstFlags;
    // Read with flags 0, so it is plain text. Any volume, rate, pitch or voice in its pieces must
    // therefore come from the first text.
    const char* second;
    const char* secondPieces;
};
// The fixture holds nothing. The state under test lives in the test body, so the cases cannot
// affect one another.
class PersistedState : public ::testing::TestWithParam<PersistCase> {};

TEST_P(PersistedState, CarriesToTheNextSpeak)
{
    const PersistCase& c = GetParam();
    TextFrontEnd frontEnd(TestVoices::resolve);
    // The same object goes into all three calls: prepare() starts from what it holds and leaves in
    // it what the next call is to start from. A new MarkupState for each call would make the cases
    // that expect a kept value fail.
    MarkupState kept;
    frontEnd.prepare(QString::fromUtf8(c.first), c.firstFlags, nullptr, &kept);
    EXPECT_EQ(describe(frontEnd.prepare(QString::fromUtf8(c.second), 0, nullptr, &kept)), c.secondPieces);
    // Only one Speak further: the second had no flag 32.
    EXPECT_EQ(describe(frontEnd.prepare(QStringLiteral("c"), 0, nullptr, &kept)), "'c'");
}

// Flag 32 keeps what empty tags set, not what containers set. In EmptyTagInsideContainerLasts the
// volume of 50 goes with its container while the rate of 4 set inside it stays, so "b" is read as
// 'b' r4. A container left open counts as ended when the text ends, so UnclosedContainersEnd keeps
// nothing. VoiceKept shows that the kept voice also decides the reading: "b" comes out as ビー.
INSTANTIATE_TEST_SUITE_P(
    Flag32, PersistedState,
    ::testing::Values(
        PersistCase{"EmptyTagsKept", "<volume level=\"50\"/><rate absspeed=\"3\"/><pitch middle=\"2\"/>a",
                    X | SVSFPersistXML, "b", "'b' v50 r3 p2"},
        PersistCase{"VoiceKept", "<voice required=\"Language=411\"/>a", X | SVSFPersistXML, "b",
                    "'ビー' @espeak-ng/ja"},
        PersistCase{"WithoutFlag32Forgotten", "<volume level=\"50\"/>a", X, "b", "'b'"},
        PersistCase{"ContainersEnd", "<volume level=\"50\">a</volume>", X | SVSFPersistXML, "b", "'b'"},
        PersistCase{"UnclosedContainersEnd", "<rate absspeed=\"3\">a", X | SVSFPersistXML, "b", "'b'"},
        PersistCase{"EmptyTagInsideContainerLasts", "<volume level=\"50\"><rate absspeed=\"4\"/></volume>",
                    X | SVSFPersistXML, "b", "'b' r4"}),
    [](const ::testing::TestParamInfo<PersistCase>& info) { return std::string(info.param.name); });

// Positions and lengths count characters of the text as given, tags included. The opening tag has
// 19 characters and "Hello there." has 12, so the first sentence covers 0 to 31. The second begins
// there with </volume> and runs to 50, before the two blanks at the end.
TEST(SentenceMap, RefersToTheLineAsWritten)
{
    TextFrontEnd frontEnd(TestVoices::resolve);
    const QString text = QStringLiteral("<volume level=\"50\">Hello there.</volume> Next one!  ");
    const FrontEndResult r = frontEnd.prepare(text, X, byId(QString::fromLatin1(kEnglish)));
    // Three sentences but two pieces: after "Next one!" come only blanks, which give nothing to
    // say. Code that walks the sentences must not expect a piece for each. ASSERT is used because
    // the lines below index into the list.
    ASSERT_EQ(r.sentences.size(), 3u);
    EXPECT_EQ(text.mid(r.sentences[0].position, r.sentences[0].length),
              QStringLiteral("<volume level=\"50\">Hello there."));
    EXPECT_EQ(text.mid(r.sentences[1].position, r.sentences[1].length),
              QStringLiteral("</volume> Next one!"));
    // sentenceLength is the length of the first sentence, 31 here, and not that of the whole text.
    EXPECT_EQ(r.sentenceLength, r.sentences[0].length);
    ASSERT_EQ(r.pieces.size(), 2u);
    // A piece refers to its sentence by an index into r.sentences, counted from 0.
    EXPECT_EQ(r.pieces[1].sentence, 1);
}

// The Japanese voice is given a reading in kana, whose length differs from that of the kanji, so
// positions must be carried through the conversion and not counted in the result. Here the
// sentences have to cover 0 to 6 and 6 to 11 of the original line.
TEST(SentenceMap, JapaneseKanjiMapToTheirCharacters)
{
    TextFrontEnd frontEnd(TestVoices::resolve);
    const QString text = QStringLiteral("今日は晴れ。明日は雨。");
    const FrontEndResult r = frontEnd.prepare(text, 0, byId(QStringLiteral("espeak-ng/ja")));
    // At least two, not exactly two, so a further entry after the last full stop would not fail
    // the test.
    ASSERT_GE(r.sentences.size(), 2u);
    EXPECT_EQ(text.mid(r.sentences[0].position, r.sentences[0].length), QStringLiteral("今日は晴れ。"));
    EXPECT_EQ(text.mid(r.sentences[1].position, r.sentences[1].length), QStringLiteral("明日は雨。"));
}

TEST(SentenceMap, MarkupAloneStillHasALength)
{
    TextFrontEnd frontEnd(TestVoices::resolve);
    const QString text = QStringLiteral("<silence msec=\"100\"/>");
    // No words and no voice, yet the length must be all 21 characters of the tag. A length of 0
    // would claim that the line was empty.
    EXPECT_EQ(frontEnd.prepare(text, X).sentenceLength, text.size());
}

TEST(SilenceSum, TagsAddUpPastTheIntRangeExactly)
{
    // 45,590 capped minutes: 2,735,400,000 ms, beyond what an int holds.
    constexpr int kTags = 45590;
    // One long line of tags. Each asks for 99999 ms and counts as 60000 after the cap, so the
    // expected total is the number of tags times 60000.
    QString text;
    for (int i = 0; i < kTags; ++i)
        text += QStringLiteral("<silence msec=\"99999\"/>");
    // The closing word gives the silence some text to stand before. The front end is a temporary
    // that is gone after this statement; only the result lives on.
    const FrontEndResult r = TextFrontEnd(TestVoices::resolve).prepare(text + QStringLiteral("end"), X);
    // The sum runs over all pieces, so the test leaves open how prepare() spreads the silence
    // among them. It needs 64 bits here, and the expected value is widened before the
    // multiplication for the same reason: 2,735,400,000 is above the int limit of 2,147,483,647.
    std::int64_t total = 0;
    for (const SpeechPiece& p : r.pieces)
        total += p.silenceMs;
    EXPECT_EQ(total, std::int64_t(kTags) * 60000);
}

// Input meant to break a reader: it must end, quickly, with nothing lost.
class HostileInput : public ::testing::TestWithParam<std::pair<const char*, QString>> {};

TEST_P(HostileInput, ReadsToTheEnd)
{
    // A reference into the parameter, which GoogleTest keeps for the whole test. This spares a
    // copy of a string of about a million characters.
    const QString& text = GetParam().second;
    TextFrontEnd frontEnd(TestVoices::resolve);
    MarkupState kept;
    // Flag 32 and a state object are passed as well, so the step that carries state over to the
    // next text also runs on the thousands of tags left open.
    const FrontEndResult r = frontEnd.prepare(text, X | SVSFPersistXML, nullptr, &kept);
    // That prepare() returns at all is the larger part of the check; the sum makes sure that some
    // text came out. The exact amount is checked separately, in
    // LiteralMegabyteKeepsEveryCharacter.
    std::size_t spoken = 0;
    for (const SpeechPiece& p : r.pieces)
        spoken += p.text.size();
    EXPECT_GT(spoken, 0u);
}

// Builds a test input from a UTF-8 piece. Zero times gives an empty string.
QString repeated(const char* piece, int times)
{
    QString out;
    const QString p = QString::fromUtf8(piece);
    // The size is taken after the conversion, in QString characters, so the space reserved is
    // exactly what the loop fills and the string never has to grow.
    out.reserve(p.size() * times);
    for (int i = 0; i < times; ++i)
        out += p;
    return out;
}

// Counted in characters. The cases divide it by the length of their piece, so that the total stays
// near a million: "<a " has 3 characters and is repeated kMegabyte / 3 times.
constexpr int kMegabyte = 1 << 20;

// In these inputs a reader that searches to the end of the text again from every opening bracket,
// quote or comment would need time that grows with the square of the length. StrayEndsOnADeepStack
// does the same to the stack: 29,127 open pitch tags, then 58,254 volume ends that match none of
// them, about 1.7 billion steps if each end looked through the whole stack.
INSTANTIATE_TEST_SUITE_P(
    Inputs, HostileInput,
    ::testing::Values(
        std::make_pair("ThousandNested",
                       repeated("<volume level=\"50\">", 1000) + "x" + repeated("</volume>", 1000)),
        std::make_pair("LessThans", repeated("<", kMegabyte)),
        std::make_pair("Ampersands", repeated("&", kMegabyte)),
        std::make_pair("OpenTags", repeated("<a ", kMegabyte / 3) + "x"),
        std::make_pair("OpenQuotes", repeated("<a b=\"", kMegabyte / 6) + "x"),
        std::make_pair("OpenComments", repeated("<!--", kMegabyte / 4) + "x"),
        std::make_pair("DeepUnclosed", repeated("<rate speed=\"1\">a", kMegabyte / 17)),
        std::make_pair("StrayEndsOnADeepStack", repeated("<pitch middle=\"1\">", kMegabyte / 36) +
                                                    repeated("</volume>x", kMegabyte / 18)),
        std::make_pair("ManySilences", repeated("<silence msec=\"1\"/>y", kMegabyte / 20)),
        std::make_pair("Mixed", repeated("a<b>&amp;<volume level='7'/>&#x1F600;<!x>&", kMegabyte / 40))),
    [](const auto& info) { return std::string(info.param.first); });

// A plain TEST that shares the fixture's name but doesn't use the class. The parameterised tests
// are registered under Inputs/HostileInput, so the two suites stay apart.
TEST(HostileInput, LiteralMegabyteKeepsEveryCharacter)
{
    // Neither sign starts anything here: "<" is followed by "&", which begins no tag name, and "&"
    // by "<", which begins no entity. The text has no blanks that could be dropped at the edge of
    // a piece.
    const QString text = repeated("<&", kMegabyte / 2);
    TextFrontEnd frontEnd(TestVoices::resolve);
    const FrontEndResult r = frontEnd.prepare(text, X);
    std::size_t spoken = 0;
    for (const SpeechPiece& p : r.pieces)
        spoken += p.text.size();
    // Equal sizes mean nothing lost and nothing doubled. Bytes can be compared with characters
    // because the input is all ASCII, one byte each in UTF-8.
    EXPECT_EQ(spoken, std::size_t(kMegabyte));
}

// Lexicon words, handed to the front end as a snapshot: the pron tag first,
// then the user's entries, then the application's, then the engine.
struct LexiconCase {
    // Used for the test's name only.
    const char* name;
    // The id of a voice that must exist, since its language decides which entries apply: a
    // Japanese entry for "tomato" is passed over by an English voice.
    const char* voice;
    const char* text;
    // Entries here win over the application's whatever their part of speech. In
    // UserBeforeApplicationWhateverThePart the user's noun is said although the tag asks for a
    // verb and the application has one.
    std::vector<LexiconEntry> user;
    // Used for words the user's entries don't have. If the entry found can't be used, such as "zz"
    // for an English voice, the word goes to the engine as written.
    std::vector<LexiconEntry> application;
    const char* pieces;
};
// An empty fixture; each case builds its own snapshot from its two lists.
class LexiconWords : public ::testing::TestWithParam<LexiconCase> {};

TEST_P(LexiconWords, AreSaidAsTheirEntriesGiveThem)
{
    const LexiconCase& c = GetParam();
    // The front end is given a pointer to this snapshot, so it has to live at least until
    // prepare() returns.
    const LexiconSnapshot lexicon(c.user, c.application);
    TextFrontEnd frontEnd(TestVoices::resolve);
    const SpTokenPtr voice = byId(QString::fromUtf8(c.voice));
    // Stops here with the id in the message. Without a voice no language would be known, and the
    // comparison below would fail with a less helpful text.
    ASSERT_TRUE(voice) << c.voice;
    EXPECT_EQ(describe(frontEnd.prepare(QString::fromUtf8(c.text), X, voice, nullptr, &lexicon)), c.pieces);
}

// An entry for US English, Windows language identifier 0x409. Without a part of speech it is
// SPSUnknown. The flite/awb case shows that a Scottish voice uses these entries too.
LexiconEntry en(const char* word, const char* pronunciation, int partOfSpeech = SPSUnknown)
{
    return LexiconEntry{0x409, QString::fromUtf8(word), partOfSpeech, QString::fromUtf8(pronunciation)};
}
// The same for Japanese, 0x411, the number that voice tags write as Language=411. The
// pronunciation is kana with marks. In JapaneseMarks, "ト'ー+キョー|ト_ト." is said as "トーキョー ト, ト.": the
// quote and the plus sign disappear, the bar becomes a blank, the underscore a comma, and the full
// stop ends the piece.
LexiconEntry ja(const char* word, const char* pronunciation, int partOfSpeech = SPSUnknown)
{
    return LexiconEntry{0x411, QString::fromUtf8(word), partOfSpeech, QString::fromUtf8(pronunciation)};
}

constexpr const char* kJapanese = "espeak-ng/ja";
// The two pronunciations differ in one phoneme, aa against ey, so the expected string shows which
// of two competing entries was taken.
const char* const kTomato = "t ax m aa 1 t ow";
const char* const kOther = "t ax m ey 1 t ow";

// Matching takes whole words in any case: "green-tomato" contains the word, "tomatoes" does not.
// Japanese has no blanks to go by, so the longest entry wins: 東京駅 is found before 東京 although it
// comes second in the list. Full-width ＰＣ matches the entry PC, but ＰＣＢ does not. With a noun and
// a verb entry in one list, the partofsp tag picks the verb, and the word without a tag gets the
// noun, which stands first.
INSTANTIATE_TEST_SUITE_P(
    Precedence, LexiconWords,
    ::testing::Values(
        LexiconCase{"UserWord",
                    kEnglish,
                    "I like tomato.",
                    {en("tomato", kTomato)},
                    {},
                    "'I like {t ax m aa 1 t ow}.'"},
        LexiconCase{"WholeWordsAnyCase",
                    kEnglish,
                    "Tomato, TOMATO! tomatoes green-tomato",
                    {en("tomato", kTomato)},
                    {},
                    "'{t ax m aa 1 t ow}, {t ax m aa 1 t ow}!' | 'tomatoes green-{t ax m aa 1 t ow}'"},
        LexiconCase{"SeveralWords",
                    kEnglish,
                    "in New York.",
                    {en("new york", "n uw 1 & y ao 1 r k")},
                    {},
                    "'in {n uw 1 & y ao 1 r k}.'"},
        LexiconCase{
            "ApplicationWord", kEnglish, "tomato", {}, {en("tomato", kOther)}, "'{t ax m ey 1 t ow}'"},
        LexiconCase{"UserBeforeApplication",
                    kEnglish,
                    "tomato",
                    {en("tomato", kTomato)},
                    {en("tomato", kOther)},
                    "'{t ax m aa 1 t ow}'"},
        LexiconCase{"PronTagBeforeLexicon",
                    kEnglish,
                    "<pron sym=\"k ae 1 t\">tomato</pron> tomato",
                    {en("tomato", kTomato)},
                    {},
                    "'{k ae 1 t} {t ax m aa 1 t ow}'"},
        LexiconCase{"UnusablePronTagReadsTheTextWithTheLexicon",
                    kEnglish,
                    "<pron sym=\"zz\">tomato</pron>",
                    {en("tomato", kTomato)},
                    {},
                    "'{t ax m aa 1 t ow}'"},
        LexiconCase{"PartOfSpeechPicksAmongEntries",
                    kEnglish,
                    "<partofsp part=\"verb\">tomato</partofsp> tomato",
                    {en("tomato", kTomato, SPSNoun), en("tomato", kOther, SPSVerb)},
                    {},
                    "'{t ax m ey 1 t ow} {t ax m aa 1 t ow}'"},
        LexiconCase{"UserBeforeApplicationWhateverThePart",
                    kEnglish,
                    "<partofsp part=\"verb\">tomato</partofsp>",
                    {en("tomato", kTomato, SPSNoun)},
                    {en("tomato", kOther, SPSVerb)},
                    "'{t ax m aa 1 t ow}'"},
        LexiconCase{"UnusableEntryLeftToTheEngine", kEnglish, "tomato", {}, {en("tomato", "zz")}, "'tomato'"},
        LexiconCase{
            "OtherLanguagesEntriesUnused", kEnglish, "tomato", {ja("tomato", "トマト")}, {}, "'tomato'"},
        LexiconCase{"FliteVoice", "flite/slt", "tomato", {en("tomato", kTomato)}, {}, "'{t ax m aa 1 t ow}'"},
        LexiconCase{"FliteScottishVoiceSpeaksUsEnglish",
                    "flite/awb",
                    "tomato",
                    {en("tomato", kTomato)},
                    {},
                    "'{t ax m aa 1 t ow}'"},
        LexiconCase{
            "JapaneseWord", kJapanese, "東京に行く", {ja("東京", "ニシキョー")}, {}, "'ニシキョーニ イク'"},
        LexiconCase{"JapaneseLongestFirst",
                    kJapanese,
                    "東京駅と東京",
                    {ja("東京", "ア"), ja("東京駅", "イ")},
                    {},
                    "'イ ト ア'"},
        LexiconCase{"JapaneseWidthsAlike",
                    kJapanese,
                    "ＰＣとPC、ＰＣＢ",
                    {ja("PC", "パソコン")},
                    {},
                    "'パソコン ト パソコン, ピー シー ビー'"},
        LexiconCase{"JapaneseMarks",
                    kJapanese,
                    "東京です",
                    {ja("東京", "ト'ー+キョー|ト_ト.")},
                    {},
                    "'トーキョー ト, ト.' | 'デス'"},
        LexiconCase{"JapanesePartOfSpeech",
                    kJapanese,
                    "<partofsp part=\"verb\">東京</partofsp>",
                    {ja("東京", "ア", SPSNoun), ja("東京", "イ", SPSVerb)},
                    {},
                    "'イ'"},
        LexiconCase{"JapanesePronTagFirst",
                    kJapanese,
                    "<pron sym=\"オーサカ\">東京</pron>",
                    {ja("東京", "ア")},
                    {},
                    "'オーサカ'"},
        LexiconCase{"JapaneseUserBeforeApplication",
                    kJapanese,
                    "東京",
                    {ja("東京", "ア")},
                    {ja("東京", "イ")},
                    "'ア'"}),
    [](const ::testing::TestParamInfo<LexiconCase>& info) { return std::string(info.param.name); });

// First asks the Japanese reader directly for the position of one word, then checks the sentences
// that the front end makes of the same line. The replacement ニシキョー is longer than 東京, so positions
// counted in the reading would be wrong from there on.
TEST(LexiconWords, JapaneseWordsKeepTheirPlaceInTheLine)
{
    const LexiconSnapshot lexicon({ja("東京", "ニシキョー")}, {});
    const QString text = QStringLiteral("今日は東京。明日は雨。");
    // One span over the whole line, read as plain text.
    const std::vector<SpokenWord> words = Japanese::read(
        text, {ReadingSpan{0, int(text.size()), ReadingContext::Plain, false, 0}}, false, &lexicon);
    // Looks for the beginning only, since what follows the word in the line may be joined to it,
    // as the full stop is here.
    const auto found = std::find_if(words.begin(), words.end(), [](const SpokenWord& w) {
        return w.text.startsWith(QStringLiteral("ニシキョー"));
    });
    // Must come before the lines that use found, because end() must not be dereferenced.
    ASSERT_NE(found, words.end());
    // begin and end are positions in the original line, end being one past the last character: 3
    // and 6 here, full stop included.
    EXPECT_EQ(text.mid(found->begin, found->end - found->begin), QStringLiteral("東京。"));
    EXPECT_TRUE(found->sentenceEnd);

    const FrontEndResult r = TextFrontEnd(TestVoices::resolve)
                                 .prepare(text, 0, byId(QString::fromLatin1(kJapanese)), nullptr, &lexicon);
    ASSERT_GE(r.sentences.size(), 2u);
    // The front end must arrive at the same borders: the first sentence ends at 6, where the
    // word's own range ended.
    EXPECT_EQ(text.mid(r.sentences[0].position, r.sentences[0].length), QStringLiteral("今日は東京。"));
    EXPECT_EQ(text.mid(r.sentences[1].position, r.sentences[1].length), QStringLiteral("明日は雨。"));
}

} // namespace
