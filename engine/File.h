#pragma once

#include <cstddef>
#include <cstdint>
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

// Reads the input text line by line: 8-bit text with CR LF line ends, or
// UTF-16 little-endian text that begins with FF FE.
class CFileIn : public CFile {
public:
    CFileIn(CIni* ini, CMsg* msg);
    bool Open(const std::string& path) override;
    ~CFileIn() override;

    bool ReadLine();

    // 64-bit, so that progress stays right for files over 4 GiB.
    std::uint64_t FileSize = 0;
    bool Utf16 = false;

private:
    bool fill(std::size_t keepFrom);
    std::size_t findLineEnd(std::size_t from, std::size_t searchFrom) const;

    bool m_started = false;
    std::size_t m_scan = 0;
};
