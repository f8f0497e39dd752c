// SPDX-License-Identifier: GPL-3.0-or-later
// orvel-cli reading: what a voice's engine is given for each line after the
// text front end, so a user sees why a word sounds wrong before adding it to
// the lexicon.
#include "app/cli/ReadingCommand.h"

#include "app/cli/Console.h"

#include "base/CodePage.h"
#include "base/Msg.h"
#include "reading/File.h"
#include "settings/Ini.h"
#include "settings/IniPaths.h"
#include "speech/core/SpTypes.h"
#include "speech/platform/Lexicon.h"
#include "speech/platform/VoiceCatalog.h"
#include "speech/text/TextFrontEnd.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Shows, line by line, the text a voice's engine would get. readingCommand gathers texts and files
// in command line order, picks the voice and takes one lexicon snapshot; each line then goes
// through the same show function, which runs the front end and prints the result. Texts are split
// by linesOf, while readFile streams files through the program's own line reader, whose limits
// loadLimits has to fill in first. A file that fails ends the command, after the lines before the
// failure have been printed.
const char* kReadingUsage = "usage:\n"
                            "  orvel-cli reading TEXT... [--voice DESCRIPTION] [--file FILE] [--xml]\n"
                            "                    [--aozora on|off]\n"
                            "\n"
                            "Prints, one line for each line of TEXT and of FILE, what the voice's engine\n"
                            "is given after the text front end: katakana with the pause marks , . ? ! for\n"
                            "a Japanese voice, the normalised text for other voices. Words the lexicon\n"
                            "gives as phonemes are shown as /phonemes/, silences as [N ms].\n"
                            "--voice  a description as orvel-cli voices lists it (default: the first\n"
                            "         Japanese voice).\n"
                            "--file   FILE is read line by line as orvel-cli read reads it, with its\n"
                            "         character set, line ends and largest line.\n"
                            "--xml    reads the input as speech markup.\n"
                            "--aozora off reads Aozora Bunko's ruby, notes and repeat marks as signs\n"
                            "         (default on: as the text means them).\n"
                            "Exit code 0 on success, 1 on failure or a wrong command line.\n";

using Console::print;

// The first voice whose description is the one given (letter case aside, as
// the settings find a voice), or the first Japanese voice.
SpTokenPtr voiceNamed(const QString& description)
{
    // The order of the catalog decides between several matches.
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        QString d;
        if (description.isEmpty()) {
            const std::vector<int> ids = VoiceCatalog::languagesOf(t);
            // The low ten bits of a language id are its primary language, and 0x11 is Japanese:
            // 0x411 & 0x3ff gives 0x11, 0x409 gives 0x09. Only the first language of a voice
            // counts.
            if (!ids.empty() && (ids.front() & 0x3ff) == 0x11)
                return t;
        } else if (Succeeded(t->GetDescription(0, &d)) && d.compare(description, Qt::CaseInsensitive) == 0) {
            return t;
        }
    }
    return nullptr;
}

QStringList linesOf(const QString& text)
{
    QString t = text;
    // One final line end is dropped, since it closes a line and does not open another: "a\r\nb\n"
    // gives "a" and "b", "a\n\n" gives "a" and an empty line. An empty text still gives one empty
    // line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t.split(u'\n');
}

// The line the reader delivered last, as the reading turns it into text.
QString textOfLine(const CFileIn& in)
{
    if (in.Utf16) {
        // The line may start at an odd byte: copied rather than read in place.
        std::u16string units(in.LineLength / 2, u'\0');
        // LineLength counts bytes, two to a unit; 7 bytes make 3 units and the odd last byte is
        // dropped.
        std::memcpy(units.data(), in.LineStart, units.size() * 2);
        return QString::fromStdU16String(units);
    }
    const std::string bytes(in.LineStart, in.LineLength);
    // The line is built from pointer and length, so it may hold zero bytes. An empty Encoding
    // means the system code page.
    return in.Encoding.empty() ? CodePage::toQString(bytes) : CodePage::toQStringFrom(in.Encoding, bytes);
}

// The largest line is the one read takes from the default settings file.
bool loadLimits(CIni* ini)
{
    const std::string path = defaultIniPathFor(CodePage::fromQString(QCoreApplication::applicationDirPath()));
    // A missing settings file is no failure: ini then keeps the values it started with. Only a
    // file that is there and cannot be read gives false.
    return !QFileInfo::exists(CodePage::toQString(path)) || ini->ReadIni(path);
}

