// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drives the build's sd_orvel over its standard input and output, as
// speech-dispatcher does, and a private speech-dispatcher daemon with it.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The module over pipes.
class ModulePipe {
public:
    ModulePipe();
    ~ModulePipe();
    void send(const QByteArray& text);
    // The next line without its LF; nullopt when none comes within ms.
    std::optional<QByteArray> line(int ms = 30000);
    // Lines up to and including the first that starts with one of `finals`.
    std::vector<QByteArray> until(const std::vector<QByteArray>& finals, int ms = 30000);
    // Events of a message up to its 702, 703 or 704.
    std::vector<QByteArray> untilEnd() { return until({"702 ", "703 ", "704 "}); }
    // INIT and AUDIO with the given method; true when both were taken.
    bool start(const QByteArray& audioMethod = "server");
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_buffer;
};

// The samples of the 705 blocks among lines; false in *ok when a block's
// size disagrees with its num_samples line.
std::vector<std::int16_t> audioOf(const std::vector<QByteArray>& lines, bool* ok = nullptr,
                                  int* rate = nullptr);
// The index mark names among lines, in order.
std::vector<QByteArray> marksOf(const std::vector<QByteArray>& lines);
// Seconds from the first to the last 20 ms window louder than `loud`.
double loudSpan(const std::vector<std::int16_t>& samples, int rate, double loud = 500.0);

// A speech-dispatcher of the test's own: its own configuration, module,
// runtime and log folders, sd_orvel added with AddModule, sound to the test
// run's sound server; clients reach it through environment().
class PrivateDispatcher {
public:
    // `extra`: more lines for speechd.conf.
    explicit PrivateDispatcher(const QString& extra = QString());
    ~PrivateDispatcher();
    bool ok() const { return m_ok; }
    // What went wrong when the server did not answer.
    std::string failure() const { return m_failure.toStdString(); }
    QProcessEnvironment environment() const;
    QString socketPath() const;
    // Runs spd-say with the arguments; its exit code, -1 when it hung.
    int spdSay(const QStringList& args, int ms = 60000) const;
    // The module's own log, for failure messages.
    QString moduleLog() const;
    // The process id of the server's sd_orvel; 0 when it runs none.
    qint64 modulePid() const;

private:
    bool startServer();

    QTemporaryDir m_dir;
    QProcess m_server;
    bool m_ok = false;
    QString m_failure;
};

// A client of the daemon speaking SSIP on its socket.
class SsipClient {
public:
    explicit SsipClient(const QString& socketPath);
    ~SsipClient();
    bool ok() const { return m_fd >= 0; }
    // Sends a command, returns the reply lines up to the final one.
    std::vector<std::string> command(const std::string& line);
    // SPEAK with the text; the reply lines.
    std::vector<std::string> speak(const std::string& text);
    // The next event (701..705 block) as its lines; empty on time-out.
    std::vector<std::string> event(int ms = 30000);

private:
    std::vector<std::string> block(int ms);
    std::optional<std::string> line(int ms);
    int m_fd = -1;
    std::string m_buffer;
    std::vector<std::vector<std::string>> m_pending; // events that came before a reply
};
