// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/LexiconText.h"

#include "base/CodePage.h"
#include "speech/platform/Lexicon.h"

#include <QFile>
#include <QSaveFile>

#include <string>

namespace LexiconText {
namespace {

struct PartName {
    int value;
    const char* japanese;
    const char* english;
};
const PartName kParts[] = {
    {0x1000, "名詞", "Noun"},       {0x2000, "動詞", "Verb"},           {0x3000, "修飾語", "Modifier"},
    {0x4000, "機能語", "Function"}, {0x5000, "間投語", "Interjection"},
};

} // namespace

QString partOfSpeechName(int langId, int value)
{
    for (const PartName& p : kParts)
        if (p.value == value)
            return QString::fromUtf8(langId == kJapanese ? p.japanese : p.english);
    return langId == kJapanese ? QStringLiteral("未定義") : QStringLiteral("Unknown");
}

int PartOfSpeechFromName(int langId, const QString& name)
{
    for (const PartName& p : kParts)
        if (name == QString::fromUtf8(langId == kJapanese ? p.japanese : p.english))
            return p.value;
    return 0;
}

HRESULT listRows(const SpLexicon& lexicon, int kind, int langId, std::vector<Row>* rows)
{
    rows->clear();
    SpLexiconWords words;
    if (const HRESULT hr = lexicon.GetWords(kind, &words); Failed(hr))
        return hr;
    for (int i = 0; i < words.Count(); ++i) {
        const SpLexiconWord* word = nullptr;
        if (const HRESULT hr = words.Item(i, &word); Failed(hr))
            return hr;
        if (word->LangId != langId)
            continue;
        for (const SpLexiconPronunciation& p : word->Pronunciations)
            rows->push_back(Row{word->Word, partOfSpeechName(langId, p.PartOfSpeech), p.Symbolic});
    }
    return S_OK;
}

bool write(const QString& path, const std::vector<Row>& rows)
{
    std::string bytes;
    for (const Row& row : rows) {
        const QString line = row.word + u'\t' + row.partOfSpeech + u'\t' + row.pronunciation;
        const std::string encoded = CodePage::fromQString(line);
        // A changed word in the file would be a wrong entry when it is read back.
        if (CodePage::toQString(encoded) != line)
            return false;
        bytes += encoded;
        bytes += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The buffer is flushed here: commit() would rename a file whose last
    // write failed (a full disk) as long as the earlier ones went through.
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

ImportResult import(const QString& path, int langId, SpLexicon& lexicon, const SpPhoneConverter& converter)
{
    ImportResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.readFailed = true;
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.readFailed = true;
        return result;
    }
    const QString text = CodePage::toQString(bytes.toStdString());
    // Lines end in CR LF, CR or LF; a break at the very end adds no line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines << text.mid(start);

    result.lines = int(lines.size());
    // One lock and one write for the whole file: a change at a time would
    // rewrite the lexicon once per line. A lexicon that cannot be changed now
    // (locked too long, unreadable) takes no line: going on line by line
    // would only fail the same way once per line, waiting each time.
    if (Failed(lexicon.BeginChanges()))
        return result;
    for (const QString& line : lines) {
        const qsizetype tab1 = line.indexOf(u'\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf(u'\t', tab1 + 1);
        if (tab2 < 0)
            continue;
        const QString word = line.left(tab1);
        const int value = PartOfSpeechFromName(langId, line.mid(tab1 + 1, tab2 - tab1 - 1));
        const QString pronunciation = line.mid(tab2 + 1);
        std::vector<int> ids;
        if (Failed(converter.PhoneToId(pronunciation, &ids)))
            continue;
        lexicon.RemovePronunciation(word, langId, value, pronunciation);
        if (Succeeded(lexicon.AddPronunciation(word, langId, value, pronunciation)))
            ++result.processed;
    }
    // Nothing entered is kept when the lexicon cannot be written.
    if (Failed(lexicon.EndChanges()))
        result.processed = 0;
    return result;
}

} // namespace LexiconText
