// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

// Reads and writes whole files for tests. The std::string overloads decode the path with the file
// name encoding and hand over to the QString ones.
std::string readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string readFile(const std::string& path)
{
    return readFile(QFile::decodeName(path.c_str()));
}

bool writeFile(const QString& path, const std::string& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too. The failure recorded below does not stop the test, so
    // callers also get the result.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(data.data(), qint64(data.size())) == qint64(data.size());
    if (!written)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return written;
}

bool writeFile(const std::string& path, const std::string& data)
{
    return writeFile(QFile::decodeName(path.c_str()), data);
}
