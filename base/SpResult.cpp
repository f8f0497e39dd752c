// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SpResult.h"

#include <cstring>

// Turns a result code into one fixed English sentence through a single switch, with no state and
// no system lookup, so the same code gives the same text on any machine. Success codes have
// sentences too, so a non-empty answer does not mean failure; Failed() and Succeeded() decide that
// by the sign. The literals are plain ASCII, which keeps the result valid UTF-8.
std::string describeResult(HRESULT hr)
{
    switch (hr) {
    case S_OK:
        return "The operation completed successfully.";
    // S_FALSE is 1, so Succeeded() holds for it although the name suggests otherwise.
    case S_FALSE:
        return "The operation completed with nothing to do.";
    case E_NOTIMPL:
        return "Not implemented.";
    case E_POINTER:
        return "Invalid pointer.";
    case E_FAIL:
        return "Unspecified error.";
    case E_OUTOFMEMORY:
        return "Not enough memory.";
    case E_INVALIDARG:
        return "The parameter is incorrect.";
    case E_ACCESSDENIED:
        return "Access is denied.";
    // The 0x8007 codes carry a Windows error number in their low 16 bits: 0x80070002 is error 2,
    // file not found.
    case E_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case E_SHARING_VIOLATION:
        return "The file is being used by another process.";
    case E_LOCK_VIOLATION:
        return "Another process has locked a portion of the file.";
    case E_DISK_FULL:
        return "There is not enough space on the disk.";
    case E_NOT_REGULAR_FILE:
        return "A pipe, a device or a socket stands where a file is expected.";
    case E_PATH_IS_FOLDER:
        return "A folder stands where a file is expected.";
    case SPERR_UNINITIALIZED:
        return "The object has not been properly initialized.";
    case SPERR_UNSUPPORTED_FORMAT:
        return "The audio format is not supported.";
    case SPERR_INVALID_FLAGS:
        return "The flags are not valid.";
    case SPERR_DEVICE_BUSY:
        return "The audio device is busy.";
    case SPERR_DEVICE_NOT_SUPPORTED:
        return "The audio device is not supported.";
    case SPERR_DEVICE_NOT_ENABLED:
        return "The audio device is not enabled.";
    case SPERR_NO_DRIVER:
        return "No audio output is available.";
    case SPERR_STREAM_CLOSED:
        return "The stream is closed.";
    case SPERR_ENGINE_RESPONSE_INVALID:
        return "The speech engine failed on its input.";
    case SPERR_AUDIO_STOPPED:
        return "The audio output was stopped.";
    case SPERR_NOT_FOUND:
        return "The requested data item was not found.";
    case SPERR_INVALID_TOKEN_ID:
        return "The token identifier is not valid.";
    case SPERR_NO_AUDIO_SERVER:
        return "The sound server cannot be reached.";
    case SPERR_AUDIO_SERVER_NOT_ANSWERING:
        return "The sound server stopped answering.";
    case SPERR_AUDIO_SERVER_LOST:
        return "The connection to the sound server was lost.";
    case SPERR_UNSUPPORTED_LANG:
        return "The language is not supported.";
    // 0x00045033 has its top bit clear and so is positive: a success, unlike SPERR_NOT_IN_LEX
    // below.
    case SP_ALREADY_IN_LEX:
        return "The word is already in the lexicon with this pronunciation.";
    case SPERR_NOT_IN_LEX:
        return "The word is not in the lexicon with this pronunciation.";
    case SPERR_LEXICON_UNREADABLE:
        return "The lexicon file cannot be read; it is left as it is.";
    // The 64 MB is fixed text, so a change of the limit has to be repeated here.
    case SPERR_LEXICON_TOO_LARGE:
        return "The lexicon file is larger than 64 MB, the most a lexicon file may hold; it is left as it "
               "is.";
    // HRESULT is a plain integer, not an enum, so the compiler does not warn when a new code has
    // no case; it ends here with an empty string.
    default:
        return {};
    }
}
