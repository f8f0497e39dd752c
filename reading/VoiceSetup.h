// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class CIni;
class CMsg;
class SpVoice;

// The texts that settings name voices and devices by, as the voice
// settings dialog lists them and the reading session keeps them.
struct VoiceLists {
    QStringList voices;
    QStringList outputs;
    // Fills both from a voice object's enumerations (guarded reads).
    void fill(SpVoice* voice);
    // Index of the first entry whose whole text equals text, case ignored; -1 when none or text is empty.
    static int find(const QStringList& list, const QString& text);
};

// Gives a category's voice object the voice, device, format, volume and rate
// that the settings name, setting only what differs. The device is left
// alone while a reading is in progress, the format while a WAV reading is.
// Reports "声の設定が正しく行われませんでした" and returns false when a
// guarded call fails.
bool ApplyVoiceSettings(int category, SpVoice* voice, CIni* ini, const VoiceLists& lists,
                        bool readingInProgress, CMsg* msg);
