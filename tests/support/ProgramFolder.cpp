// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString buildPrograms()
{
    return qEnvironmentVariable("ORVEL_BIN_DIR");
}

// app/ for the programs and share/ beside it, as in the build; in the build
// tree, so that a program is linked there rather than copied.
const QTemporaryDir& programRoot()
{
    static const QTemporaryDir root(
        QDir::cleanPath(buildPrograms() + QStringLiteral("/../tests/programs.XXXXXX")));
    static const bool made = [] {
        const QDir dir(root.path());
        return root.isValid() && dir.mkpath(QStringLiteral("app")) &&
               QFile::link(QDir::cleanPath(buildPrograms() + QStringLiteral("/../share")),
                           dir.filePath(QStringLiteral("share")));
    }();
    EXPECT_TRUE(made) << "a program folder under " << buildPrograms().toStdString();
    return root;
}

} // namespace

QString privateProgram(const QString& name)
{
    const QString program = QDir(programRoot().path()).filePath(QStringLiteral("app/") + name);
    if (QFile::exists(program))
        return program;
    // A program finds its folder through /proc/self/exe, which a symbolic
    // link would lead back to the build: a hard link, or else a copy.
    const QString built = QDir(buildPrograms()).filePath(name);
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(built, program))
        ADD_FAILURE() << "cannot place " << built.toStdString() << " in " << program.toStdString();
    return program;
}

void startWithFileLimit(QProcess& p, const QString& program, int blocksOf512, const QStringList& args)
{
    p.start("/bin/sh",
            QStringList{"-c", QString("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"").arg(blocksOf512),
                        program} +
                args);
}
