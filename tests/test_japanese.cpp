// SPDX-License-Identifier: GPL-3.0-or-later
// Japanese readings: MeCab's pronunciations, our numbers, counters and
// dates, Latin letters, punctuation, and the phone sets of pronunciations.
#include "speech/core/PhoneConvert.h"
#include "speech/core/SpTypes.h"
#include "speech/text/Numbers.h"
#include "speech/text/TextFrontEnd.h"
#include "speech/text/japanese/Japanese.h"
#include "speech/text/japanese/KanjiVariants.h"
#include "speech/text/japanese/Kanjidic.h"
#include "tests/support/TestVoices.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// What the engine is asked to say, pieces joined with " | ".
std::string spoken(const QString& text, int flags = SVSFIsXML)
{
    // Each call builds its own front end, so no case can depend on what an earlier one said. With
    // the default flags the text goes in as XML, which is what lets the markup cases further down
    // use this helper.
    TextFrontEnd frontEnd(TestVoices::resolve);
    const FrontEndResult r = frontEnd.prepare(text, flags, TestVoices::byId(QStringLiteral("espeak-ng/ja")));
    std::string out;
    for (const SpeechPiece& p : r.pieces) {
        // The separator depends on what has been written so far, not on the index: a leading piece
        // with neither text nor silence leaves no mark and no separator.
        if (!out.empty())
            out += " | ";
        // Silence comes before the text of its piece. A piece that is silence alone therefore ends
        // in a blank, as in "ヨンギョーメ | ~50 ", and expectations must keep that blank.
        if (p.silenceMs)
            out += "~" + std::to_string(p.silenceMs) + " ";
        out += p.text;
    }
    return out;
}

// Kanji, hiragana or letters would make eSpeak NG's Japanese voice name characters.
bool onlyWhatTheVoiceReads(const QString& s)
{
    // The check goes by UTF-16 unit, so either half of a surrogate pair fails it. An empty string
    // passes, so tests that need something said must check for emptiness separately.
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // The range runs from small ァ to the long mark ー. Half-width katakana lie outside it, and
        // so do full-width marks such as 。 and 、, which must have become "." and "," by now.
        const bool katakana = u >= 0x30A1 && u <= 0x30FC;
        if (!katakana && !QStringView(u" ,.?!").contains(c))
            return false;
    }
    return true;
}

TEST(JapaneseHalfWidth, KatakanaIsReadAsFullWidthWithItsVoicedMarks)
{
    // In half-width text the voiced mark is a unit of its own: ｶﾞｲﾄﾞ has five units where ガイド has
    // three. The words cover the marks ﾞ and ﾟ, and ｳﾞ, whose full-width form is ヴ.
    for (const char* text : {"ｶﾞｲﾄﾞﾌﾞｯｸ", "ﾊﾟﾝﾂﾞｸﾘ", "ｳﾞｧｲｵﾘﾝ"}) {
        const QString s = QString::fromStdString(spoken(QString::fromUtf8(text)));
        EXPECT_TRUE(onlyWhatTheVoiceReads(s)) << s.toStdString();
        EXPECT_FALSE(s.isEmpty()) << text;
    }
    // The voiced mark's place may part the word; the sounds are those of the full-width word.
    QString half = QString::fromStdString(spoken(QStringLiteral("ｶﾞｲﾄﾞ")));
    // Blanks are removed on the half-width side only, so the full-width word must itself come out
    // as a single word.
    EXPECT_EQ(half.remove(QLatin1Char(' ')).toStdString(), spoken(QStringLiteral("ガイド")));
}

TEST(JapaneseSetup, DictionaryLoads)
{
    // When many readings below fail at once, look at this result first: they rely on the
    // analyser's dictionary.
    ASSERT_TRUE(Japanese::analyserAvailable());
}

// The expected katakana is compared exactly, so the blanks between words and the ASCII marks that
// replace 。、？！ are part of each expectation.
struct Reading {
    const char* text;
    const char* katakana;
};
// Two tables run through this fixture: general sentences, and the readings of 行.
class JapaneseReading : public ::testing::TestWithParam<Reading> {};

