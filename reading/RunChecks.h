// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <string>

class CIni;
class CMsg;
class SpVoice;

// What the checks before a reading look at: the window gives its fields and
// boxes, the console reader takes them from the settings.
struct RunCheckInput {
    std::string inputField; // as shown, untrimmed (system code page)
    std::string wavField;
    bool bodyChecked = true;
    bool commentChecked = true;
};

// What a failing check asks the user to correct; the window focuses the
// control where that is done.
enum class RunCheckSubject {
    None,
    InputFile,     // no input file named
    InputPath,     // the input file named is not there
    LineKinds,     // body and comment lines told apart, neither chosen
    CommentMarker, // lines told apart without a comment marker
    WavFile,       // WAV output without a file named
    BodyVoice,
    CommentVoice,
    LineNumberVoice,
    EofVoice,
};

struct RunCheckResult {
    bool ok = true;
    bool refusedOverwrite = false; // the overwrite question was answered No
    RunCheckSubject subject = RunCheckSubject::None;
};

// The checks before a reading, in order; the first failing one shows its
// message. processMessages runs after a Yes to the overwrite question.
RunCheckResult checkBeforeRun(const RunCheckInput& input, CIni* ini, CMsg* msg, SpVoice* bodyVoice,
                              SpVoice* commentVoice, void (*processMessages)() = nullptr);

// The input for the console reader: fields from the settings; the boxes as
// COMMENT_TYPE says (0 reads both).
RunCheckInput runCheckInputFromSettings(const CIni* ini);

// Leading and trailing blanks and control characters removed.
std::string trimField(const std::string& text);

// Why a file to write is refused, after its path (system code page): "path
// はフォルダーです" for E_PATH_IS_FOLDER and the like; UTF-8.
std::string outputRefusalText(const std::string& path, HRESULT code);
