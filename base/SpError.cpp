// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/SpError.h"

#include "base/CodePage.h"

#include <cstdio>
#include <cstring>
#include <utility>

// Turns failing result codes into exceptions that name the call, the reason and the source line,
// while spCheck lets success codes, S_FALSE included, through unchanged.
SpError::SpError(std::string text, HRESULT code, std::string source)
    : m_text(std::move(text)), m_code(code), m_source(std::move(source))
{
}

SpError SpError::fromCall(const char* call, HRESULT code, const char* file, int line)
{
    // Keeps only the file name: "base/Msg.cpp" becomes "Msg.cpp".
    const char* slash = std::strrchr(file, '/');
    const std::string source = slash ? slash + 1 : file;
    const std::string description = describeResult(code);
    char buffer[2048];
    if (!description.empty()) {
        std::snprintf(buffer, sizeof buffer, "'%s': %s @ %s/%d", call, description.c_str(), source.c_str(),
                      line);
    } else {
        // The cast through uint32_t stops a 64-bit long from sign-extending the hex form:
        // 0x80040001 prints as 80040001 (-2147221503).
        std::snprintf(buffer, sizeof buffer, "(%s) Error: %lX (%ld) @ %s/%d", call,
                      static_cast<unsigned long>(static_cast<std::uint32_t>(code)), static_cast<long>(code),
                      source.c_str(), line);
    }
    // The buffer is UTF-8 up to here; the stored text must be in the system code page.
    return SpError(CodePage::fromUtf8(buffer), code, source);
}

HRESULT spCheck(HRESULT hr, const char* call, const char* file, int line)
{
    if (Failed(hr))
        throw SpError::fromCall(call, hr, file, line);
    return hr;
}