TEST_P(JapaneseReading, BecomesKatakana)
{
    // This calls the reader directly, without markup, flags or a voice, so a failure here lies in
    // the reading itself and not in the front end.
    const QString out = Japanese::readPlain(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(out.toStdString(), GetParam().katakana);
    // This also guards the table: a stray kanji or full-width mark in an expected string would
    // match a wrong output above but fail here.
    EXPECT_TRUE(onlyWhatTheVoiceReads(out)) << out.toStdString();
}

// Neighbouring rows differ in one respect, so read them together. A hyphen is マイナス in -5度, カラ in
// 1998-2000年 and silent in 3-2. 1000 is セン within 1234 but イッセン before 万. A counter joins the last
// number word only, as in サンジュー ヨエン, and 007 is read digit by digit because of its leading zeros.
INSTANTIATE_TEST_SUITE_P(
    Sentences, JapaneseReading,
    ::testing::Values(
        Reading{"今日は良い天気です", "キョーワ ヨイ テンキデス"}, Reading{"ありがとう", "アリガトー"},
        Reading{"東京へ行きます。", "トーキョーエ イキマス."},
        Reading{"本当？そうですね！", "ホントー? ソーデスネ!"},
        Reading{"はい、わかりました", "ハイ, ワカリマシタ"}, Reading{"「引用」です", "インヨー デス"},
        // Numbers and their counters.
        Reading{"1234", "セン ニヒャク サンジュー ヨン"},
        Reading{"１２３４円", "セン ニヒャク サンジュー ヨエン"},
        Reading{"1,234,567", "ヒャク ニジュー サンマン ヨンセン ゴヒャク ロクジュー ナナ"},
        Reading{"三百", "サンビャク"}, Reading{"八千", "ハッセン"}, Reading{"六百", "ロッピャク"},
        Reading{"3万5千", "サンマン ゴセン"},
        Reading{"1億2345万6789",
                "イチオク ニセン サンビャク ヨンジュー ゴマン ロクセン ナナヒャク ハチジュー キュー"},
        Reading{"10000000000000", "ジュッチョー"}, Reading{"1000万", "イッセンマン"}, Reading{"0", "ゼロ"},
        Reading{"007", "ゼロ ゼロ ナナ"}, Reading{"3.14", "サン テン イチ ヨン"},
        Reading{"-5度", "マイナス ゴド"}, Reading{"1月5日", "イチガツ イツカ"},
        Reading{"4月1日", "シガツ ツイタチ"}, Reading{"二人", "フタリ"}, Reading{"1人", "ヒトリ"},
        Reading{"3本", "サンボン"}, Reading{"1本", "イッポン"}, Reading{"6分", "ロップン"},
        Reading{"10個", "ジュッコ"}, Reading{"20日", "ハツカ"}, Reading{"14日", "ジュー ヨッカ"},
        Reading{"9時", "クジ"}, Reading{"50%", "ゴジュッパーセント"},
        Reading{"1234行目", "セン ニヒャク サンジュー ヨンギョーメ"},
        Reading{"2024年12月25日", "ニセン ニジュー ヨネン ジュー ニガツ ニジュー ゴニチ"},
        Reading{"5〜10人", "ゴカラ ジューニン"},
        // Units and currency signs, ranges, a month in kanji before ツイタチ.
        Reading{"$1,299.99", "セン ニヒャク キュージュー キュー テン キュー キュー ドル"},
        Reading{"￥500", "ゴヒャク エン"}, Reading{"1.5L", "イッテン ゴリットル"},
        Reading{"5 km", "ゴキロメートル"}, Reading{"10時～12時", "ジュージカラ ジュー ニジ"},
        Reading{"1998-2000年", "セン キューヒャク キュージュー ハチカラ ニセンネン"},
        Reading{"3-2", "サン ニ"}, Reading{"三月一日", "サンガツ ツイタチ"},
        Reading{"10%～20%", "ジュッパーセントカラ ニジュッパーセント"},
        Reading{"10%、20%", "ジュッパーセント, ニジュッパーセント"},
        Reading{"$5～$10", "ゴ ドルカラ ジュー ドル"}, Reading{"2.4A", "ニ テン ヨンアンペア"},
        // Latin letters and words.
        Reading{"ABCです", "エー ビー シーデス"}, Reading{"sushiとOK", "スシト オーケー"},
        Reading{"xyz", "エックス ワイ ゼット"},
        // What has no reading is left out, never named.
        Reading{"猫😀です", "ネコデス"}));

// 行 in words about text is a line, ギョー, whichever reading MeCab gives it
// (クダリ, ユキ, or a name when it cuts the compound wrongly); the other
// readings stay where they are right.
INSTANTIATE_TEST_SUITE_P(LinesOfText, JapaneseReading,
                         ::testing::Values(Reading{"コメント行", "コメントギョー"},
                                           Reading{"コメント行と行番号", "コメントギョート ギョー バンゴー"},
                                           Reading{"全行を行内で", "ゼン ギョーヲ ギョーナイデ"},
                                           Reading{"全", "ゼン"}, Reading{"次の行", "ツギノ ギョー"},
                                           Reading{"空行", "クー ギョー"},
                                           Reading{"本文行", "ホン ブンギョー"},
                                           Reading{"入力行", "ニュー リョクギョー"},
                                           Reading{"各行", "カクギョー"}, Reading{"一行目", "イチギョーメ"},
                                           Reading{"大阪行の列車", "オーサカユキノ レッシャ"},
                                           Reading{"ご一行様", "ゴ イッコーサマ"},
                                           Reading{"作業を続行する", "サギョーヲ ゾッコー スル"}));

struct Latin {
    const char* word;
    const char* reading; // the words joined by blanks
};
class JapaneseLatin : public ::testing::TestWithParam<Latin> {};

TEST_P(JapaneseLatin, ReadsAsAJapaneseReaderSaysIt)
{
    // Joining makes a blank inside one element look the same as a boundary between two, so the
    // cases fix the order and sounds of the words, not how the list is divided.
    EXPECT_EQ(Japanese::latinReading(QString::fromUtf8(GetParam().word)).join(u' ').toStdString(),
              GetParam().reading);
}

// HTTPServer parts before the last capital of the run, giving HTTP and Server. In x86_64 the digit
// runs are read as numbers, 86 as ハチジュー ロク, while the letter is spelled. A hyphen is named at the
// start of an option, once for each in --help, but not inside utf-8.
INSTANTIATE_TEST_SUITE_P(
    Words, JapaneseLatin,
    ::testing::Values(
        // Spelled: capitals of up to three letters, or that end as no English word
        // does, and what has no vowel or no English start.
        Latin{"USB", "ユー エス ビー"}, Latin{"HTTP", "エイチ ティー ティー ピー"},
        Latin{"ACPI", "エー シー ピー アイ"}, Latin{"ls", "エル エス"}, Latin{"usb", "ユー エス ビー"},
        Latin{"xyz", "エックス ワイ ゼット"}, Latin{"Wi", "ダブリュー アイ"},
        // Words: capitals that end as English does, English, two-letter words.
        Latin{"PATH", "パス"}, Latin{"ERROR", "エラー"}, Latin{"meeting", "ミーティング"},
        Latin{"Python", "パイソン"}, Latin{"is", "イズ"},
        // A spelled start before what can be said: xterm, ctime.
        Latin{"xterm", "エックス ターム"}, Latin{"ctime", "シー タイム"},
        // Romaji: the known loans and what looks Japanese; English look-alikes stay English.
        Latin{"ramen", "ラーメン"}, Latin{"sushi", "スシ"}, Latin{"konnichiwa", "コンニチワ"},
        Latin{"arigatou", "アリガトー"}, Latin{"time", "タイム"}, Latin{"name", "ネーム"},
        // Parts: CamelCase, joiners, digits, options.
        Latin{"AppleDouble", "アップル ダブル"}, Latin{"HTTPServer", "エイチ ティー ティー ピー サーバー"},
        Latin{"read_file", "リード アンダーバー ファイル"},
        Latin{"index.html", "インデックス ドット エイチ ティー エム エル"},
        Latin{"utf-8", "ユー ティー エフ ハチ"}, Latin{"--help", "ハイフン ハイフン ヘルプ"},
        Latin{"-v", "ハイフン ブイ"}, Latin{"-lt", "ハイフン エル ティー"}, Latin{"-name", "ハイフン ネーム"},
        Latin{"x86_64", "エックス ハチジュー ロク アンダーバー ロクジュー ヨン"}));

// Whatever ASCII word comes, something is said for it, and only katakana.
TEST(JapaneseLatin, NoWordIsDropped)
{
    // These are awkward shapes: signs alone, a letter with a digit, a long run without a vowel,
    // and dots that could be taken for sentence ends.
    std::vector<QString> words = {QStringLiteral("q"),
                                  QStringLiteral("Q"),
                                  QStringLiteral("-"),
                                  QStringLiteral("__"),
                                  QStringLiteral("..."),
                                  QStringLiteral("a1"),
                                  QStringLiteral("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"),
                                  QStringLiteral("C++"),
                                  QStringLiteral("0x1F"),
                                  QStringLiteral("e.g.")};
    // And every printable character alone and in pairs.
    for (char c = '!'; c <= '~'; ++c) {
        // The loop goes over the 94 printable ASCII characters without the blank and adds two
        // words for each, 188 in all.
        words.push_back(QString(QChar(c)));
        // The partner is the character at the same distance from the other end: '!' goes with '~',
        // 'A' with '^', 'a' with '>'. Letters thus meet signs on either side, and the middle of
        // the range gives the letter pairs OP and PO.
        words.push_back(QString(QChar(c)) + QChar('~' - (c - '!')));
    }
    for (const QString& w : words) {
        const QStringList reading = Japanese::latinReading(w);
        // Emptiness is checked on its own because the katakana check below accepts an empty
        // string.
        EXPECT_FALSE(reading.isEmpty()) << w.toStdString();
        EXPECT_TRUE(onlyWhatTheVoiceReads(reading.join(u' '))) << w.toStdString();
    }
}

// The expected text is in the format of spoken(), with " | " between pieces and "~50 " for 50 ms
// of silence.
struct ContextCase {
    const char* markup;
    const char* spoken;
};
class JapaneseContext : public ::testing::TestWithParam<ContextCase> {};

TEST_P(JapaneseContext, ReadsAsTheContextSays)
{
    // These cases take the whole path from markup through the front end to the pieces, unlike the
    // readPlain cases, because the context is given by the tags.
    EXPECT_EQ(spoken(QString::fromUtf8(GetParam().markup)), GetParam().spoken);
}

// The context decides how the same signs are read: 1234 is one number as number_cardinal and four
// digits as number_digit. The three full date orders all come out as year, month, day. A fraction
// says its denominator first, and zero minutes are left out of 12:00. In the announcement, 行目
// stands outside the context tag and still joins the last number word, ヨンギョーメ.
INSTANTIATE_TEST_SUITE_P(
    Ids, JapaneseContext,
    ::testing::Values(
        ContextCase{"<context id=\"number_cardinal\">1234</context>", "セン ニヒャク サンジュー ヨン"},
        ContextCase{"<context id=\"number_digit\">1234</context>", "イチ ニ サン ヨン"},
        ContextCase{"<context id=\"date_ymd\">2024/1/5</context>", "ニセン ニジュー ヨネン イチガツ イツカ"},
        ContextCase{"<context id=\"date_mdy\">12/25/2024</context>",
                    "ニセン ニジュー ヨネン ジュー ニガツ ニジュー ゴニチ"},
        ContextCase{"<context id=\"date_dmy\">1.4.2024</context>", "ニセン ニジュー ヨネン シガツ ツイタチ"},
        ContextCase{"<context id=\"date_md\">3/3</context>", "サンガツ ミッカ"},
        ContextCase{"<context id=\"date_year\">1999</context>", "セン キューヒャク キュージュー キューネン"},
        ContextCase{"<context id=\"time\">9:05</context>", "クジ ゴフン"},
        ContextCase{"<context id=\"time\">12:00</context>", "ジュー ニジ"},
        ContextCase{"<context id=\"number_fraction\">3/4</context>", "ヨンブンノ サン"},
        ContextCase{"<context id=\"phone_number\">03-1234</context>", "ゼロ サン ノ イチ ニ サン ヨン"},
        ContextCase{"<context id=\"currency\">$5</context>", "ゴ ドル"},
        ContextCase{"<context id=\"e-mail_address\">a@b.jp</context>", "エー アット ビー ドット ジェー ピー"},
        // Not a date after all: read plainly, nothing lost.
        ContextCase{"<context id=\"date_ymd\">あした</context>", "アシタ"},
        ContextCase{"<spell>ABC</spell>", "エー ビー シー"},
        // The line-number announcement with the default settings.
        ContextCase{"<pitch absmiddle=\"0\"><context ID = \"number_cardinal\">1234</context>行目<silence "
                    "msec=\"50\"/></pitch>",
                    "セン ニヒャク サンジュー ヨンギョーメ | ~50 "},
        ContextCase{"<pron sym=\"ヒトトセ\">一年</pron>", "ヒトトセ"},
        ContextCase{"<pron sym=\"サテ\"/>それでは", "サテ ソレデワ"},
        // Symbols the voice cannot use: the enclosed text is read.
        ContextCase{"<pron sym=\"hello\">一年</pron>", "イチネン"}));

TEST(JapanesePunctuation, NamedWithFlag64)
{
    // The flag is passed without SVSFIsXML. A mark's name is added to the pause it makes and does
    // not replace it: 、 gives テン followed by the comma, and 。 gives マル followed by the full stop.
    EXPECT_EQ(spoken(QStringLiteral("はい、そう。"), SVSFNLPSpeakPunc), "ハイ テン, ソー マル.");
    EXPECT_EQ(spoken(QStringLiteral("a+b"), SVSFNLPSpeakPunc), "エー プラス ビー");
}

TEST(JapaneseText, TextFromManyThreadsReadsTheSame)
{
    // Each voice object reads on a thread of its own, each with its own tagger.
    const QString text = QStringLiteral("今日は良い天気です。1234行目");
    // The reference is read before any thread starts, so it cannot be affected by the concurrent
    // readings it is compared with.
    const QString expected = Japanese::readPlain(text);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start. Each thread writes only its own
    // element and nothing reallocates, so no lock is needed.
    std::vector<QString> results(4);
    // The index is captured by value because the loop goes on changing it while the threads run.
    // The text and results are captured by reference and outlive the threads, which are joined
    // below.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            // Repeating keeps the four threads in the reader at the same time; the last reading of
            // each is the one compared.
            for (int k = 0; k < 50; ++k)
                results[i] = Japanese::readPlain(text);
        });
    // Joining must come before the results are read, and before the vector of threads is
    // destroyed, since destroying a joinable std::thread ends the program.
    for (std::thread& t : threads)
        t.join();
    for (const QString& r : results)
        EXPECT_EQ(r, expected);
}

