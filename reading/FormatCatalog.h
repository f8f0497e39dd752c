// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

class SpVoice;

// The 36 audio formats offered for a category, in their fixed order: nine
// rate steps, each as 8-bit mono, 8-bit stereo, 16-bit mono, 16-bit stereo.
namespace FormatCatalog {

struct Entry {
    QString label; // "22kHz 16 Bit Mono"
    int type;      // 4..39
};

const std::vector<Entry>& entries();
// Position of the first entry of a type; 0 ("8kHz 8 Bit Mono") when none has it.
int positionOfType(int type);
// The type of the entry whose label equals text, case ignored; 0 when none.
int typeOfLabel(const QString& text);
// The type of a voice object's current output format (a guarded read).
int currentType(SpVoice* voice);
// Sets the type on the object's output stream format, then sets that stream again.
void setType(SpVoice* voice, int type);

} // namespace FormatCatalog
