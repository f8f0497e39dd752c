// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A PulseAudio server of a test's own, with one null sink, on a unix socket
// in a temporary folder: started when the test wants it (also after the
// program under test looked for a server and found none), and stopped
// (SIGSTOP), killed or started again at the same address. Nothing of the
// user's session is touched; the server ends with the object.
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

class PrivateSoundServer {
public:
    explicit PrivateSoundServer(QString sink = QStringLiteral("private_null"),
                                QString description = QStringLiteral("Private_Null_Output"))
        : m_sink(std::move(sink)), m_description(std::move(description))
    {
    }
    ~PrivateSoundServer() { kill(); }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // The address for PULSE_SERVER, valid before the server runs.
    std::string address() const { return "unix:" + socketPath().toStdString(); }
    const QString& sink() const { return m_sink; }

    // Starts the server and waits (up to the deadline) until it takes
    // connections; false when it cannot be started or never listens.
    bool start(std::chrono::seconds deadline = std::chrono::seconds(30))
    {
        kill();
        QFile::remove(socketPath());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        // The sink comes before the socket: a server that listens has its sink.
        m_server.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
             QStringLiteral("--log-level=0"),
             QStringLiteral("--load=module-null-sink sink_name=%1 sink_properties=device.description=%2")
                 .arg(m_sink, m_description),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socketPath()});
        if (!m_server.waitForStarted())
            return false;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!listening()) {
            // Returns early only when the server ended.
            if (m_server.waitForFinished(20) || std::chrono::steady_clock::now() >= end)
                return false;
        }
        return true;
    }
    // A stopped server keeps its connections open and answers nothing.
    void freeze()
    {
        if (running() && ::kill(pid(), SIGSTOP) == 0)
            m_frozen = true;
    }
    void thaw()
    {
        if (m_frozen && running())
            ::kill(pid(), SIGCONT);
        m_frozen = false;
    }
    // Ends the server at once, as a crash would.
    void kill()
    {
        thaw();
        if (running()) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }
    bool running() const { return m_server.state() != QProcess::NotRunning; }

private:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("native")); }
    pid_t pid() const { return pid_t(m_server.processId()); }
    bool listening() const
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath());
        if (size_t(path.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok =
            fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }

    QString m_sink;
    QString m_description;
    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_frozen = false;
};
