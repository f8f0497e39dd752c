// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/Msg.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdio>

// Text for the terminal, in the system code page like every other text the
// program hands to the system. Every line orvel-cli writes goes through here.
//
// Text from outside (arguments, file names, file contents) may hold control
// characters that would move the cursor, clear the screen or retitle the
// window: messages always show them as \xHH, and data on standard output does
// when it goes to a terminal. Redirected data stays byte for byte as it is.
namespace Console {

// Said to a command line that names no installed voice.
inline constexpr char kVoicesHint[] = "orvel-cli voices lists the installed voices";

// Control characters (C0, DEL and C1) as \xHH, but for those in keep.
QString escaped(const QString& text, QStringView keep = {});
// A character the code page cannot hold is written as '?'. On a terminal,
// control characters other than line ends and TABs are escaped.
void print(const QString& text, FILE* to = stdout);
// One line "orvel-cli: text" on standard error; every control character of text is escaped.
void message(const QString& text);
// The progress line: the program's own text, written as it is ("\r" included).
void progress(const QString& text);
// --help or -h prints usage (UTF-8 in the sources) on standard output,
// --version the program's name and version; the first of them in args
// decides. True when one was there: the command then ends with exit code 0.
bool answersHelp(const QStringList& args, const char* usage);

// The reporter's messages on standard error as "[エラー] text", control
// characters escaped but for the line breaks the messages are composed
// with; questions are answered by the given default.
class Presenter : public CMsgPresenter {
public:
    explicit Presenter(int answer = MSG_NO) : m_answer(answer) {}
    void show(int kind, const std::string& text) override;
    int ask(int kind, const std::string& text) override;

private:
    int m_answer;
};

} // namespace Console
