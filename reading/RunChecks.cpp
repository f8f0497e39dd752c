// SPDX-License-Identifier: GPL-3.0-or-later
#include "reading/RunChecks.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "base/SpError.h"
#include "reading/Subtitles.h"
#include "settings/Ini.h"
#include "speech/platform/SpVoice.h"
#include "speech/sound/AudioFileType.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file to read or overwrite: a folder does not count, nor a device nobody may read.
bool exists(const std::string& path)
{
    struct stat st {};
    // stat follows symbolic links, so a link counts as what it points to, and a dangling one as
    // missing.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // A regular file counts even when it cannot be read, because it could still be overwritten;
    // the read permission is asked only of pipes, devices and the like.
    return S_ISREG(st.st_mode) || ::access(path.c_str(), R_OK) == 0;
}

// The subtitle files a reading would replace beside its audio file.
bool subtitlesExist(const std::string& audioPath, int kinds)
{
    const std::vector<std::string> paths = SubtitleFiles::pathsFor(audioPath, kinds);
    // With no subtitle kind chosen the path list is empty and the answer is false.
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) { return exists(p); });
}

// A folder, a pipe or a device where the reading would write a file: the
// message that refuses it, or empty.
std::string outputInTheWay(const std::string& audioPath, int kinds)
{
    // The audio path is looked at first, so when several paths are blocked the message is about
    // the audio file.
    std::vector<std::string> paths{audioPath};
    for (const std::string& p : SubtitleFiles::pathsFor(audioPath, kinds))
        paths.push_back(p);
    for (const std::string& p : paths) {
        struct stat st {};
        // A path where stat fails, such as a file not there yet, is not in the way, and a regular
        // file is left to the overwrite question.
        if (::stat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode))
            continue;
        return std::string(p == audioPath ? "Wavファイルが開けません\n" : "字幕ファイルが開けません\n") +
               outputRefusalText(p, S_ISDIR(st.st_mode) ? E_PATH_IS_FOLDER : E_NOT_REGULAR_FILE);
    }
    return {};
}

bool speaking(SpVoice* voice)
{
    // A voice that was not given counts as silent.
    if (!voice)
        return false;
    SpVoiceStatus status;
    SP_CHECK(voice->get_Status(&status));
    return status.RunningState == SRSEIsSpeaking;
}

} // namespace

std::string outputRefusalText(const std::string& path, HRESULT code)
{
    // The path comes in the system code page, but the text built here is UTF-8 throughout, so it
    // is converted before anything is joined to it.
    const std::string shown = CodePage::toUtf8(path);
    if (code == E_PATH_IS_FOLDER)
        return shown + " はフォルダーです";
    if (code == E_NOT_REGULAR_FILE)
        return shown + " はファイルではありません（パイプやデバイスには書き込めません）";
    const std::string description = describeResult(code);
    // A code without a description leaves the path alone, with no dangling colon.
    return shown + (description.empty() ? std::string() : ": " + description);
}

