#include "app/cli/Console.h"

#include "base/CodePage.h"

#include <string>

namespace Console {

void print(const QString& text, FILE* to)
{
    const std::string bytes = CodePage::fromQStringSubstituting(text);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

void message(const QString& text)
{
    print(QStringLiteral("orvel-cli: ") + text + u'\n', stderr);
}

bool answersHelp(const QStringList& args, const char* usage)
{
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

} // namespace Console
