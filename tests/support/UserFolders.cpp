// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the home and XDG variables at folders below one temporary root. isolateUserFolders()
// makes the root and registers a listener, whose constructor switches to the process folder at
// once; the listener then switches to a new folder as each test starts and back as it ends.
// ScopedEnv is separate and changes one variable for a scope.
const char* const kFolders[][2] = {{"HOME", "home"},
                                   {"XDG_CONFIG_HOME", "config"},
                                   {"XDG_DATA_HOME", "data"},
                                   {"XDG_CACHE_HOME", "cache"},
                                   {"XDG_STATE_HOME", "state"}};

void useFoldersIn(const QString& base)
{
    for (const auto& [variable, name] : kFolders) {
        const QString folder = QDir(base).filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(variable, QFile::encodeName(folder));
    }
}

// A test's folders live while it runs; the process's own before and after.
class FolderPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FolderPerTest(QString root) : m_root(std::move(root)) { useFoldersIn(processFolder()); }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        // The counter makes the names test-1, test-2 and so on, so a repeated test gets a new
        // folder too.
        m_test = QDir(m_root).filePath(QStringLiteral("test-%1").arg(++m_count));
        useFoldersIn(m_test);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Switches back before removing, so the variables do not point into a deleted folder
        // between tests.
        useFoldersIn(processFolder());
        QDir(m_test).removeRecursively();
    }

private:
    QString processFolder() const { return QDir(m_root).filePath(QStringLiteral("process")); }

    QString m_root;
    QString m_test;
    int m_count = 0;
};

// The folders of test processes that were killed (a run's time limit ends
// a test with SIGKILL, which leaves no chance to clean up): each is named
// after its process, and goes once that process is gone.
void removeFoldersOfEndedRuns(const QDir& temp)
{
    const QString prefix = QStringLiteral("orvel-test-home.");
    for (const QFileInfo& folder :
         temp.entryInfoList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder.ownerId() != ::geteuid() || folder.isSymLink())
            continue;
        bool isNumber = false;
        const qint64 pid =
            folder.fileName().mid(prefix.size()).section(QLatin1Char('.'), 0, 0).toLongLong(&isNumber);
        if (isNumber && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(folder.filePath()).removeRecursively();
    }
}

} // namespace

void isolateUserFolders()
{
    const QDir temp = QDir::temp();
    removeFoldersOfEndedRuns(temp);
    // Removed when the process ends, whatever the tests left in it.
    static QTemporaryDir root(temp.filePath(QStringLiteral("orvel-test-home.%1.XXXXXX").arg(::getpid())));
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder for the tests' user folders\n");
        std::exit(2);
    }
    // The tests' own temporary folders, too, go with it; the folder is open as
    // /tmp is, for the tests that act as another user in them.
    const QString tmp = QDir(root.path()).filePath(QStringLiteral("tmp"));
    if (QDir().mkpath(tmp) && ::chmod(QFile::encodeName(root.path()).constData(), 0711) == 0 &&
        ::chmod(QFile::encodeName(tmp).constData(), 01777) == 0)
        qputenv("TMPDIR", QFile::encodeName(tmp));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FolderPerTest(root.path()));
}

// Through Qt, which keeps the environment under a lock of its own.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name)
{
    // Tells an unset variable from an empty one: m_old stays without a value only for the former,
    // and the destructor then unsets the variable instead of making it empty.
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name).toStdString();
    qputenv(name, QByteArray::fromStdString(value));
}

ScopedEnv::~ScopedEnv()
{
    if (m_old)
        qputenv(m_name, QByteArray::fromStdString(*m_old));
    else
        qunsetenv(m_name);
}
