// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/text/LexiconIndexFile.h"

#include <QHash>
#include <fcntl.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string LexiconIndexFile::build(const Source& source, const std::vector<LexiconEntry>& entries)
{
    std::vector<std::uint32_t> entryUnits;
    std::vector<char16_t> pool;
    entryUnits.reserve(entries.size() * kEntryUnits);
    // Keys in the order first met, with their entries; lengths per start.
    std::unordered_map<QString, std::size_t> keyAt;
    std::vector<std::pair<int, QString>> keys;
    std::vector<std::vector<std::uint32_t>> members;
    std::map<std::pair<int, std::uint32_t>, std::vector<std::uint32_t>> lengths;
    const auto put = [&pool](const QString& s) {
        const auto at = std::uint32_t(pool.size());
        pool.insert(pool.end(), s.utf16(), s.utf16() + s.size());
        return at;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LexiconEntry& e = entries[i];
        const std::uint32_t word = put(e.word);
        const std::uint32_t pron = put(e.pronunciation);
        entryUnits.insert(entryUnits.end(),
                          {std::uint32_t(e.langId), std::uint32_t(e.partOfSpeech), word,
                           std::uint32_t(e.word.size()), pron, std::uint32_t(e.pronunciation.size())});
        const QString key = LexiconSnapshot::matchKey(e.langId, e.word);
        if (key.isEmpty())
            continue;
        const QString full = QString::number(e.langId, 16) + u'\t' + key;
        auto [it, fresh] = keyAt.try_emplace(full, keys.size());
        if (fresh) {
            keys.emplace_back(e.langId, key);
            members.emplace_back();
            std::vector<std::uint32_t>& list = lengths[{e.langId, startOf(key)}];
            if (std::find(list.begin(), list.end(), std::uint32_t(key.size())) == list.end())
                list.push_back(std::uint32_t(key.size()));
        }
        members[it->second].push_back(std::uint32_t(i));
    }

    Layout h{};
    std::memcpy(h.magic, kMagic, sizeof kMagic);
    h.mark = kMark;
    h.dev = source.dev;
    h.ino = source.ino;
    h.size = source.size;
    h.mtimeNs = source.mtimeNs;
    h.ctimeNs = source.ctimeNs;
    h.count = std::uint32_t(entries.size());
    h.poolUnits16 = std::uint32_t(pool.size());
    h.wordSlots = slotsFor(keys.size());
    h.lengthSlots = slotsFor(lengths.size());

    std::vector<std::uint32_t> body = std::move(entryUnits);
    h.entriesAt = 0;
    h.poolAt = std::uint32_t(body.size());
    if (pool.size() % 2)
        pool.push_back(0);
    for (std::size_t i = 0; i < pool.size(); i += 2)
        body.push_back(std::uint32_t(pool[i]) | std::uint32_t(pool[i + 1]) << 16);
    h.wordTableAt = std::uint32_t(body.size());
    body.resize(body.size() + std::size_t(h.wordSlots) * 3, 0);
    h.groupsAt = std::uint32_t(body.size());
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::uint32_t hash = hashOf(keys[k].first, keys[k].second);
        std::uint32_t slot = hash & (h.wordSlots - 1);
        while (body[h.wordTableAt + slot * 3 + 2] != 0)
            slot = (slot + 1) & (h.wordSlots - 1);
        std::uint32_t* s = &body[h.wordTableAt + slot * 3];
        s[0] = hash;
        s[1] = std::uint32_t(body.size()) - h.groupsAt;
        s[2] = std::uint32_t(members[k].size());
        body.insert(body.end(), members[k].begin(), members[k].end());
    }
    h.lengthTableAt = std::uint32_t(body.size());
    body.resize(body.size() + std::size_t(h.lengthSlots) * 4, 0);
    h.listsAt = std::uint32_t(body.size());
    for (auto& [at, list] : lengths) {
        std::sort(list.begin(), list.end(), std::greater<>());
        std::uint32_t slot = hashOf(at.first, at.second) & (h.lengthSlots - 1);
        while (body[h.lengthTableAt + slot * 4 + 3] != 0)
            slot = (slot + 1) & (h.lengthSlots - 1);
        std::uint32_t* s = &body[h.lengthTableAt + slot * 4];
        s[0] = std::uint32_t(at.first);
        s[1] = at.second;
        s[2] = std::uint32_t(body.size()) - h.listsAt;
        s[3] = std::uint32_t(list.size());
        body.insert(body.end(), list.begin(), list.end());
    }
    h.units = std::uint32_t(body.size());
    h.checksum = checksumOf(body.data(), body.size());

    std::string out(sizeof h + body.size() * sizeof(std::uint32_t), '\0');
    std::memcpy(out.data(), &h, sizeof h);
    std::memcpy(out.data() + sizeof h, body.data(), body.size() * sizeof(std::uint32_t));
    return out;
}

std::shared_ptr<const LexiconIndexFile> LexiconIndexFile::open(const std::string& path, const Source& source)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) >= sizeof(Layout))
        map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return nullptr;
    std::shared_ptr<LexiconIndexFile> file(new LexiconIndexFile());
    file->m_data = static_cast<const unsigned char*>(map);
    file->m_bytes = std::size_t(st.st_size);
    auto h = std::make_unique<Layout>();
    std::memcpy(h.get(), map, sizeof(Layout));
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
        return nullptr; // the destructor unmaps it
    file->m_count = h->count;
    file->m_layout = std::move(h);
    return file;
}

LexiconIndexFile::~LexiconIndexFile()
{
    if (m_data)
        ::munmap(const_cast<unsigned char*>(m_data), m_bytes);
}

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
