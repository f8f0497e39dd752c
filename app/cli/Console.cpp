#include "app/cli/Console.h"

#include "base/CodePage.h"

#include <string>

namespace Console {

void print(const QString& text, FILE* to)
{
    const std::string bytes = CodePage::fromQString(text);
    std::fwrite(bytes.data(), 1, bytes.size(), to);
}

} // namespace Console
