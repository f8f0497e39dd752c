// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/LexiconIndexFile.h"

#include "base/FileIo.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

// The file: a header, then a body of 32-bit units in this machine's order
// (the header's mark tells another order apart):
//   entries      6 units each: language, part of speech, word and
//                pronunciation as offset and length in the pool
//   pool         the words and pronunciations, UTF-16, two to a unit
//   word table   3 units a slot: hash, offset and count in the groups
//   groups       the entries of each word, in the text's order
//   length table 4 units a slot: language, start, offset and count in the lists
//   lists        the lengths of each start, longest first
// Open addressing with linear probing; an empty slot has a count of 0.
struct LexiconIndexFile::Layout {
    char magic[8];
    std::uint32_t mark;
    std::uint32_t units;
    std::uint64_t dev, ino;
    std::int64_t size, mtimeNs, ctimeNs;
    std::uint32_t count, poolUnits16, wordSlots, lengthSlots;
    std::uint32_t entriesAt, poolAt, wordTableAt, groupsAt, lengthTableAt, listsAt;
    std::uint64_t checksum;
};

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'L', 'X', 'I', '0', '1'};
constexpr std::uint32_t kMark = 0x01020304;
constexpr std::uint32_t kEntryUnits = 6;
// Far more than an index of the largest lexicon file read (64 MB of text).
constexpr std::uint64_t kMaxBytes = 1ull << 30;

std::uint32_t hashOf(int langId, QStringView key)
{
    std::uint32_t h = 2166136261u;
    const auto mix = [&h](std::uint32_t v) {
        h ^= v;
        h *= 16777619u;
    };
    mix(std::uint32_t(langId));
    for (QChar c : key)
        mix(c.unicode());
    return h;
}

std::uint32_t hashOf(int langId, std::uint32_t start)
{
    std::uint64_t v = (std::uint64_t(std::uint32_t(langId)) << 32 | start) * 0x9E3779B97F4A7C15ull;
    return std::uint32_t(v >> 32);
}

std::uint32_t slotsFor(std::size_t keys)
{
    std::uint32_t n = 16;
    while (n < keys * 2)
        n *= 2;
    return n;
}

std::uint64_t checksumOf(const std::uint32_t* units, std::size_t count)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < count; ++i)
        h = (h ^ units[i]) * 0x100000001b3ull;
    return h;
}

std::uint32_t startOf(QStringView key)
{
    return std::uint32_t(key[0].unicode()) << 16 | (key.size() > 1 ? key[1].unicode() : 0u);
}

} // namespace

namespace {

// The entries, their text pool, and each word's entries and each start's lengths.
struct Gathered {
    std::vector<std::uint32_t> entryUnits;
    std::vector<char16_t> pool;
    std::vector<std::pair<int, QString>> keys; // in the order first met
    std::vector<std::vector<std::uint32_t>> members;
    std::map<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>> lengths;
};

Gathered gather(const std::vector<LexiconEntry>& entries)
{
    Gathered g;
    std::unordered_map<QString, std::size_t> keyAt;
    g.entryUnits.reserve(entries.size() * kEntryUnits);
    const auto put = [&g](const QString& s) {
        const auto at = std::uint32_t(g.pool.size());
        g.pool.insert(g.pool.end(), s.utf16(), s.utf16() + s.size());
        return at;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LexiconEntry& e = entries[i];
        const std::uint32_t word = put(e.word);
        const std::uint32_t pron = put(e.pronunciation);
        g.entryUnits.insert(g.entryUnits.end(),
                            {std::uint32_t(e.langId), std::uint32_t(e.partOfSpeech), word,
                             std::uint32_t(e.word.size()), pron, std::uint32_t(e.pronunciation.size())});
        const QString key = LexiconSnapshot::matchKey(e.langId, e.word);
        if (key.isEmpty())
            continue;
        auto [it, fresh] = keyAt.try_emplace(QString::number(e.langId, 16) + u'\t' + key, g.keys.size());
        if (fresh) {
            g.keys.emplace_back(e.langId, key);
            g.members.emplace_back();
            std::vector<std::uint32_t>& list = g.lengths[{e.langId, startOf(key)}];
            if (std::find(list.begin(), list.end(), std::uint32_t(key.size())) == list.end())
                list.push_back(std::uint32_t(key.size()));
        }
        g.members[it->second].push_back(std::uint32_t(i));
    }
    return g;
}

// A table of `slotCount` slots of `width` units at the body's end, then what the
// slots point into after it; place(i) fills item i's slot and appends its list.
template <typename Place>
void placeTable(std::vector<std::uint32_t>& body, std::uint32_t slotCount, std::uint32_t width,
                std::size_t items, std::uint32_t* tableAt, std::uint32_t* listsAt, const Place& place)
{
    *tableAt = std::uint32_t(body.size());
    body.resize(body.size() + std::size_t(slotCount) * width, 0);
    *listsAt = std::uint32_t(body.size());
    for (std::size_t i = 0; i < items; ++i)
        place(i);
}

// The first empty slot from a hash on: its count unit (the last of its width) is 0.
std::uint32_t* freeSlot(std::vector<std::uint32_t>& body, std::uint32_t tableAt, std::uint32_t slotCount,
                        std::uint32_t width, std::uint32_t hash)
{
    std::uint32_t slot = hash & (slotCount - 1);
    while (body[tableAt + slot * width + width - 1] != 0)
        slot = (slot + 1) & (slotCount - 1);
    return &body[tableAt + slot * width];
}

} // namespace

