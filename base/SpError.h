// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <exception>
#include <string>

// The platform error that a guarded speech call raises on a failure code.
class SpError : public std::exception {
public:
    SpError(std::string text, HRESULT code, std::string source);

    // Builds the text from the call, the code's description, the source and the line.
    static SpError fromCall(const char* call, HRESULT code, const char* file, int line);

    const char* what() const noexcept override { return m_text.c_str(); }
    // In the system code page.
    const std::string& text() const { return m_text; }
    HRESULT code() const { return m_code; }
    const std::string& source() const { return m_source; }

private:
    std::string m_text;
    HRESULT m_code;
    std::string m_source;
};

// Raises SpError when the call's result is a failure; returns the result otherwise.
HRESULT spCheck(HRESULT hr, const char* call, const char* file, int line);

#define SP_CHECK(call) spCheck((call), #call, __FILE__, __LINE__)
