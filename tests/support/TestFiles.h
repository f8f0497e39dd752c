// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <string>

// A file's bytes; empty when it cannot be read.
std::string readFile(const QString& path);
std::string readFile(const std::string& path);
// Writes the bytes over the file, making its folder; a file that cannot be
// written fails the test.
bool writeFile(const QString& path, const std::string& data);
bool writeFile(const std::string& path, const std::string& data);
