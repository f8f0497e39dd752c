// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/text/Markup.h"
#include "speech/text/japanese/Aozora.h"
#include "speech/text/japanese/Marks.h"
#include "speech/text/japanese/Mecab.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class LexiconSnapshot;

namespace Japanese {

// Reads one block of text into the words the engine is given. Plain text
// goes to MeCab, and each of MeCab's words is read by the first of the
// rules in kRules (Reader.cpp) that takes it; the spans of other contexts
// (times, dates, addresses, spelling) are read in ReaderSpans.cpp.
class Reader {
public:
    // aozora: Aozora Bunko's signs are read as their text means them (Aozora.h).
    Reader(const QString& text, bool names, const LexiconSnapshot* lexicon, bool aozora = false);

    std::vector<SpokenWord> run(const std::vector<ReadingSpan>& spans);

private:
    using Node = Mecab::Node;
    using Nodes = std::vector<Node>;

    // What a rule made of a word: nothing (the next rule tries it), a sign or
    // a joiner that leaves the number before it open (a range's カラ, an
    // address's ノ), a number, which sets its own counter, or a word, which
    // closes the number before it.
    enum class Read { No, Sign, Number, Word };
    // A rule reads the word at k, and any after it that belong to it: k ends on the last one read.
    using Rule = Read (Reader::*)(const Nodes& nodes, std::size_t& k);
    static const Rule kRules[];

    // What a number leaves for the words after it; a word closes it.
    struct NumberState {
        bool minus = false;  // a minus sign waits for its number
        QString currency;    // a currency sign before the number: said after it
        QString lastCounter; // 1日 after a month is ツイタチ
    };

    // Reader.cpp: words said, plain text, the rules in their order.
    static bool isPlain(const ReadingSpan& s);
    void word(const QString& text, int begin, int end, bool attach = false);
    void words(const QStringList& list, int begin, int end);
    void closeNumber();
    int partOfSpeechAt(int pos) const;
    int lexiconMatch(int pos, int end, QString* said) const;
    QString lexiconReading(QStringView part) const;
    void readPlain(int begin, int end);
    void readAnalysed(int begin, int end);
    void readNodes(const Nodes& nodes);
    QStringView surface(const Node& n) const { return QStringView(m_text).mid(n.begin, n.end - n.begin); }
    static bool attaches(const Node& n);
    bool volitional(const Node& n, QStringView s) const;
    bool latinOrDigits(const Node& n) const;
    std::size_t latinRun(const Nodes& nodes, std::size_t k) const;

    const Aozora::Given* givenAt(int begin, int end) const;
    bool overlapsGiven(int begin, int end) const;
    std::vector<Mecab::Whole> wholesIn(int begin, int end) const;

    Read givenReading(const Nodes& nodes, std::size_t& k);
    Read rangeDash(const Nodes& nodes, std::size_t& k);
    Read minusSign(const Nodes& nodes, std::size_t& k);
    Read rangeOfWords(const Nodes& nodes, std::size_t& k);
    Read blockHyphen(const Nodes& nodes, std::size_t& k);
    Read weekdayWord(const Nodes& nodes, std::size_t& k);
    Read slashBetweenLetters(const Nodes& nodes, std::size_t& k);
    Read number(const Nodes& nodes, std::size_t& k);
    Read currencyAmount(const Nodes& nodes, std::size_t& k);
    Read kanjiMonth(const Nodes& nodes, std::size_t& k);
    Read howMany(const Nodes& nodes, std::size_t& k);
    Read latinWords(const Nodes& nodes, std::size_t& k);
    Read signs(const Nodes& nodes, std::size_t& k);
    Read homograph(const Nodes& nodes, std::size_t& k);
    Read dictionaryWord(const Nodes& nodes, std::size_t& k);

    // ReaderNumbers.cpp: numbers with their counters, ranges, block numbers, weekdays.
    struct NumberRun {
        QString written;  // digits, kanji numerals and thousands commas
        QString decimals; // the digits after a decimal point
        bool lastAscii = false;
        std::size_t next = 0; // the first node after it
    };
    struct CounterAfter {
        int gap = 0; // a blank before a Latin unit: 5 km
        int length = 0;
        QStringView text;
        std::size_t node = 0; // the last node of the counter; nodes.size() when none
    };
    bool isNumeric(const Node& n) const;
    std::size_t readNumber(const Nodes& nodes, std::size_t k);
    bool readFormatted(const Nodes& nodes, std::size_t k, std::size_t* last);
    NumberRun numberRun(const Nodes& nodes, std::size_t k) const;
    void readNumeralsApart(const Nodes& nodes, std::size_t k, std::size_t end);
    CounterAfter counterAfter(const Nodes& nodes, std::size_t j, int end, const NumberRun& run,
                              const std::string& digits, bool afterCurrency) const;
    Nodes signsApart(Nodes nodes) const;
    std::size_t nodeEndingAt(const Nodes& nodes, std::size_t from, int pos, bool blankFirst = false) const;
    bool isRange(const Nodes& nodes, std::size_t k) const;
    bool rangeSide(const Node& n) const;
    bool blockNumber(const Nodes& nodes, std::size_t k) const;
    QString weekday(const Nodes& nodes, std::size_t k) const;

    // ReaderLetters.cpp: marks and signs, and characters MeCab has no word for.
    void mark(const Mark& m, int pos);
    void readSymbols(int begin, int end);
    QString readingOf(const Node& n);
    char32_t codePointAt(int pos, int* units) const;
    char32_t codePointBefore(int begin) const;
    char32_t codePointAfter(int end) const;
    QString letterReading(int pos, int* units, const QString& before, bool* unread = nullptr);
    QString iterationMark(char32_t c, const QString& before) const;
    QString kanjidicReading(char32_t c, int begin, int end) const;

    // ReaderSpans.cpp: spans of a context other than plain text.
    void readSpan(const ReadingSpan& span);
    void spell(int begin, int end);
    void digitByDigit(int begin, int end, bool phone);
    void readPlainWithAddresses(int begin, int end);
    QStringList addressPart(const QString& part) const;
    void address(int begin, int end);
    bool fraction(const QString& text, int begin, int end);
    bool time(const QString& text, int begin, int end);
    bool currency(const QString& text, int begin, int end);
    bool date(const QString& text, ReadingContext context, int begin, int end);

    const Aozora::Resolved m_aozora; // the text with its Aozora signs resolved, or as given
    const QString& m_written;        // as given: lexicon words are found in it
    const QString m_text;
    const bool m_names;
    const LexiconSnapshot* const m_lexicon;
    const std::vector<ReadingSpan>* m_spans = nullptr;
    std::vector<SpokenWord> m_words;
    bool m_blank = false; // the next word starts after a gap
    NumberState m_number;
};

} // namespace Japanese
