// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/lexicon/LAdd2Frm.h"

#include "speech/platform/Lexicon.h"

namespace {

// Each phoneme symbol with an example word, its sound in brackets.
constexpr const char* kSymbols[][2] = {
    {"aa", "f[a]ther"}, {"ae", "c[a]t"},  {"ah", "c[u]t"},  {"ao", "d[o]g"},  {"aw", "f[ou]l"},
    {"ax", "a[g]o"},    {"ay", "b[i]te"}, {"b", "b[i]g"},   {"ch", "[ch]in"}, {"d", "[d]ig"},
    {"dh", "[th]en"},   {"eh", "p[e]t"},  {"er", "f[ur]"},  {"ey", "[a]te"},  {"f", "[f]ork"},
    {"g", "[g]ut"},     {"h", "[h]elp"},  {"ih", "f[i]ll"}, {"iy", "f[ee]l"}, {"jh", "[j]oy"},
    {"k", "[c]ut"},     {"l", "[l]id"},   {"m", "[m]at"},   {"n", "[n]o"},    {"ng", "si[ng]"},
    {"ow", "g[o]"},     {"oy", "t[oy]"},  {"p", "[p]ut"},   {"r", "[r]ed"},   {"s", "[s]it"},
    {"sh", "[sh]e"},    {"t", "[t]alk"},  {"th", "[th]in"}, {"uh", "b[oo]k"}, {"uw", "t[oo]"},
    {"v", "[v]at"},     {"w", "[w]ith"},  {"y", "[y]ard"},  {"z", "[z]ap"},   {"zh", "plea[s]ure"}};

// Supplies the English (US) texts, parts of speech, pronunciation marks and symbol table to the
// shared word entry form. The symbol table is built into the layout, the layout goes to the base
// class constructor, and the form's own constructor then fetches the mark buttons by number. The
// order of the marks in the layout therefore has to agree with the order of the button members.
QStringList symbolTable()
{
    QStringList lines{QStringLiteral("SYM / Exp. "), QStringLiteral("--------------")};
    // The symbol is padded to four characters so that the examples line up: "b" gives "b   b[i]g"
    // and "aa" gives "aa  f[a]ther".
    for (const auto& [symbol, example] : kSymbols)
        lines << QString::fromLatin1(symbol).leftJustified(4) + QString::fromLatin1(example);
    return lines;
}

WordEntryLayout entryLayout()
{
    // The values are matched by position, so a new one must go where WordEntryLayout expects it.
    // 1033 is the Windows language number of US English. Four marks share the caption "Sentence
    // terminator"; the symbol beside it tells them apart.
    return {"Word",
            "Part of Speech",
            "Pronunciation",
            "Phoneme Symbol Table",
            "General",
            "Special",
            "Orvel - 語句の追加 （英語 US）",
            "Orvel - 語句の修正 （英語 US）",
            "Pronunciationに誤りがあります",
            309,
            1033,
            false,
            {{"Noun", SPSNoun},
             {"Verb", SPSVerb},
             {"Modifier", SPSModifier},
             {"Function", SPSFunction},
             {"Interjection", SPSInterjection},
             {"Unknown", SPSUnknown}},
            {{"Syllable boundary", "-"},
             {"Sentence terminator", "!"},
             {"Word boundary", "&"},
             {"Sentence terminator", ","},
             {"Sentence terminator", "."},
             {"Sentence terminator", "?"},
             {"Silence", "_"},
             {"Primary stress", "1"},
             {"Secondary stress", "2"}},
            symbolTable()};
}

} // namespace

TLAdd2Form::TLAdd2Form(const DialogContext& context, QWidget* parent)
    : WordEntryForm(context, entryLayout(), parent)
{
    setObjectName(QStringLiteral("LAdd2Form"));
    QPushButton** buttons[] = {&Button1, &Button2, &Button3, &Button4, &Button5,
                               &Button6, &Button7, &Button8, &Button9};
    // Mark numbers start at 1 while the array starts at 0: Button1 gets mark 1, "-", and Button9
    // gets mark 9, "2". A mark added to the layout needs a member and a higher limit here.
    for (int i = 0; i < 9; ++i)
        *buttons[i] = markButton(i + 1);
    FormCreate();
}
