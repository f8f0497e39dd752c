// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>
#include <vector>

// One value of a settings key: text as it stands (bytes in the system code
// page), a number, or ON/OFF.
struct SettingValue {
    SettingValue(const char* text) : text(text) {}
    SettingValue(std::string text) : text(std::move(text)) {}
    SettingValue(int number) : text(std::to_string(number)) {}
    SettingValue(bool on) : text(on ? "ON" : "OFF") {}
    std::string text;
};

// A settings file as a test wants it: the keys of [File] and of [Voice] in
// the order given, each section only when it has keys, written as the program
// writes its own (CR LF). Tests say what they set, never how the file looks.
class TestSettings {
public:
    TestSettings& file(const std::string& key, const SettingValue& value)
    {
        m_file.emplace_back(key, value.text);
        return *this;
    }
    TestSettings& voice(const std::string& key, const SettingValue& value)
    {
        m_voice.emplace_back(key, value.text);
        return *this;
    }

    bool empty() const { return m_file.empty() && m_voice.empty(); }

    std::string text() const { return section("File", m_file) + section("Voice", m_voice); }

private:
    using Keys = std::vector<std::pair<std::string, std::string>>;

    static std::string section(const char* name, const Keys& keys)
    {
        if (keys.empty())
            return {};
        std::string out = std::string("[") + name + "]\r\n";
        for (const auto& [key, value] : keys)
            out += key + "=" + value + "\r\n";
        return out;
    }

    Keys m_file;
    Keys m_voice;
};
