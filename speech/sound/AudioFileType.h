// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// The kinds of audio file a reading writes, told apart by the file's extension.
enum class AudioFileType { Wav, Flac, Vorbis, Opus, Mp3 };

// The type an output path names by its extension (any case); nullopt for any other.
std::optional<AudioFileType> audioFileTypeOf(const std::string& path);
// ".wav", ".flac", ".ogg", ".opus", ".mp3": what the messages list.
std::string audioFileExtensions();
// The extension without its dot, and what a file dialog shows for it.
const char* audioFileExtension(AudioFileType type);
const char* audioFileLabel(AudioFileType type);
bool isCompressed(AudioFileType type);

// One quality setting for the lossy types: 1 smallest .. 5 best.
constexpr int kMinAudioQuality = 1;
constexpr int kMaxAudioQuality = 5;
constexpr int kDefaultAudioQuality = 3;
// The bit rate a lossy type aims at, in kbit/s; 0 for the lossless ones and
// for Vorbis, which is steered by quality instead.
int audioFileBitrate(AudioFileType type, int quality);