TEST(JapaneseText, LongHostileTextKeepsToKatakana)
{
    // Each copy ends in a high surrogate with no partner: the next copy starts with 漢, and the
    // last one ends the text. The reader has to get past broken UTF-16 2000 times.
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("漢字かなカナABC123１２３、。！？「」<>&%$#@~^|\\\t\n\u3000😀") + QChar(0xD800);
    const QString out = Japanese::readPlain(text);
    EXPECT_FALSE(out.isEmpty());
    EXPECT_TRUE(onlyWhatTheVoiceReads(out));
}

// The letters and digits of a text that no spoken word covers, as "U+XXXX" list.
QString unsaid(const QString& text)
{
    // The whole text is one plain span. The begin and end of each word are offsets into this text
    // in UTF-16 units, with end exclusive, and that is what lets coverage be checked at all.
    const std::vector<SpokenWord> words =
        Japanese::read(text, {ReadingSpan{0, int(text.size()), ReadingContext::Plain, false}}, false);
    std::vector<bool> said(std::size_t(text.size()), false);
    for (const SpokenWord& w : words) {
        EXPECT_TRUE(onlyWhatTheVoiceReads(w.text)) << w.text.toStdString();
        // The bounds are clamped so that a wrong offset shows up as an unsaid letter and not as a
        // write outside the vector. A word with empty text marks nothing: covering a letter
        // without a sound does not count as saying it.
        for (int i = std::max(0, w.begin); i < std::min(w.end, int(text.size())) && !w.text.isEmpty(); ++i)
            said[std::size_t(i)] = true;
    }
    QString missing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The length is tested before the next unit is read, so a high surrogate at the very end
        // is taken as a single unit.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        // Only letters and numbers must be said, so punctuation and variation selectors may be
        // passed over. For a pair, the flag of its first unit decides. The cap is tested before
        // appending: at seven characters an entry, the list stops after 58 of them, which keeps a
        // failure message readable.
        if (QChar::isLetterOrNumber(c) && !said[std::size_t(i)] && missing.size() < 400)
            missing += QStringLiteral("U+%1 ").arg(uint(c), 4, 16, QLatin1Char('0'));
        // This steps over the low half of a pair; the loop's own increment passes the first.
        i += pair ? 1 : 0;
    }
    return missing;
}