std::string LexiconIndexFile::build(const Source& source, const std::vector<LexiconEntry>& entries)
{
    Gathered g = gather(entries);
    Layout h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.mark = kMark;
    h.dev = source.dev;
    h.ino = source.ino;
    h.size = source.size;
    h.mtimeNs = source.mtimeNs;
    h.ctimeNs = source.ctimeNs;
    h.count = std::uint32_t(entries.size());
    h.poolUnits16 = std::uint32_t(g.pool.size());
    h.wordSlots = slotsFor(g.keys.size());
    h.lengthSlots = slotsFor(g.lengths.size());

    std::vector<std::uint32_t> body = std::move(g.entryUnits);
    h.entriesAt = 0;
    h.poolAt = std::uint32_t(body.size());
    if (g.pool.size() % 2)
        g.pool.push_back(0);
    for (std::size_t i = 0; i < g.pool.size(); i += 2)
        body.push_back(std::uint32_t(g.pool[i]) | std::uint32_t(g.pool[i + 1]) << 16);
    placeTable(body, h.wordSlots, 3, g.keys.size(), &h.wordTableAt, &h.groupsAt, [&](std::size_t k) {
        const std::uint32_t hash = hashOf(g.keys[k].first, g.keys[k].second);
        std::uint32_t* s = freeSlot(body, h.wordTableAt, h.wordSlots, 3, hash);
        s[0] = hash;
        s[1] = std::uint32_t(body.size()) - h.groupsAt;
        s[2] = std::uint32_t(g.members[k].size());
        body.insert(body.end(), g.members[k].begin(), g.members[k].end());
    });
    std::vector<std::pair<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>>> lengths(
        g.lengths.begin(), g.lengths.end());
    placeTable(body, h.lengthSlots, 4, lengths.size(), &h.lengthTableAt, &h.listsAt, [&](std::size_t k) {
        auto& [at, list] = lengths[k];
        std::sort(list.begin(), list.end(), std::greater<>());
        std::uint32_t* s = freeSlot(body, h.lengthTableAt, h.lengthSlots, 4, hashOf(at.first, at.second));
        s[0] = std::uint32_t(at.first);
        s[1] = at.second;
        s[2] = std::uint32_t(body.size()) - h.listsAt;
        s[3] = std::uint32_t(list.size());
        body.insert(body.end(), list.begin(), list.end());
    });
    h.units = std::uint32_t(body.size());
    h.checksum = checksumOf(body.data(), body.size());

    std::string out(sizeof h + body.size() * sizeof(std::uint32_t), '\0');
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, body.data(), body.size() * sizeof(std::uint32_t));
    return out;
}

