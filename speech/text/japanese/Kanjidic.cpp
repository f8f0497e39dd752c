// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/japanese/Kanjidic.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace {

bool isHiragana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x3096;
}
bool isKatakana(QChar c)
{
    // ー lies outside the range of the letters, so it is named separately.
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c == u'ー';
}

// An on'yomi as it is said: ウ after an o-row or u-row mora lengthens it (コウ コー, キュウ キュー).
QString spokenOn(QStringView on)
{
    QString out;
    for (QChar c : on) {
        // The test looks at what has been written so far, not at the input: in キョウ the small ョ
        // decides, giving キョー. After a ー a further ウ stays as it is, since ー is not in the list.
        if (c == u'ウ' && !out.isEmpty() &&
            QStringView(u"オコゴソゾトドノホボポモヨロヲョォウクグスズツヅヌフブプムユルュゥ")
                .contains(out.back()))
            out += u'ー';
        else
            out += c;
    }
    return out;
}

// A kun'yomi without its okurigana and the marks of a prefix or suffix, in katakana.
QString spokenKun(QStringView kun)
{
    QString out;
    for (QChar c : kun) {
        // The dot parts the stem from its okurigana: たか.い gives タカ.
        if (c == u'.')
            break;
        // Katakana lie 0x60 above their hiragana: き 0x304D becomes キ 0x30AD. Anything that is
        // neither kind of kana, such as the hyphen of an affix, is dropped.
        if (isHiragana(c))
            out += QChar(char16_t(c.unicode() + 0x60));
        else if (isKatakana(c))
            out += c;
    }
    return out;
}

} // namespace

// When the file cannot be opened or the decoder is not available, the table stays empty and every
// look-up gives an empty string.
Kanjidic::Kanjidic(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder decoder("EUC-JP");
    if (!decoder.isValid())
        return;
    const QString text = decoder.decode(file.readAll());
    m_entries.reserve(7000);
    m_kana.reserve(7000 * 6);
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            continue;
        char32_t kanji = 0;
        QStringView on, kun, affixedKun;
        // Fields are told apart by their first character, and those that match no branch are
        // passed over. The views point into `text`, which outlives the loop.
        for (const QStringView field : line.split(u' ', Qt::SkipEmptyParts)) {
            if (field.startsWith(u'{') || field == u"T1" || field == u"T2")
                break; // meanings, and the readings used only in names
            const QChar first = field.front();
            // The code point in hexadecimal, U4e9c for 亜. The first one that parses is kept.
            if (first == u'U' && field.size() > 1 && kanji == 0) {
                bool ok = false;
                kanji = char32_t(field.mid(1).toUInt(&ok, 16));
                if (!ok)
                    kanji = 0;
            } else if (isKatakana(first) && on.isEmpty()) {
                // Only the first on'yomi of a line is kept; later katakana fields fall through.
                on = field;
            } else if (isHiragana(first) && !field.endsWith(u'-') && kun.isEmpty()) {
                // The first kun'yomi that is a word by itself. One that starts with a hyphen fails
                // the hiragana test, one that ends with a hyphen is turned away here.
                kun = field;
            } else if ((isHiragana(first) || first == u'-') && affixedKun.isEmpty()) {
                // Later plain readings can land here too, but only once `kun` is set, and then
                // this is not used.
                affixedKun = field;
            }
        }
        if (kun.isEmpty())
            kun = affixedKun;
        const QString spokenAsOn = spokenOn(on), spokenAsKun = spokenKun(kun);
        // The lengths are stored in one byte each, so a longer reading drops the whole line
        // instead of being cut.
        if (kanji == 0 || (spokenAsOn.isEmpty() && spokenAsKun.isEmpty()) || spokenAsOn.size() > 255 ||
            spokenAsKun.size() > 255)
            continue;
        // The offset must be taken before the kana are appended. With 10 characters stored, コー and
        // タカ give offset 10 and lengths 2 and 2, so the kun'yomi starts at 12.
        m_entries.push_back(
            Entry{kanji, quint32(m_kana.size()), quint8(spokenAsOn.size()), quint8(spokenAsKun.size())});
        m_kana += spokenAsOn + spokenAsKun;
    }
    // find() searches by halves and needs this order. The kana can stay in file order, since each
    // entry carries its offset.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry& a, const Entry& b) { return a.kanji < b.kanji; });
    m_entries.shrink_to_fit();
    m_kana.squeeze();
}

const Kanjidic& Kanjidic::shared()
{
    // Read once, on the first call. If that fails, the table stays empty for the rest of the
    // process.
    static const Kanjidic table(QString::fromLatin1(kDefaultPath));
    return table;
}

const Kanjidic::Entry* Kanjidic::find(char32_t kanji) const
{
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), kanji,
                                     [](const Entry& e, char32_t k) { return e.kanji < k; });
    // lower_bound gives the first entry not below `kanji`, which may be another character or the
    // end.
    return it != m_entries.end() && it->kanji == kanji ? &*it : nullptr;
}

QString Kanjidic::on(char32_t kanji) const
{
    const Entry* e = find(kanji);
    // Empty both for an unknown kanji and for one that has only a kun'yomi.
    return e ? m_kana.mid(e->offset, e->onLength) : QString();
}

QString Kanjidic::kun(char32_t kanji) const
{
    const Entry* e = find(kanji);
    // The kun'yomi directly follows the on'yomi in m_kana, so its start depends on onLength.
    return e ? m_kana.mid(e->offset + e->onLength, e->kunLength) : QString();
}