QString fromUcs4(char32_t c)
{
    // The length is passed because the single value has no terminator. Above U+FFFF the result
    // holds two UTF-16 units.
    return QString::fromUcs4(&c, 1);
}

// Every kanji, kana, Latin letter and digit is said as something, whether
// the dictionary knows it or not: all of JIS levels 1 and 2, a sample of
// the rarer extensions, variants, glyph selectors, half- and full-width forms.
TEST(JapaneseText, NoLetterOrDigitIsLeftUnsaid)
{
    // In EUC-JP the kanji of JIS levels 1 and 2 are two-byte codes in rows B0 to F4, with 94 cells
    // each. All 69 rows are generated, 6486 codes, including cells that have no character.
    QByteArray euc;
    for (int row = 0xB0; row <= 0xF4; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell)
            euc.append(char(row)).append(char(cell));
    }
    QStringDecoder decoder("EUC-JP");
    // EUC-JP is not one of the encodings built into Qt; it depends on ICU support, so asking for
    // it by name can fail.
    ASSERT_TRUE(decoder.isValid());
    QString jis = decoder.decode(euc);
    // Unassigned cells decode to the replacement character and are dropped. The size check after
    // this stops the test from passing on a list that lost most of its kanji.
    jis.remove(QChar::ReplacementCharacter);
    ASSERT_GT(jis.size(), 6300);

    // Kanji in runs of three between kana, and each standing alone.
    QString runs, alone;
    // These kanji each take one UTF-16 unit, so indexing by unit never splits one.
    for (qsizetype i = 0; i < jis.size(); ++i) {
        runs += jis[i];
        // A の follows indexes 2, 5, 8 and so on. The runs of three are mostly not real words, so
        // the analyser has to cope with compounds it cannot look up.
        if (i % 3 == 2)
            runs += u'の';
        alone += jis[i] + QStringLiteral("を");
    }
    QString rare;
    // A step of 97 takes 68 kanji from Extension A, each closed off by a comma.
    for (char32_t c = 0x3400; c <= 0x4DB5; c += 97)
        rare += fromUcs4(c) + QStringLiteral("、");
    // A step of 409 gives 105 places in Extension B, with two neighbouring kanji at each. Every
    // one is a surrogate pair, so this also tests pairs that directly follow each other.
    for (char32_t c = 0x20000; c <= 0x2A6D6; c += 409)
        rare += fromUcs4(c) + fromUcs4(c + 1) + QStringLiteral("を");
    // The two selectors differ in length: U+E0100 takes two units and U+FE00 one. The ⽇ here is
    // the Kangxi radical, not the ordinary 日.
    rare += QStringLiteral("𠮷野家、葛") + fromUcs4(0xE0100) + QStringLiteral("飾区、辻") + fromUcs4(0xFE00) +
            QStringLiteral("さん、髙橋、⽇本、檸檬");
    QString kana;
    // The kana follow in code order with nothing between them, small ones included, so words
    // cannot be relied on to cover them.
    for (char16_t c = 0x3041; c <= 0x3096; ++c)
        kana += QChar(c);
    for (char16_t c = 0x30A1; c <= 0x30FA; ++c)
        kana += QChar(c);
    kana += QStringLiteral("ー、いすゞ、こゝろ、ｶﾞｲﾄﾞﾌﾞｯｸ、ﾊﾟﾝ、ｱｲｳｴｵ");
    const QString latin = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 ＡＢＣｘｙｚ ０１２９");

    // The start of the text is printed on failure to tell which of the five it was.
    for (const QString& text : {runs, alone, rare, kana, latin})
        EXPECT_EQ(unsaid(text).toStdString(), "") << text.left(40).toStdString();
}

