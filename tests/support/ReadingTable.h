// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/text/TextFrontEnd.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

// The tables of Japanese sentences and the readings a careful reader gives
// them (tests/data/japanese-readings.tsv, and aozora-readings.tsv for the
// signs of Aozora Bunko's e-texts), read by the table test and its benchmark alike.
namespace ReadingTable {

struct Line {
    int number = 0; // in the file, from 1
    QString category;
    QString sentence;
    QString reading;
    bool todo = false; // the front end does not read it so yet
};

// The lines of the file; empty when it cannot be read.
inline std::vector<Line> load(const QString& path)
{
    std::vector<Line> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QStringList rows = QString::fromUtf8(file.readAll()).split(u'\n');
    for (int i = 0; i < rows.size(); ++i) {
        const QString row = rows[i].trimmed();
        if (row.isEmpty() || row.startsWith(u'#'))
            continue;
        const QStringList f = row.split(u'\t');
        Line line;
        line.number = i + 1;
        line.category = f.value(0);
        line.sentence = f.value(1);
        line.reading = f.value(2);
        line.todo = f.value(3) == QStringLiteral("todo");
        lines.push_back(line);
    }
    return lines;
}

// The first Japanese voice, which `orvel-cli reading` takes by default.
inline SpTokenPtr japaneseVoice()
{
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        const std::vector<int> ids = VoiceCatalog::languagesOf(t);
        if (!ids.empty() && (ids.front() & 0x3ff) == 0x11)
            return t;
    }
    return nullptr;
}

// What the engine is given for a sentence, with the lexicons a Speak uses
// and, as a reading has them by default, Aozora Bunko's signs read as such.
inline QString readingOf(TextFrontEnd& frontEnd, const QString& sentence, const SpTokenPtr& voice,
                         int flags = SVSFAozora)
{
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    return engineTextOf(frontEnd.prepare(sentence, flags, voice, nullptr, lexicon.get()));
}

// Blanks part words for the eye only; the sounds and pause marks must match.
inline bool sameReading(const QString& a, const QString& b)
{
    QString x = a, y = b;
    return x.remove(u' ') == y.remove(u' ');
}

} // namespace ReadingTable
