// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Latin letters and words in a Japanese reading: letter names, English
// loan words, romaji, acronyms, and runs such as read_file or config.json.
// A word's reading depends on nothing around it.
namespace Japanese {

// "a" -> エー; empty for anything but a Latin letter.
QString letterName(QChar c);
// The names of the Latin letters of word, one each.
QStringList letterNames(QStringView word);

// Signs that join the parts of a Latin run: - _ . + #
bool isLatinJoiner(QChar c);

// A run of Latin letters, digits and joiners (read_file, config.json, --help,
// utf-8) by its parts; `lexicon` gives what the application lexicon says for
// a part, or nothing.
QStringList latinRunReading(QStringView run, const std::function<QString(QStringView)>& lexicon);

} // namespace Japanese