// Kanji the dictionary does not know: variants as their common form, the
// rest by KANJIDIC, and positions that still cover what is written.
TEST(JapaneseKanji, UnknownKanjiAreReadByTheirOwnReadings)
{
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("鑿を使う")).toStdString(), "ノミヲ ツカウ");
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("髙橋")).toStdString(), "タカハシ");
    // A supplementary kanji and a selector keep their UTF-16 length.
    const QString text = QStringLiteral("𠮷野家と辻") + fromUcs4(0xE0100) + QStringLiteral("さん");
    const std::vector<SpokenWord> words =
        Japanese::read(text, {ReadingSpan{0, int(text.size()), ReadingContext::Plain, false}}, false);
    // This has to stop the test, as front() and back() on an empty vector are undefined.
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.front().text.toStdString(), "ヨシノヤ");
    EXPECT_EQ(words.front().begin, 0);
    // 𠮷 is a surrogate pair, so 𠮷野家 ends at 4. Offsets counted after replacing it with 吉, which is
    // one unit, would give 3.
    EXPECT_EQ(words.front().end, 4);
    // The text has ten units, two of them the selector. The last word must end at the end of what
    // was written, although the selector adds no word of its own.
    EXPECT_EQ(words.back().end, int(text.size()));
    QStringList said;
    for (const SpokenWord& w : words)
        said << w.text;
    EXPECT_EQ(said.join(u' ').toStdString(), "ヨシノヤ ト ツジ サン");
}

TEST(KanjiVariants, CommonForms)
{
    EXPECT_EQ(KanjiVariants::commonForm(U'髙'), U'高');
    EXPECT_EQ(KanjiVariants::commonForm(U'𠮷'), U'吉');
    EXPECT_EQ(KanjiVariants::commonForm(U'﨑'), U'崎');
    EXPECT_EQ(KanjiVariants::commonForm(0x2F47), U'日'); // a Kangxi radical
    EXPECT_EQ(KanjiVariants::commonForm(0xF91F), U'蘭'); // a compatibility ideograph
    // Zero means that there is no other form to put in place: 高 is already the common one, and あ
    // is not a kanji. It is not a character to read.
    EXPECT_EQ(KanjiVariants::commonForm(U'高'), 0u);
    EXPECT_EQ(KanjiVariants::commonForm(U'あ'), 0u);
    EXPECT_TRUE(KanjiVariants::isVariationSelector(0xE0100));
    EXPECT_FALSE(KanjiVariants::isVariationSelector(U'葛'));
}

TEST(Kanjidic, ReadsTheFirstOnAndKunOfEachKanji)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kanjidic"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringEncoder encoder("EUC-JP");
    // A row holds the kanji, its codes, the on readings in katakana, the kun readings in hiragana
    // and the meanings in braces. Each row is there for one rule checked below, such as a missing
    // kun reading for 檸 or a leading hyphen for 乃.
    file.write(
        encoder.encode(QStringLiteral("# KANJIDIC test/\n"
                                      "橋 3636 U6a4b B75 G3 S16 Yqiao2 Wgyo キョウ はし T1 ばせ {bridge}\n"
                                      "描 4941 U63cf B64 G8 S11 Ymiao2 ビョウ えが.く か.く {draw}\n"
                                      "檸 5D26 U6ab8 B75 S18 ネイ ドウ {lemon tree}\n"
                                      "乃 4735 U4e43 B4 G9 ダイ ナイ -の {from}\n"
                                      "鑿 6F4F U947f B167 S27 サク のみ うが.つ {chisel}\n")));
    // Closing flushes the buffered rows to disk; the table opens the file by path and could
    // otherwise find it incomplete.
    file.close();
    const Kanjidic table(path);
    // Five kanji rows count, and the line starting with # does not.
    EXPECT_EQ(table.size(), 5u);
    // The reading is stored as it is spoken: キョウ in the file becomes キョー, with the long mark.
    EXPECT_EQ(table.on(U'橋').toStdString(), "キョー");
    EXPECT_EQ(table.kun(U'橋').toStdString(), "ハシ"); // names after T1 are not readings
    // The kun reading is cut at the dot, where the written ending starts: えが.く gives エガ. The
    // second reading, か.く, is ignored.
    EXPECT_EQ(table.kun(U'描').toStdString(), "エガ");
    EXPECT_EQ(table.kun(U'檸').toStdString(), "");
    EXPECT_EQ(table.kun(U'乃').toStdString(), "ノ");
    EXPECT_EQ(table.kun(U'鑿').toStdString(), "ノミ");
    // A kanji absent from the table gives an empty string, the same answer as a kanji that lacks
    // this kind of reading.
    EXPECT_EQ(table.on(U'高').toStdString(), "");
    // A file that cannot be opened gives an empty table.
    EXPECT_TRUE(Kanjidic(dir.filePath(QStringLiteral("missing"))).empty());
    // The installed file covers JIS levels 1 and 2.
    EXPECT_GT(Kanjidic::shared().size(), 6000u);
}

