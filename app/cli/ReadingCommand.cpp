// orvel-cli reading: what a voice's engine is given for each line after the
// text front end, so a user sees why a word sounds wrong before adding it to
// the lexicon.
#include "app/cli/ReadingCommand.h"

#include "app/cli/Console.h"

#include "base/CodePage.h"
#include "reading/File.h"
#include "speech/platform/Lexicon.h"
#include "speech/core/SpTypes.h"
#include "speech/text/TextFrontEnd.h"
#include "speech/platform/VoiceCatalog.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

const char* kReadingUsage = "usage:\n"
                            "  orvel-cli reading TEXT... [--voice DESCRIPTION] [--file FILE] [--xml]\n"
                            "\n"
                            "Prints, one line for each line of TEXT and of FILE, what the voice's engine\n"
                            "is given after the text front end: katakana with the pause marks , . ? ! for\n"
                            "a Japanese voice, the normalised text for other voices. Words the lexicon\n"
                            "gives as phonemes are shown as /phonemes/, silences as [N ms].\n"
                            "--voice  a description as orvel-cli voices lists it (default: the first\n"
                            "         Japanese voice).\n"
                            "--xml    reads the input as speech markup.\n"
                            "Exit code 0 on success, 1 on failure.\n";

using Console::print;

SpTokenPtr voiceNamed(const QString& description)
{
    for (const SpTokenPtr& t : VoiceCatalog::voices()) {
        QString d;
        if (description.isEmpty()) {
            const std::vector<int> ids = VoiceCatalog::languagesOf(t);
            if (!ids.empty() && (ids.front() & 0x3ff) == 0x11)
                return t;
        } else if (Succeeded(t->GetDescription(0, &d)) && d == description) {
            return t;
        }
    }
    return nullptr;
}

QStringList linesOf(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (t.endsWith(u'\n'))
        t.chop(1);
    return t.split(u'\n');
}

} // namespace

int readingCommand(const QStringList& args)
{
    if (Console::answersHelp(args, kReadingUsage))
        return 0;
    QString voiceName;
    bool xml = false;
    QStringList lines;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--voice" && hasValue) {
            voiceName = args[++i];
        } else if (a == "--file" && hasValue) {
            QFile file(args[++i]);
            if (!file.open(QIODevice::ReadOnly)) {
                Console::message(QStringLiteral("%1: cannot be read").arg(file.fileName()));
                return 1;
            }
            const QByteArray bytes = file.readAll();
            const std::string text(bytes.constData(), std::size_t(bytes.size()));
            // Judged as the reading judges it: on the reader's first block.
            const std::string encoding =
                CodePage::textEncodingOf(text.data(), std::min<std::size_t>(text.size(), 4 * 1024));
            if (!encoding.empty())
                Console::message(CodePage::toQString(
                    textEncodingMessage(CodePage::fromQString(file.fileName()), encoding)));
            lines += linesOf(encoding.empty() ? CodePage::toQString(text)
                                              : CodePage::toQStringFrom(encoding, text));
        } else if (a == "--xml") {
            xml = true;
        } else if (!a.startsWith("--")) {
            lines += linesOf(a);
        } else {
            Console::message(QStringLiteral("unexpected argument %1").arg(a));
            print(QString::fromUtf8(kReadingUsage), stderr);
            return 1;
        }
    }
    if (lines.isEmpty()) {
        print(QString::fromUtf8(kReadingUsage), stderr);
        return 1;
    }
    const SpTokenPtr voice = voiceNamed(voiceName);
    if (!voice) {
        Console::message(voiceName.isEmpty()
                             ? QStringLiteral("no Japanese voice is installed")
                             : QStringLiteral("voice \"%1\" is not installed").arg(voiceName));
        return 1;
    }
    // The lexicons as a Speak takes them.
    const LexiconSnapshotPtr lexicon = Lexicon::current();
    TextFrontEnd frontEnd(VoiceCatalog::resolveVoice);
    for (const QString& line : lines)
        print(engineTextOf(frontEnd.prepare(line, xml ? SVSFIsXML : 0, voice, nullptr, lexicon.get())) +
                  u'\n',
              stdout);
    return 0;
}
