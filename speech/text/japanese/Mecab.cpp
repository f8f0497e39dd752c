// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Mecab.h"

#include "speech/text/japanese/Characters.h"

#include <QStringList>

#include <mecab.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace Mecab {
namespace {

// The IPA dictionary in UTF-8; the configured default folder does not exist.
constexpr const char* kMecabArgs = "-d /var/lib/mecab/dic/ipadic-utf8";

// IPADIC's features, comma-separated: part of speech, its three subdivisions,
// conjugation type and form, base form, reading, pronunciation.
constexpr std::size_t kPos1Field = 0;
constexpr std::size_t kPos2Field = 1;
constexpr std::size_t kPronunciationField = 8;

MeCab::Model* model()
{
    static MeCab::Model* const shared = MeCab::createModel(kMecabArgs);
    return shared;
}

// A tagger and lattice per thread: voice objects speak on threads of their own.
struct Analyser {
    std::unique_ptr<MeCab::Tagger> tagger;
    std::unique_ptr<MeCab::Lattice> lattice;
};
Analyser& analyser()
{
    thread_local Analyser a = [] {
        Analyser made;
        if (MeCab::Model* m = model()) {
            made.tagger.reset(m->createTagger());
            made.lattice.reset(m->createLattice());
        }
        return made;
    }();
    return a;
}

// The text as UTF-8 for MeCab, and for each of its bytes the position of its character.
struct Utf8 {
    std::string bytes;
    std::vector<int> position;
};

Utf8 utf8Of(const QString& text, int begin, int end, QChar nothing)
{
    Utf8 out;
    out.bytes.reserve(std::size_t(end - begin) * 3);
    out.position.reserve(std::size_t(end - begin) * 3 + 1);
    for (int i = begin; i < end;) {
        char32_t cp = text[i].unicode();
        int units = 1;
        if (cp == nothing.unicode()) {
            ++i;
            continue;
        }
        if (QChar::isHighSurrogate(cp) && i + 1 < end && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        } else if (QChar::isSurrogate(cp)) {
            cp = 0xFFFD;
        }
        char bytes[4];
        int n = 0;
        if (cp < 0x80) {
            bytes[n++] = char(cp);
        } else if (cp < 0x800) {
            bytes[n++] = char(0xC0 | (cp >> 6));
            bytes[n++] = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            bytes[n++] = char(0xE0 | (cp >> 12));
            bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (cp & 0x3F));
        } else {
            bytes[n++] = char(0xF0 | (cp >> 18));
            bytes[n++] = char(0x80 | ((cp >> 12) & 0x3F));
            bytes[n++] = char(0x80 | ((cp >> 6) & 0x3F));
            bytes[n++] = char(0x80 | (cp & 0x3F));
        }
        out.bytes.append(bytes, std::size_t(n));
        out.position.insert(out.position.end(), std::size_t(n), i);
        i += units;
    }
    out.position.push_back(end);
    return out;
}

// Without the dictionary: each character a word of its own.
std::vector<Node> charactersAlone(const QString& text, int begin, int end, QChar nothing)
{
    std::vector<Node> nodes;
    for (int i = begin; i < end;) {
        Node n;
        const int units =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        n.begin = i;
        n.end = i + units;
        n.blankBefore = i > begin && text[i - 1] == u' ';
        if (text[i] != u' ' && text[i] != nothing)
            nodes.push_back(n);
        i += units;
    }
    return nodes;
}

void readFeatures(std::string_view feature, Node* node)
{
    std::size_t field = 0, start = 0;
    for (std::size_t k = 0; k <= feature.size(); ++k) {
        if (k < feature.size() && feature[k] != ',')
            continue;
        const std::string_view value = feature.substr(start, k - start);
        if (field == kPos1Field)
            node->pos1 = value;
        else if (field == kPos2Field)
            node->pos2 = value;
        else if (field == kPronunciationField && value != "*")
            node->pron = QString::fromUtf8(value.data(), qsizetype(value.size()));
        ++field;
        start = k + 1;
    }
}

// The characters MeCab's dictionary counts as blanks between words.
bool isMecabBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v';
}

// Each whole within [begin, end) as one noun: "名詞" takes the dictionary's
// noun of exactly that stretch where there is one, else a word of its own.
// Returns the byte ranges set.
std::vector<std::pair<std::size_t, std::size_t>>
constrain(MeCab::Lattice& lattice, const Utf8& utf8, int begin, int end, const std::vector<Whole>& wholes)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const auto byteAt = [&utf8](int pos) {
        return std::size_t(std::lower_bound(utf8.position.begin(), utf8.position.end() - 1, pos) -
                           utf8.position.begin());
    };
    for (const Whole& w : wholes) {
        if (w.begin < begin || w.end > end)
            continue;
        const std::size_t first = byteAt(w.begin), last = byteAt(w.end);
        if (first < last) {
            // MeCab starts a word where the blanks before it start, and ends
            // the process when a word it does not know is constrained past them.
            std::size_t start = first;
            while (start > 0 && isMecabBlank(utf8.bytes[start - 1]))
                --start;
            lattice.set_feature_constraint(start, last, "名詞");
            ranges.emplace_back(first, last);
        }
    }
    return ranges;
}

} // namespace

std::vector<Node> analyse(const QString& text, int begin, int end, QChar nothing,
                          const std::vector<Whole>& wholes)
{
    Analyser& a = analyser();
    if (!a.tagger || !a.lattice)
        return charactersAlone(text, begin, end, nothing);
    std::vector<Node> nodes;
    const Utf8 utf8 = utf8Of(text, begin, end, nothing);
    a.lattice->set_sentence(utf8.bytes.data(), utf8.bytes.size());
    const auto ranges = constrain(*a.lattice, utf8, begin, end, wholes);
    if (!a.tagger->parse(a.lattice.get()))
        return nodes;
    for (const MeCab::Node* n = a.lattice->bos_node(); n; n = n->next) {
        if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE || n->length == 0)
            continue;
        Node node;
        const std::size_t offset = std::size_t(n->surface - utf8.bytes.data());
        node.begin = utf8.position[offset];
        node.end = utf8.position[std::min(offset + n->length, std::size_t(utf8.bytes.size()))];
        node.blankBefore = n->rlength != n->length;
        readFeatures(std::string_view(n->feature), &node);
        node.whole = std::find(ranges.begin(), ranges.end(), std::make_pair(offset, offset + n->length)) !=
                     ranges.end();
        nodes.push_back(std::move(node));
    }
    return nodes;
}

QString katakanaReading(QChar c)
{
    Analyser& a = analyser();
    if (!a.tagger || !a.lattice || c.isSurrogate())
        return {};
    const QByteArray utf8 = QString(c).toUtf8();
    a.lattice->set_sentence(utf8.constData(), std::size_t(utf8.size()));
    if (!a.tagger->parse(a.lattice.get()))
        return {};
    for (const MeCab::Node* n = a.lattice->bos_node(); n; n = n->next) {
        if (n->stat != MECAB_NOR_NODE)
            continue;
        const QStringList fields = QString::fromUtf8(n->feature).split(u',');
        if (fields.size() > qsizetype(kPronunciationField) &&
            Japanese::all(fields[kPronunciationField], Japanese::isKatakana))
            return fields[kPronunciationField];
    }
    return {};
}

bool available()
{
    Analyser& a = analyser();
    return a.tagger && a.lattice;
}

} // namespace Mecab