// E-mail addresses and URLs in plain text are read as one address each:
// their signs are said, and their dots end no sentence and make no pause.
TEST(JapaneseAddress, AddressesInPlainTextStayWhole)
{
    struct Case {
        const char* text;
        const char* said;
    };
    // No blank is needed to end an address: in the first two cases it stops where the Japanese
    // begins, and the particles で and へ are still read as デ and エ.
    for (const Case& c : {
             Case{"www.google.co.jpで検索。", "ダブリュー ダブリュー ダブリュー ドット グーグル ドット "
                                              "シーオー ドット ジェー ピー デ ケンサク."},
             Case{"メールはinfo@a.jpへ。", "メールワ インフォ アット エー ドット ジェー ピー エ."},
             Case{"http://a.jp/b?c=1&d=2#e を見て",
                  "エイチ ティー ティー ピー コロン スラッシュ スラッシュ エー ドット ジェー ピー "
                  "スラッシュ ビー クエスチョン シー イコール イチ アンド ディー イコール ニ シャープ イー "
                  "ヲ ミテ"},
         })
        EXPECT_EQ(Japanese::readPlain(QString::fromUtf8(c.text)).toStdString(), c.said);

    TextFrontEnd frontEnd(TestVoices::resolve);
    const QString text =
        QStringLiteral("詳しくはhttps://www.example.jp/a.htmlかinfo@example.comへ。次のページ");
    const FrontEndResult r = frontEnd.prepare(text, 0, TestVoices::byId(QStringLiteral("espeak-ng/ja")));
    // The addresses hold four dots between them, yet only 。 ends a sentence. The second sentence
    // is 次のページ, which has no closing mark.
    ASSERT_EQ(r.sentences.size(), 2u);
    // The length includes the 。 itself, hence the added one.
    EXPECT_EQ(r.sentences[0].length, text.indexOf(u'。') + 1);
    // The first full stop found is also the last, so the dots of the addresses left none in the
    // spoken text.
    EXPECT_EQ(spoken(text).find('.'), spoken(text).rfind('.'));
}

struct Counted {
    const char* digits;
    const char* counter;
    const char* reading;
};
class JapaneseCounter : public ::testing::TestWithParam<Counted> {};

TEST_P(JapaneseCounter, SoundChanges)
{
    const QStringList parts =
        Numbers::japaneseWithCounter(GetParam().digits, QString::fromUtf8(GetParam().counter), true);
    EXPECT_EQ(parts.join(u' ').toStdString(), GetParam().reading);
}

// The sound depends on both the number and the counter: 本 is ポン after 1, ボン after 3 and ホン after
// 4, while 分 is プン after 3 and 4. Larger numbers go by their last part, so 300本 ends in ビャッポン.
// Some words do not carry over: 24日 keeps ヨッカ, but 17日 and 19日 use ニチ, and 11人 is イチニン, not ヒトリ.
INSTANTIATE_TEST_SUITE_P(
    Table, JapaneseCounter,
    ::testing::Values(
        Counted{"1", "本", "イッポン"}, Counted{"3", "本", "サンボン"}, Counted{"4", "本", "ヨンホン"},
        Counted{"8", "本", "ハッポン"}, Counted{"1000", "本", "センボン"}, Counted{"3", "分", "サンプン"},
        Counted{"4", "分", "ヨンプン"}, Counted{"7", "時", "シチジ"}, Counted{"4", "月", "シガツ"},
        Counted{"1", "日", "ツイタチ"}, Counted{"24", "日", "ニジュー ヨッカ"}, Counted{"2", "つ", "フタツ"},
        Counted{"20", "歳", "ハタチ"}, Counted{"3", "階", "サンガイ"}, Counted{"1", "か月", "イッカゲツ"},
        Counted{"100", "匹", "ヒャッピキ"}, Counted{"4", "人", "ヨニン"},
        Counted{"11", "人", "ジュー イチニン"},
        // Counters whose sound changes differ from 本's.
        Counted{"300", "本", "サンビャッポン"}, Counted{"1", "泊", "イッパク"}, Counted{"2", "泊", "ニハク"},
        Counted{"3", "泊", "サンパク"}, Counted{"3", "羽", "サンバ"}, Counted{"1", "羽", "イチワ"},
        Counted{"3", "足", "サンゾク"}, Counted{"3", "軒", "サンゲン"}, Counted{"1", "着", "イッチャク"},
        Counted{"1", "丁目", "イッチョーメ"}, Counted{"10", "歳", "ジュッサイ"},
        Counted{"17", "日", "ジュー シチニチ"}, Counted{"19", "日", "ジュー クニチ"},
        // Units: only ジュー (and ヒャク before キロ) takes the small ッ.
        Counted{"1", "kg", "イチキログラム"}, Counted{"60", "kg", "ロクジュッキログラム"},
        Counted{"8", "km", "ハチキロメートル"}, Counted{"100", "km", "ヒャッキロメートル"},
        Counted{"30", "cm", "サンジュッセンチメートル"}, Counted{"1", "cm", "イッセンチメートル"},
        Counted{"50", "Hz", "ゴジュッヘルツ"}, Counted{"1", "%", "イッパーセント"},
        Counted{"6", "%", "ロクパーセント"}, Counted{"100", "%", "ヒャクパーセント"},
        Counted{"25", "℃", "ニジュー ゴド"}, Counted{"16", "GB", "ジュー ロクギガバイト"}));

TEST(JapaneseCounter, AUnitLetterIsNotTheStartOfAWord)
{
    // The result is the length of the counter at the start of the text, or 0 for none. The longest
    // match wins, so "mm" gives 2. A Latin letter or digit right after the unit rules it out, as
    // in "min" and "W1H", while Japanese text may follow directly.
    EXPECT_EQ(Numbers::japaneseCounterLength(u"mです"), 1);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"mm"), 2);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"min"), 0);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"kWh"), 3);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"Gbps回線"), 4);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"GBit"), 0);
    EXPECT_EQ(Numbers::japaneseCounterLength(u"W1H"), 0);
}

