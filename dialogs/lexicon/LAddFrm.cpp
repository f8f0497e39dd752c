// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/lexicon/LAddFrm.h"

#include "speech/platform/Lexicon.h"

namespace {

// Each katakana symbol with its sound in romaji, as the table shows them.
constexpr const char* kSymbols[][2] = {
    {"ァ", "a"},   {"ア", "a"},   {"ィ", "i"},  {"イ", "i"},  {"ゥ", "u"},   {"ウ", "u"},  {"ェ", "e"},
    {"エ", "e"},   {"ォ", "o"},   {"オ", "o"},  {"カ", "ka"}, {"ガ", "ga"},  {"キ", "ki"}, {"ギ", "gi"},
    {"ク", "ku"},  {"グ", "gu"},  {"ケ", "ke"}, {"ゲ", "ge"}, {"コ", "ko"},  {"ゴ", "go"}, {"サ", "sa"},
    {"ザ", "za"},  {"シ", "shi"}, {"ジ", "ji"}, {"ス", "su"}, {"ズ", "zu"},  {"セ", "se"}, {"ゼ", "ze"},
    {"ソ", "so"},  {"ゾ", "zo"},  {"タ", "ta"}, {"ダ", "da"}, {"チ", "chi"}, {"ヂ", "di"}, {"ッ", "q"},
    {"ツ", "tsu"}, {"ヅ", "du"},  {"テ", "te"}, {"デ", "de"}, {"ト", "to"},  {"ド", "do"}, {"ナ", "na"},
    {"ニ", "ni"},  {"ヌ", "nu"},  {"ネ", "ne"}, {"ノ", "no"}, {"ハ", "ha"},  {"バ", "ba"}, {"パ", "pa"},
    {"ヒ", "hi"},  {"ビ", "bi"},  {"ピ", "pi"}, {"フ", "hu"}, {"ブ", "bu"},  {"プ", "pu"}, {"ヘ", "he"},
    {"ベ", "be"},  {"ペ", "pe"},  {"ホ", "ho"}, {"ボ", "bo"}, {"ポ", "po"},  {"マ", "ma"}, {"ミ", "mi"},
    {"ム", "mu"},  {"メ", "me"},  {"モ", "mo"}, {"ャ", "ya"}, {"ヤ", "ya"},  {"ュ", "yu"}, {"ユ", "yu"},
    {"ョ", "yo"},  {"ヨ", "yo"},  {"ラ", "ra"}, {"リ", "ri"}, {"ル", "ru"},  {"レ", "re"}, {"ロ", "ro"},
    {"ワ", "wa"},  {"ヰ", "wi"},  {"ヱ", "we"}, {"ヲ", "wo"}, {"ン", "nn"},  {"ヴ", "vu"}, {"ヵ", "ka"},
    {"ヶ", "ke"}};

// Supplies the Japanese texts, parts of speech, accent and phrase marks and the katakana table to
// the shared word entry form. The table becomes part of the layout, the layout is handed to the
// base class constructor, and the form's own constructor then picks up the twelve mark buttons by
// number. The marks in the layout and the button members have to stay in the same order.
QStringList symbolTable()
{
    QStringList lines{QStringLiteral("表記 【音】"), QStringLiteral("----------")};
    // Kana take several bytes each in UTF-8, so they need fromUtf8; fromLatin1 would make a
    // separate character of every byte. "カ" becomes the kana, a full-width space, a plain space
    // and "【ka】".
    for (const auto& [kana, sound] : kSymbols)
        lines << QString::fromUtf8(kana) + QStringLiteral("\u3000 【") + QString::fromUtf8(sound) +
                     QStringLiteral("】");
    return lines;
}

WordEntryLayout entryLayout()
{
    // The values are matched by position, so their order must follow WordEntryLayout. 1041 is the
    // Windows language number of Japanese. The number beside each part of speech, not its caption,
    // is what the lexicon works with, so a caption can be reworded without changing what is
    // stored.
    return {"語句",
            "区分",
            "発音",
            "発音表記に使用できる記号",
            "一般",
            "特殊",
            "Orvel - 語句の追加 （日本語）",
            "Orvel - 語句の修正 （日本語）",
            "発音表記に誤りがあります",
            310,
            1041,
            true,
            {{"名詞 (Noun)", SPSNoun},
             {"動詞 (Verb)", SPSVerb},
             {"修飾語 (Modifier)\u3000形容詞・副詞など", SPSModifier},
             {"機能語 (Function)\u3000接続詞・助動詞・代名詞など", SPSFunction},
             {"間投語 (Interjection）\u3000感嘆詞など", SPSInterjection},
             {"未定義 (Unknown)", SPSUnknown}},
            {{"アクセントの位置", "'"},
             {"アクセントの境目", "+"},
             {"フレーズの境目", "|"},
             {"文の終り（通常）", "."},
             {"文の終り（疑問）", "?"},
             {"文の終り（感嘆）", "!"},
             {"間を置く", "_"},
             {"半濁音", "\u309C"},
             {"中点", "\u30FB"},
             {"長音", "\u30FC"},
             {"繰り返し（通常）", "\u30FD"},
             {"繰り返し（濁音）", "\u30FE"}},
            symbolTable()};
}

} // namespace

TLAddForm::TLAddForm(const DialogContext& context, QWidget* parent)
    : WordEntryForm(context, entryLayout(), parent)
{
    setObjectName(QStringLiteral("LAddForm"));
    QPushButton** buttons[] = {&Button1, &Button2, &Button3, &Button4,  &Button5,  &Button6,
                               &Button7, &Button8, &Button9, &Button10, &Button11, &Button12};
    // Mark numbers start at 1: Button1 gets the first mark of the layout, "'", and Button12 the
    // twelfth, the voiced repeat mark. The limit, the array and the layout's list must change
    // together.
    for (int i = 0; i < 12; ++i)
        *buttons[i] = markButton(i + 1);
    FormCreate();
}