// Hands each line of the file to show as it is read, so that memory stays
// bounded whatever the file holds; false after a failure was reported.
bool readFile(const QString& file, CIni* ini, CMsg* msg, const std::function<void(const QString&)>& show)
{
    const std::string path = CodePage::fromQString(file);
    CFileIn in(ini, msg);
    if (!in.Open(path))
        return false;
    // MAX_IN_SIZE counts units of 1024 bytes, so 64 allows lines of 65536 bytes; a line of exactly
    // the limit still passes.
    const std::uint32_t limit = std::uint32_t(ini->MAX_IN_SIZE) * 1024u;
    for (;;) {
        // Noted before the read, because the count moves on with it while the encoding is looked
        // at after it. The encoding message thus comes once, ahead of the first line shown.
        const bool first = in.LineCount == 0;
        if (!in.ReadLine())
            return false;
        if (first && !in.Encoding.empty())
            Console::message(CodePage::toQString(textEncodingMessage(path, in.Encoding)));
        // Tested before the line is used: at the end there is none to show.
        if (in.AtEnd)
            return true;
        if (std::uint64_t(in.LineLength) > limit) {
            // Worded as the reading words it.
            msg->Report(MSG_ERROR,
                        path + CodePage::fromUtf8("の" + std::to_string(in.LineCount) + "行目で" +
                                                  std::to_string(ini->MAX_IN_SIZE) +
                                                  "Kバイトを超える行が見つかったため処理を中止します"));
            return false;
        }
        show(textOfLine(in));
    }
}

// The text itself, or the path of a file when isFile is set. Both kinds share one list so that the
// output follows the order of the command line.
struct Input {
    QString text;
    bool isFile;
};

} // namespace

int readingCommand(const QStringList& args)
{
    if (Console::answersHelp(args, kReadingUsage))
        return 0;
    QString voiceName;
    bool xml = false;
    bool aozora = true;
    std::vector<Input> inputs;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // An empty name is refused in the next branch, because voiceNamed would take it as a
        // request for the first Japanese voice.
        if (a == "--voice" && hasValue && !args[i + 1].isEmpty()) {
            voiceName = args[++i];
        } else if (a == "--voice" && hasValue) {
            Console::message(
                QStringLiteral("--voice names no voice; %1").arg(QLatin1String(Console::kVoicesHint)));
            print(QString::fromUtf8(kReadingUsage), stderr);
            return 1;
        } else if (a == "--file" && hasValue) {
            inputs.push_back({args[++i], true});
        } else if (a == "--xml") {
            xml = true;
        } else if (a == "--aozora" && hasValue && (args[i + 1] == "on" || args[i + 1] == "off")) {
            // Any value but on and off fails the test above and is reported as an unexpected
            // argument.
            aozora = args[++i] == "on";
        } else if (!a.startsWith("--")) {
            inputs.push_back({a, false});
        } else {
            Console::message(QStringLiteral("unexpected argument %1").arg(a));
            print(QString::fromUtf8(kReadingUsage), stderr);
            return 1;
        }
    }
    if (inputs.empty()) {
        print(QString::fromUtf8(kReadingUsage), stderr);
        return 1;
    }
    const SpTokenPtr voice = voiceNamed(voiceName);
    // The two messages differ because only a named voice can be mistyped; without a name, the
    // search was for a Japanese voice.
    if (!voice && voiceName.isEmpty()) {
        Console::message(QStringLiteral("no Japanese voice is installed"));
        return 1;
    }
    if (!voice) {
        Console::message(QStringLiteral("voice \"%1\" is not installed; %2")
                             .arg(voiceName, QLatin1String(Console::kVoicesHint)));
        print(QString::fromUtf8(kReadingUsage), stderr);
        return 1;
    }
    // msg keeps to this presenter and ini reports through msg, so the three are declared in this
    // order and live until the command ends.
    Console::Presenter presenter;
    CMsg msg(&presenter);
    CIni ini(&msg);
    // The settings matter only for the longest line of a file, so a command with plain texts does
    // not read them.
    const bool hasFile = std::any_of(inputs.begin(), inputs.end(), [](const Input& in) { return in.isFile; });
    if (hasFile && !loadLimits(&ini))
        return 1;
    // The lexicons as a Speak takes them.
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    // One front end and one lexicon snapshot serve all the lines, so a lexicon changed meanwhile
    // does not alter the output halfway.
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    const auto show = [&](const QString& line) {
        const int flags = (xml ? SVSFIsXML : 0) | (aozora ? SVSFAozora : 0);
        print(engineTextOf(frontEnd.prepare(line, flags, voice, nullptr, lexicon.get())) + u'\n', stdout);
    };
    for (const Input& input : inputs) {
        if (!input.isFile) {
            for (const QString& line : linesOf(input.text))
                show(line);
        } else if (!readFile(input.text, &ini, &msg, show)) {
            return 1;
        }
    }
    return 0;
}