TEST(JapaneseCounter, HowManyTakesTheSoundAfterN)
{
    const std::pair<const char*, const char*> cases[] = {
        {"本", "ナンボン"}, {"分", "ナンプン"},    {"匹", "ナンビキ"}, {"階", "ナンガイ"},
        {"杯", "ナンバイ"}, {"軒", "ナンゲン"},    {"足", "ナンゾク"}, {"泊", "ナンパク"},
        {"人", "ナンニン"}, {"ヶ月", "ナンカゲツ"}};
    for (const auto& [counter, reading] : cases)
        EXPECT_EQ(Numbers::japaneseHowMany(QString::fromUtf8(counter)).join(u' ').toStdString(), reading)
            << counter;
    // Through the reader: 何 before 百 and 千, and 何 that counts nothing.
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("何百人")).toStdString(), "ナンビャクニン");
    // Two changes follow each other: 千 becomes ゼン after ナン, and 本 then becomes ボン after ゼン.
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("何千本")).toStdString(), "ナンゼンボン");
    // 分 is part of a fraction here, so it stays ブン; as minutes it would be ナンプン.
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("何分の一")).toStdString(), "ナンブンノ イチ");
    EXPECT_EQ(Japanese::readPlain(QStringLiteral("何か")).toStdString(), "ナニカ");
    // 着 belongs to a verb here and is not the counter for clothes. Only the absence of チャク is
    // checked, so the rest of the reading is left open.
    EXPECT_FALSE(Japanese::readPlain(QStringLiteral("何着ていく")).contains(QStringLiteral("チャク")));
}

TEST(JapaneseNumbers, DecimalsTakeTheSoundOfThePoint)
{
    // The point changes the number before it: イチ and テン merge into イッテン, and 10.5 gives ジュッテン,
    // while サン stays apart. The counter joins the last decimal digit. A whole part of 0 is レイ
    // here, although a lone 0 is read ゼロ.
    EXPECT_EQ(Numbers::japaneseDecimal("1", "5", u"L").join(u' ').toStdString(), "イッテン ゴリットル");
    EXPECT_EQ(Numbers::japaneseDecimal("10", "5", u"倍").join(u' ').toStdString(), "ジュッテン ゴバイ");
    EXPECT_EQ(Numbers::japaneseDecimal("3", "14").join(u' ').toStdString(), "サン テン イチ ヨン");
    EXPECT_EQ(Numbers::japaneseDecimal("0", "5", u"本").join(u' ').toStdString(), "レイ テン ゴホン");
}

// The length is the number of UTF-16 units the form takes from pos, so the text after it can be
// read on. Empty words go with a length of 0.
struct Written {
    const char* text;
    int pos;           // where the number starts
    const char* words; // "": not a written form; read as plain numbers
    int length;
};
class JapaneseWrittenNumber : public ::testing::TestWithParam<Written> {};

TEST_P(JapaneseWrittenNumber, ReadsAsItsForm)
{
    const Written& w = GetParam();
    // The whole text is passed along with the position because what stands before the number
    // matters: 〒 makes 100-0001 a postal code and 町 makes 4-5 an address, while the v in v1.2.3
    // rules the form out.
    const Numbers::Formatted f = Numbers::japaneseFormatted(QString::fromUtf8(w.text), w.pos);
    EXPECT_EQ(f.words.join(u' ').toStdString(), w.words);
    EXPECT_EQ(f.length, w.length);
}

// The length covers all that is spoken: 9:00~17:00 takes 4 + 1 + 5 = 10 units, and 12/24(火) takes
// 8 with its weekday. Impossible values are refused whole, so 2024/2/30 gives nothing while
// 2024.2.29, a leap day, is read. Minutes need two digits: 3:1 is a ratio, タイ.
INSTANTIATE_TEST_SUITE_P(
    Forms, JapaneseWrittenNumber,
    ::testing::Values(
        // Times, with the sounds of 分, and their ranges.
        Written{"10:30", 0, "ジュージ サンジュップン", 5}, Written{"9:00", 0, "クジ", 4},
        Written{"8:04:05", 0, "ハチジ ヨンプン ゴビョー", 7},
        Written{"9:00~17:00です", 0, "クジカラ ジュー シチジ", 10},
        Written{"10:00-12:00", 0, "ジュージカラ ジュー ニジ", 11}, Written{"9:00~。", 0, "クジカラ", 5},
        Written{"3:1で", 0, "サン タイ イチ", 3}, Written{"25:00", 0, "", 0},
        // Dates from the year down; a month and day only where they are valid.
        Written{"2023/12/25に", 0, "ニセン ニジュー サンネン ジュー ニガツ ニジュー ゴニチ", 10},
        Written{"2024-03-01", 0, "ニセン ニジュー ヨネン サンガツ ツイタチ", 10},
        Written{"2024.2.29", 0, "ニセン ニジュー ヨネン ニガツ ニジュー クニチ", 9},
        Written{"2024/2/30", 0, "", 0}, Written{"2024/13/45", 0, "", 0},
        Written{"12/25は", 0, "ジュー ニガツ ニジュー ゴニチ", 5},
        Written{"12/24(火)", 0, "ジュー ニガツ ニジュー ヨッカ カヨービ", 8}, Written{"12/25/2024", 0, "", 0},
        Written{"13/45", 0, "", 0},
        // Fractions where an amount is spoken of.
        Written{"1/2の確率", 0, "ニブンノ イチ", 3}, Written{"約1/3", 1, "サンブンノ イチ", 3},
        Written{"3/4以上", 0, "ヨンブンノ サン", 3},
        // Phone numbers and postal codes digit by digit, addresses and versions.
        Written{"03-1234-5678", 0, "ゼロサン ノ イチニーサンヨン ノ ゴーロクナナハチ", 12},
        Written{"0120-123-456", 0, "ゼロイチニーゼロ ノ イチニーサン ノ ヨンゴーロク", 12},
        Written{"03-1234", 0, "", 0}, Written{"〒100-0001", 1, "イチゼロゼロ ノ ゼロゼロゼロイチ", 8},
        Written{"100-0001", 0, "", 0}, Written{"区1-2-3", 1, "イチノ ニノ サン", 5},
        Written{"本町4-5", 2, "ヨンノ ゴ", 3}, Written{"4-5", 0, "", 0},
        Written{"1.2.3", 0, "イッテン ニ テン サン", 5},
        // Inside a longer word or run of digits: not a form of its own.
        Written{"v1.2.3", 1, "", 0}, Written{"12/25", 3, "", 0},
        Written{"TEL03-1234-5678", 3, "ゼロサン ノ イチニーサンヨン ノ ゴーロクナナハチ", 12}));

