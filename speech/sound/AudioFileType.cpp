// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/AudioFileType.h"

#include <algorithm>
#include <strings.h>

namespace {

// Maps audio file types to their extensions, labels and bitrates, and finds the type from a path.
// One table, kTypes, serves the lookups in both directions and the list of extensions, so these
// stay in step; the bitrates are kept apart in audioFileBitrate().
struct TypeEntry {
    AudioFileType type;
    const char* extension;
    const char* label;
};

constexpr TypeEntry kTypes[] = {
    {AudioFileType::Wav, "wav", "wavファイル"},           {AudioFileType::Flac, "flac", "FLACファイル"},
    {AudioFileType::Vorbis, "ogg", "Ogg Vorbisファイル"}, {AudioFileType::Opus, "opus", "Opusファイル"},
    {AudioFileType::Mp3, "mp3", "MP3ファイル"},
};

// The type must have a row in kTypes, since the search result is dereferenced directly; a new
// enumerator needs a row there.
const TypeEntry& entryOf(AudioFileType type)
{
    return *std::find_if(std::begin(kTypes), std::end(kTypes),
                         [type](const TypeEntry& e) { return e.type == type; });
}

} // namespace

std::optional<AudioFileType> audioFileTypeOf(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory, as in "out.d/take", which
    // has no extension. "take.OGG" gives Vorbis, as case is ignored.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return std::nullopt;
    const std::string extension = path.substr(dot + 1);
    for (const TypeEntry& e : kTypes)
        if (strcasecmp(extension.c_str(), e.extension) == 0)
            return e.type;
    return std::nullopt;
}

// Follows table order: ".wav, .flac, .ogg, .opus, .mp3".
std::string audioFileExtensions()
{
    std::string list;
    for (const TypeEntry& e : kTypes)
        list += (list.empty() ? "." : ", .") + std::string(e.extension);
    return list;
}

const char* audioFileExtension(AudioFileType type)
{
    return entryOf(type).extension;
}

const char* audioFileLabel(AudioFileType type)
{
    return entryOf(type).label;
}

bool isCompressed(AudioFileType type)
{
    return type != AudioFileType::Wav;
}

int audioFileBitrate(AudioFileType type, int quality)
{
    // Speech needs far less than music: Opus is clear at 24 kbit/s, and MP3
    // needs about twice that for the same clarity at speech's sample rates.
    static constexpr int kOpus[] = {16, 20, 24, 32, 48};
    static constexpr int kMp3[] = {32, 40, 48, 64, 96};
    // Out-of-range qualities are clamped, and the lowest becomes index 0. Both tables need an
    // entry for each step up to kMaxAudioQuality.
    const int step = std::clamp(quality, kMinAudioQuality, kMaxAudioQuality) - kMinAudioQuality;
    switch (type) {
    case AudioFileType::Opus:
        return kOpus[step];
    case AudioFileType::Mp3:
        return kMp3[step];
    default:
        // Types without a bitrate table give 0.
        return 0;
    }
}
