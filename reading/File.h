// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CIni;
class CMsg;

// Base of the file readers.
class CFile {
public:
    CFile(CIni* ini, CMsg* msg);
    virtual bool Open(const std::string& path);
    virtual ~CFile();

    void Close();

    // The line delivered last: it points into the buffer and stays valid
    // until the next ReadLine or Open.
    const char* LineStart = nullptr;
    std::size_t LineLength = 0;
    // Bytes of the line end behind it; 0 after the last line when it has none.
    std::size_t LineEndLength = 0;
    std::uint32_t LineCount = 0;
    bool AtEnd = false;

    std::size_t capacity() const { return m_capacity; }

protected:
    int m_fd = -1;
    std::vector<char> m_storage; // the buffer; only ever grows
    std::size_t m_capacity = 1024;
    std::size_t m_dataEnd = 0;
    CMsg* m_msg;
    CIni* m_ini;
    std::string m_path;

    void report(const std::string& utf8Prefix, const std::string& bytes, const std::string& utf8Suffix);
};

// Reads the input text line by line: 8-bit text whose lines end at LF, or
// UTF-16 text that begins with a byte order mark and ends its lines at LF; a
// CR right before belongs to the line end. UTF-16 lines are delivered
// little-endian (FF FE, 0A 00), a big-endian text's (FE FF) turned around as
// it is read.
//
// The start of the text decides what it is, for the whole file: 8-bit text
// with a NUL byte in the first block is no text and is refused; the first
// 64 KB (the first block of a pipe) choose the character set that reads as
// the most plausible Japanese (Encoding; a tie keeps the system code page).
// A UTF-8 byte order mark is passed over when the text is read as UTF-8.
//
// A line longer than MAX_IN_SIZE KB is delivered as soon as that is known:
// LineLength is then over the limit, only its first bytes are in the buffer
// and the rest is never read, so memory stays bounded by the limit.
class CFileIn : public CFile {
public:
    CFileIn(CIni* ini, CMsg* msg);
    bool Open(const std::string& path) override;
    ~CFileIn() override;

    bool ReadLine();

    // Asked about every 100 ms while ReadLine waits for a pipe or a device
    // (a named pipe no writer has opened yet included), or goes on reading one
    // long line. True ends the text there: ReadLine sets AtEnd.
    void setStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }

    // 64-bit, so that progress stays right for files over 4 GiB.
    std::uint64_t FileSize = 0;
    bool Utf16 = false;
    // The UTF-16 text is big-endian in the file.
    bool BigEndian = false;
    // The character set of an 8-bit text that is not read in the system code
    // page (CodePage::textEncodingOf); empty: the system code page.
    std::string Encoding;
    // The first block held a NUL byte and no byte order mark: ReadLine refused it.
    bool NotText = false;

private:
    enum class Fill { Read, Failed, Stopped };
    Fill fill(std::size_t keepFrom);
    Fill waitForData();
    bool stopAsked();
    bool findLineEnd(std::size_t from, std::size_t searchFrom, std::size_t* endStart,
                     std::size_t* endLength) const;
    std::size_t lineLimit() const;
    void deliver(std::size_t length, std::size_t endLength);
    bool examineFirstBlock();
    std::string encodingSample() const;
    void turnAround(std::size_t from);
    enum class Start { Ready, Ended, Failed };
    Start startText();

    bool m_started = false;
    bool m_pipe = false; // a named pipe, waited for until a writer comes
    std::size_t m_scan = 0;
    std::uint64_t m_readTotal = 0; // bytes read from the file so far
    std::function<bool()> m_stopCheck;
    std::chrono::steady_clock::time_point m_lastCheck;
};

// "path: Shift-JIS (CP932) として読みます": says that a text is read in
// encoding (CFileIn::Encoding) instead of the system code page. System code page.
std::string textEncodingMessage(const std::string& path, const std::string& encoding);
// The name that message gives the encoding ("Shift-JIS (CP932)" for CP932), UTF-8.
std::string textEncodingName(const std::string& encoding);
