// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// 32-bit result codes in the style of the speech platform: negative = failure.
using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_ACCESSDENIED = HRESULT(0x80070005u);
constexpr HRESULT E_FILE_NOT_FOUND = HRESULT(0x80070002u);
constexpr HRESULT E_SHARING_VIOLATION = HRESULT(0x80070020u);
constexpr HRESULT E_LOCK_VIOLATION = HRESULT(0x80070021u);
constexpr HRESULT E_DISK_FULL = HRESULT(0x80070070u);
constexpr HRESULT E_NOT_REGULAR_FILE = HRESULT(0x800700DEu); // a pipe, device or socket in a file's place
constexpr HRESULT E_PATH_IS_FOLDER = HRESULT(0x8007010Bu);
constexpr HRESULT SPERR_UNINITIALIZED = HRESULT(0x80045001u);
constexpr HRESULT SPERR_UNSUPPORTED_FORMAT = HRESULT(0x80045003u);
constexpr HRESULT SPERR_INVALID_FLAGS = HRESULT(0x80045004u);
constexpr HRESULT SPERR_DEVICE_BUSY = HRESULT(0x80045006u);
constexpr HRESULT SPERR_DEVICE_NOT_SUPPORTED = HRESULT(0x80045007u);
constexpr HRESULT SPERR_DEVICE_NOT_ENABLED = HRESULT(0x80045008u);
constexpr HRESULT SPERR_NO_DRIVER = HRESULT(0x80045009u);
constexpr HRESULT SPERR_STREAM_CLOSED = HRESULT(0x80045010u);
constexpr HRESULT SPERR_ENGINE_RESPONSE_INVALID = HRESULT(0x80045012u); // an engine failed on its input
constexpr HRESULT SPERR_AUDIO_STOPPED = HRESULT(0x80045022u);
constexpr HRESULT SPERR_NOT_FOUND = HRESULT(0x8004503Au);
constexpr HRESULT SPERR_INVALID_TOKEN_ID = HRESULT(0x8004503Bu);
constexpr HRESULT SPERR_NO_AUDIO_SERVER = HRESULT(0x8004503Cu);
// A sound server that stopped answering, one whose connection broke during playback.
constexpr HRESULT SPERR_AUDIO_SERVER_NOT_ANSWERING = HRESULT(0x8004503Du);
constexpr HRESULT SPERR_AUDIO_SERVER_LOST = HRESULT(0x8004503Eu);
constexpr HRESULT SPERR_UNSUPPORTED_LANG = HRESULT(0x800450A0u);
// Lexicons: an entry that is there already is not added twice (a success).
constexpr HRESULT SP_ALREADY_IN_LEX = HRESULT(0x00045033u);
constexpr HRESULT SPERR_NOT_IN_LEX = HRESULT(0x80045034u);
constexpr HRESULT SPERR_LEXICON_UNREADABLE = HRESULT(0x80045035u); // a lexicon file that cannot be parsed
constexpr HRESULT SPERR_LEXICON_TOO_LARGE = HRESULT(0x80045036u);

inline bool Failed(HRESULT hr)
{
    return hr < 0;
}
inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

// The description of a code, in UTF-8; empty when the code is unknown.
std::string describeResult(HRESULT hr);