TEST(JapaneseNumbers, AnySizeAndKanji)
{
    EXPECT_EQ(Numbers::japaneseCardinal("100000000").join(u' ').toStdString(), "イチオク");
    EXPECT_EQ(Numbers::japaneseCardinal("10000000000000000").join(u' ').toStdString(), "イッケイ");
    // Beyond the named units, digit by digit rather than wrong.
    EXPECT_EQ(Numbers::japaneseCardinal(std::string(30, '1')).size(), 30);
    // Kanji numbers come in two styles, with units (二千 + 二十 + 四) and as plain digits (二〇二四), and
    // both give the same string.
    EXPECT_EQ(Numbers::fromKanji(u"二千二十四"), "2024");
    EXPECT_EQ(Numbers::fromKanji(u"二〇二四"), "2024");
    EXPECT_EQ(Numbers::fromKanji(u"一億二千万"), "120000000");
    // A unit repeated with no digit is not a number, and the empty string says so.
    EXPECT_EQ(Numbers::fromKanji(u"万万"), "");
}

TEST(EnglishNumbers, Words)
{
    EXPECT_EQ(Numbers::englishCardinal("1234").toStdString(), "one thousand two hundred thirty-four");
    // Only the last word takes the ordinal form: twenty stays and one becomes first.
    EXPECT_EQ(Numbers::englishOrdinal("21").toStdString(), "twenty-first");
    EXPECT_EQ(Numbers::englishOrdinal("12").toStdString(), "twelfth");
    // A year is read as two pairs, 20 and 24. When the second pair is below ten, 1905 puts "oh" in
    // between, but 2005 is read as a plain number.
    EXPECT_EQ(Numbers::englishYear("2024").toStdString(), "twenty twenty-four");
    EXPECT_EQ(Numbers::englishYear("2005").toStdString(), "two thousand five");
    EXPECT_EQ(Numbers::englishYear("1905").toStdString(), "nineteen oh five");
}

// The language is a Windows language id: 0x411 is Japanese, 0x409 US English and 0x407 German. For
// a pronunciation that is not valid, the speakable text is expected to be empty.
struct Phones {
    int language;
    const char* pronunciation;
    bool valid;
    const char* speakable;
};
class PhoneConversion : public ::testing::TestWithParam<Phones> {};

TEST_P(PhoneConversion, AcceptsOnlyThePhoneSet)
{
    const Phones& p = GetParam();
    const QString text = QString::fromUtf8(p.pronunciation);
    const std::vector<int> ids = PhoneConvert::phoneToId(p.language, text);
    // An empty id list means refusal. One unknown symbol refuses the whole pronunciation: "h eh
    // xx" gives nothing, not the part before xx.
    EXPECT_EQ(!ids.empty(), p.valid);
    EXPECT_EQ(PhoneConvert::toSpeakable(p.language, text).toStdString(), p.speakable);
    if (p.valid) {
        // Ids read back as the symbols, blanks aside.
        QString squeezed = text;
        squeezed.remove(u' ');
        // Ids keep what the speakable text drops, such as accent and stress marks, so the round
        // trip is compared with the input. Case is lost on the way: "K AE 1 T" comes back as
        // "kae1t" once its blanks are removed.
        EXPECT_EQ(PhoneConvert::idToPhone(p.language, ids).remove(u' '), squeezed.toLower());
    }
}

// In Japanese, + and ' leave no trace in the speakable text, | becomes a blank and _ a comma. The
// mark ヽ repeats the kana before it and ヾ repeats it voiced, so サヾ gives サザ. Marks that need
// something before them are refused at the start, as in ーカ and "1 k ae t". The German id is
// refused even for symbols valid in English.
INSTANTIATE_TEST_SUITE_P(
    Sets, PhoneConversion,
    ::testing::Values(Phones{0x411, "ヒトトセ", true, "ヒトトセ"},
                      Phones{0x411, "コ'ンニチワ", true, "コンニチワ"},
                      Phones{0x411, "ア+イ|ウ_エ.", true, "アイ ウ, エ."},
                      Phones{0x411, "サヽ", true, "ササ"}, Phones{0x411, "サヾ", true, "サザ"},
                      Phones{0x411, "カー", true, "カー"}, Phones{0x411, "ーカ", false, ""},
                      Phones{0x411, "ひらがな", false, ""}, Phones{0x411, "'", false, ""},
                      Phones{0x411, "", false, ""}, Phones{0x409, "h eh 1 l ow", true, "heloh"},
                      Phones{0x409, "K AE 1 T", true, "kat"}, Phones{0x409, "1 k ae t", false, ""},
                      Phones{0x409, "h eh xx", false, ""}, Phones{0x409, "[[h@l'oU]]", false, ""},
                      Phones{0x407, "h eh", false, ""}));

TEST(PhoneConversion, EspeakPhonemesComeOnlyFromTheTable)
{
    // The stress digit follows its vowel in the input, but eSpeak NG wants the mark before it, so
    // "eh 1" becomes 'E.
    EXPECT_EQ(PhoneConvert::toEspeakPhonemes(QStringLiteral("h eh 1 l ow")).toStdString(), "[[h'EloU]]");
    // Double brackets open and close phoneme input in eSpeak NG. Input that holds them gives an
    // empty result, so they cannot end the block early or start another.
    EXPECT_EQ(PhoneConvert::toEspeakPhonemes(QStringLiteral("]] [[ x")).toStdString(), "");
}

} // namespace
