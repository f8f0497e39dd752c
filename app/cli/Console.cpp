// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/Console.h"

#include "base/CodePage.h"

#include <string>
#include <unistd.h>

namespace {

// Each output path here ends in write, which encodes the text in the system code page and hands
// the bytes to a C stream. The paths differ in what they escape first: messages and presenter
// lines are always escaped, print escapes only for a terminal, and progress not at all, since its
// "\r" has to reach the terminal.
void write(const QString& text, FILE* to)
{
    const std::string bytes = CodePage::fromQStringSubstituting(text);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

} // namespace

namespace Console {

QString escaped(const QString& text, QStringView keep)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
        // "a", ESC, "b" comes out as a\x1Bb; characters from U+00A0 up pass unchanged.
        if (control && !keep.contains(c))
            out += QString::asprintf("\\x%02X", unsigned(u));
        else
            out += c;
    }
    return out;
}

void print(const QString& text, FILE* to)
{
    write(isatty(fileno(to)) ? escaped(text, u"\n\t") : text, to);
}

void message(const QString& text)
{
    write(QStringLiteral("orvel-cli: ") + escaped(text) + u'\n', stderr);
}

void progress(const QString& text)
{
    write(text, stderr);
    std::fflush(stderr);
}

bool answersHelp(const QStringList& args, const char* usage)
{
    // Option values are not told apart from options, so a --help standing after --file also ends
    // the command.
    for (const QString& a : args) {
        if (a == "--help" || a == "-h") {
            print(QString::fromUtf8(usage));
            return true;
        }
        if (a == "--version") {
            print(QStringLiteral("orvel-cli " ORVEL_VERSION "\n"));
            return true;
        }
    }
    return false;
}

namespace {

void showLine(int kind, const std::string& text, const char* answer)
{
    QString line = QStringLiteral("[%1] ").arg(QString::fromUtf8(msgCaption(kind))) +
                   escaped(CodePage::toQString(text), u"\n");
    if (answer)
        line += QStringLiteral(" -> ") + QString::fromUtf8(answer);
    write(line + u'\n', stderr);
    std::fflush(stderr);
}

} // namespace

void Presenter::show(int kind, const std::string& text)
{
    showLine(kind, text, nullptr);
}

int Presenter::ask(int kind, const std::string& text)
{
    // No input is read: the line shows the preset answer after the arrow.
    showLine(kind, text, m_answer == MSG_YES ? "はい" : "いいえ");
    return m_answer;
}

} // namespace Console