std::shared_ptr<const LexiconIndexFile> LexiconIndexFile::open(const std::string& path, const Source& source)
{
    // Read, not mapped: a file cut short by someone meanwhile must not take
    // the reading down with it.
    std::string data;
    if (FileIo::readRegularFile(path, kMaxBytes, &data).status != FileIo::ReadStatus::Ok ||
        data.size() < sizeof(Layout))
        return nullptr;
    std::shared_ptr<LexiconIndexFile> file(new LexiconIndexFile());
    file->m_bytesRead = std::move(data);
    file->m_data = reinterpret_cast<const unsigned char*>(file->m_bytesRead.data());
    file->m_bytes = file->m_bytesRead.size();
    auto h = std::make_unique<Layout>();
    std::memcpy(h.get(), file->m_data, sizeof(Layout));
    const Source made{h->dev, h->ino, h->size, h->mtimeNs, h->ctimeNs};
    // Each table within the body, the tables' sizes powers of two.
    const std::uint64_t units = h->units;
    const auto within = [units](std::uint64_t at, std::uint64_t n) { return at <= units && n <= units - at; };
    const bool whole =
        std::memcmp(h->magic, kMagic, sizeof kMagic) == 0 && h->mark == kMark && made == source &&
        file->m_bytes == sizeof(Layout) + units * 4 && within(h->entriesAt, std::uint64_t(h->count) * 6) &&
        within(h->poolAt, (std::uint64_t(h->poolUnits16) + 1) / 2) && h->wordSlots &&
        !(h->wordSlots & (h->wordSlots - 1)) && within(h->wordTableAt, std::uint64_t(h->wordSlots) * 3) &&
        h->lengthSlots && !(h->lengthSlots & (h->lengthSlots - 1)) &&
        within(h->lengthTableAt, std::uint64_t(h->lengthSlots) * 4) && within(h->groupsAt, 0) &&
        within(h->listsAt, 0) &&
        checksumOf(reinterpret_cast<const std::uint32_t*>(file->m_data + sizeof(Layout)), units) ==
            h->checksum;
    if (!whole)
        return nullptr;
    file->m_count = h->count;
    file->m_layout = std::move(h);
    return file;
}

LexiconIndexFile::~LexiconIndexFile() = default;

// `count` units of the body from `offset`; nullptr when they are not all in it.
const std::uint32_t* LexiconIndexFile::words(std::uint32_t offset, std::uint32_t count) const
{
    if (std::uint64_t(offset) + count > m_layout->units)
        return nullptr;
    return reinterpret_cast<const std::uint32_t*>(m_data + sizeof(Layout)) + offset;
}

QStringView LexiconIndexFile::text(std::uint32_t offset, std::uint32_t length) const
{
    if (std::uint64_t(offset) + length > m_layout->poolUnits16)
        return {};
    const auto* pool = reinterpret_cast<const char16_t*>(m_data + sizeof(Layout) + m_layout->poolAt * 4u);
    return QStringView(pool + offset, qsizetype(length));
}

LexiconEntry LexiconIndexFile::entry(std::uint32_t index) const
{
    const std::uint32_t* e = index < m_count ? words(m_layout->entriesAt + index * kEntryUnits, 6) : nullptr;
    if (!e)
        return {};
    return {int(e[0]), text(e[2], e[3]).toString(), int(e[1]), text(e[4], e[5]).toString()};
}

int LexiconIndexFile::partOfSpeech(std::uint32_t index) const
{
    const std::uint32_t* e = index < m_count ? words(m_layout->entriesAt + index * kEntryUnits, 6) : nullptr;
    return e ? int(e[1]) : 0;
}

std::span<const std::uint32_t> LexiconIndexFile::find(int langId, QStringView key) const
{
    if (key.isEmpty())
        return {};
    const std::uint32_t hash = hashOf(langId, key);
    const std::uint32_t mask = m_layout->wordSlots - 1;
    for (std::uint32_t slot = hash & mask, tries = 0; tries <= mask; slot = (slot + 1) & mask, ++tries) {
        const std::uint32_t* s = words(m_layout->wordTableAt + slot * 3, 3);
        if (!s || s[2] == 0)
            return {};
        if (s[0] != hash)
            continue;
        const std::uint32_t* group = words(m_layout->groupsAt + s[1], s[2]);
        const std::uint32_t* e =
            group && group[0] < m_count ? words(m_layout->entriesAt + group[0] * kEntryUnits, 6) : nullptr;
        if (e && int(e[0]) == langId && LexiconSnapshot::matchKey(langId, text(e[2], e[3])) == key)
            return {group, s[2]};
    }
    return {};
}

std::span<const std::uint32_t> LexiconIndexFile::lengths(int langId, std::uint32_t start) const
{
    const std::uint32_t mask = m_layout->lengthSlots - 1;
    for (std::uint32_t slot = hashOf(langId, start) & mask, tries = 0; tries <= mask;
         slot = (slot + 1) & mask, ++tries) {
        const std::uint32_t* s = words(m_layout->lengthTableAt + slot * 4, 4);
        if (!s || s[3] == 0)
            return {};
        if (s[0] == std::uint32_t(langId) && s[1] == start) {
            const std::uint32_t* list = words(m_layout->listsAt + s[2], s[3]);
            return list ? std::span<const std::uint32_t>(list, s[3]) : std::span<const std::uint32_t>();
        }
    }
    return {};
}