std::string trimField(const std::string& text)
{
    size_t b = 0, e = text.size();
    // The cast matters where char is signed: bytes from 0x80 up, as in Japanese text, would be
    // negative and be cut off as blanks. For " a b\r\n" b stops at 1 and e at 4, giving "a b"; a
    // text of blanks alone ends with b equal to e and gives an empty string.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

RunCheckInput runCheckInputFromSettings(const CIni* ini)
{
    RunCheckInput input;
    input.inputField = ini->IN_TEXT;
    input.wavField = ini->OUT_WAV;
    // COMMENT_TYPE 1 leaves only the body checked, 2 only the comments, and 0 both.
    input.bodyChecked = ini->COMMENT_TYPE != 2;
    input.commentChecked = ini->COMMENT_TYPE != 1;
    return input;
}

RunCheckResult checkBeforeRun(const RunCheckInput& input, CIni* ini, CMsg* msg, SpVoice* bodyVoice,
                              SpVoice* commentVoice, void (*processMessages)())
{
    RunCheckResult result;
    // Shows the message and fills in the result in one step, so each check below can return at
    // once and at most one of these messages appears per call.
    const auto fail = [&](int kind, const char* text, RunCheckSubject subject) {
        msg->ReportUtf8(kind, text);
        result.ok = false;
        result.subject = subject;
        return result;
    };
    // A field of blanks alone counts as not filled in, and is told apart here from a named file
    // that is missing.
    if (trimField(input.inputField).empty())
        return fail(MSG_INFO, "入力Textファイルを指定してください", RunCheckSubject::InputFile);
    if (!exists(input.inputField))
        return fail(MSG_ERROR, "入力テキスト・ファイルが存在しません", RunCheckSubject::InputPath);
    // The two boxes count only while comment lines are told apart; with COMMENT off they may both
    // be clear.
    if (ini->COMMENT && !input.bodyChecked && !input.commentChecked)
        return fail(MSG_INFO, "読み分ける時は少なくとも１つの対象（本文orコメント）を選んでください",
                    RunCheckSubject::LineKinds);
    if (ini->COMMENT && ini->IN_CMNT_LEN == 0)
        return fail(MSG_INFO, "コメント行の条件を指定してください", RunCheckSubject::CommentMarker);
    if (ini->WAV_OUT && trimField(input.wavField).empty())
        return fail(MSG_INFO, "WAVファイルを指定してください", RunCheckSubject::WavFile);
    // The type comes from the file name, so an extension that is not known has to be refused
    // before any question about overwriting.
    if (ini->WAV_OUT && !audioFileTypeOf(trimField(input.wavField))) {
        const std::string text = "出力ファイルの種類が分かりません。\n拡張子を " + audioFileExtensions() +
                                 " のどれかにしてください";
        return fail(MSG_INFO, text.c_str(), RunCheckSubject::WavFile);
    }
    // Before the overwrite question: a Yes would not make such a file writable.
    if (const std::string inTheWay = ini->WAV_OUT ? outputInTheWay(input.wavField, ini->SUBTITLES) : "";
        !inTheWay.empty())
        return fail(MSG_ERROR, inTheWay.c_str(), RunCheckSubject::WavFile);
    // One question covers the audio file and its subtitles: it is asked even when only an old
    // subtitle file is there.
    if (ini->WAV_OUT && (exists(input.wavField) || subtitlesExist(input.wavField, ini->SUBTITLES))) {
        // Any answer but Yes stops the reading. No further message is shown, and refusedOverwrite
        // lets the caller tell this from a failed check.
        if (msg->AskUtf8(MSG_WARNING, "すでにあるWAVファイルを上書きしてよろしいですか？") != MSG_YES) {
            result.ok = false;
            result.refusedOverwrite = true;
            return result;
        }
        if (processMessages)
            processMessages();
    }
    if (ini->VOICE1.empty())
        return fail(MSG_INFO, "本文の読み上げに使う声を指定してください", RunCheckSubject::BodyVoice);
    // Each voice is demanded only if its lines will be read; for comments that means COMMENT on
    // and a COMMENT_TYPE other than 1.
    if (ini->COMMENT && ini->VOICE2.empty() && ini->COMMENT_TYPE != 1)
        return fail(MSG_INFO, "コメントの読み上げに使う声を指定してください", RunCheckSubject::CommentVoice);
    if (ini->LINENO && ini->VOICE3.empty())
        return fail(MSG_INFO, "行番号の読み上げに使う声を指定してください", RunCheckSubject::LineNumberVoice);
    if (ini->EOFMSG && ini->VOICE4.empty())
        return fail(MSG_INFO, "EOF通知に使う声を指定してください", RunCheckSubject::EofVoice);
    // Comes last because no setting can correct it: the user has to wait, so the subject is None
    // and there is no control to focus.
    if (speaking(bodyVoice) || speaking(commentVoice))
        return fail(
            MSG_INFO,
            "Voiceエンジン側でまだ一つ前の処理が完了していません。\nしばらく待ってから再実行してください。",
            RunCheckSubject::None);
    return result;
}
