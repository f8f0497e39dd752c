// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SpeechdModule.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// Drives the speech module at three levels. ModulePipe talks to a child process over its pipes,
// and audioOf, marksOf and loudSpan turn the lines it collected into samples, mark names and a
// duration. PrivateDispatcher builds a folder tree with its own configuration, runs a daemon on it
// and probes that daemon with spd-say until it answers. SsipClient connects to a daemon's socket
// and sorts replies from events. Both line readers keep unread bytes in a buffer between calls, so
// one read may serve several lines.
ModulePipe::ModulePipe()
{
    m_process.setProgram(QStringLiteral(SD_ORVEL_PATH));
    m_process.setArguments({QStringLiteral("/dev/null")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    m_process.waitForStarted();
}

ModulePipe::~ModulePipe()
{
    // Closing the write channel gives the child end of file on its input, its cue to leave by
    // itself; it is killed only after five seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void ModulePipe::send(const QByteArray& text)
{
    m_process.write(text);
    m_process.waitForBytesWritten(5000);
}

// Looks in the buffer before waiting, so a line that has already come is returned even when ms is
// 0. The time limit covers the whole call, however many reads the line takes.
std::optional<QByteArray> ModulePipe::line(int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0) {
            QByteArray l = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            return l;
        }
        const int left = ms - int(timer.elapsed());
        if (left <= 0)
            return std::nullopt;
        // An ended process is given up only when nothing is left to read, so lines it wrote just
        // before leaving still come through. Waiting at most 200 ms at a time lets the loop look
        // at the clock and the process again.
        if (!m_process.waitForReadyRead(std::min(left, 200)) && m_process.state() == QProcess::NotRunning &&
            m_process.bytesAvailable() == 0)
            return std::nullopt;
        m_buffer += m_process.readAllStandardOutput();
    }
}

// The limit ms holds for each line, not for the whole collection. On a time-out the lines so far
// are returned, so a caller must look at the last one to know whether a final line came.
std::vector<QByteArray> ModulePipe::until(const std::vector<QByteArray>& finals, int ms)
{
    std::vector<QByteArray> lines;
    while (const std::optional<QByteArray> l = line(ms)) {
        lines.push_back(*l);
        for (const QByteArray& f : finals) {
            if (l->startsWith(f))
                return lines;
        }
    }
    return lines;
}

bool ModulePipe::start(const QByteArray& audioMethod)
{
    send("INIT\n");
    const auto init = until({"299 ", "399 "});
    send("AUDIO\naudio_output_method=" + audioMethod + "\n.\n");
    // The bare "3" and "4" end the wait at any reply in those classes, so a refusal is seen at
    // once instead of after the time-out. Success needs exactly two lines, the second being the
    // 203 one.
    const auto audio = until({"203 ", "3", "4"});
    return !init.empty() && init.back() == "299 OK LOADED SUCCESSFULLY" && audio.size() == 2 &&
           audio.back() == "203 OK AUDIO INITIALIZED";
}

// Joins the audio of all blocks into one sequence. A num_samples line must come before the audio
// it describes, as its value is kept in expected until the next one replaces it.
std::vector<std::int16_t> audioOf(const std::vector<QByteArray>& lines, bool* ok, int* rate)
{
    std::vector<std::int16_t> samples;
    long expected = 0;
    if (ok)
        *ok = true;
    for (const QByteArray& l : lines) {
        if (l.startsWith("705-num_samples="))
            expected = l.mid(16).toLong();
        else if (l.startsWith("705-sample_rate=") && rate)
            *rate = l.mid(16).toInt();
        // The length is given because the prefix ends in a zero byte, which a plain C string would
        // lose; the data starts right after it, at byte 10.
        if (!l.startsWith(QByteArray("705-AUDIO\0", 10)))
            continue;
        QByteArray raw;
        const QByteArray escaped = l.mid(10);
        // Undoes the escaping: 0x7d is dropped and the byte after it is XORed with 0x20, so 7d 2a
        // becomes 0a. This is how a newline byte can be in the audio without ending the line. A
        // 0x7d at the very end is kept as it is.
        for (qsizetype i = 0; i < escaped.size(); ++i)
            raw += (escaped[i] == 0x7d && i + 1 < escaped.size()) ? char(escaped[++i] ^ 0x20) : escaped[i];
        // Samples are 16 bits wide, so num_samples=100 calls for 200 bytes after unescaping.
        if (ok && raw.size() != expected * 2)
            *ok = false;
        // Low byte first. The unsigned casts stop a low byte such as 0x80 from spreading its sign
        // over the high byte: 80 01 gives 0x0180, or 384.
        for (qsizetype i = 0; i + 1 < raw.size(); i += 2)
            samples.push_back(std::int16_t(std::uint8_t(raw[i]) | (std::uint8_t(raw[i + 1]) << 8)));
    }
    return samples;
}

std::vector<QByteArray> marksOf(const std::vector<QByteArray>& lines)
{
    std::vector<QByteArray> marks;
    for (const QByteArray& l : lines) {
        if (l.startsWith("700-"))
            marks.push_back(l.mid(4));
    }
    return marks;
}

// Compares the root mean square of each whole window with the limit; a shorter rest at the end is
// not measured. At 22050 Hz a window is 441 samples. Since last marks a window's end, a single
// loud window counts as 0.02 s, and quiet pauses between loud windows are included.
double loudSpan(const std::vector<std::int16_t>& samples, int rate, double loud)
{
    const std::size_t window = std::size_t(rate / 50);
    long first = -1, last = -1;
    for (std::size_t at = 0; window && at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        if (std::sqrt(sum / double(window)) > loud) {
            if (first < 0)
                first = long(at);
            last = long(at + window);
        }
    }
    return first < 0 ? 0.0 : double(last - first) / rate;
}

PrivateDispatcher::PrivateDispatcher(const QString& extra)
{
    const QDir dir(m_dir.path());
    for (const char* sub : {"conf/modules", "modules", "run", "log", "xdg-run", "cache", "config"})
        dir.mkpath(QString::fromLatin1(sub));
    // A runtime folder is expected to be open to its owner only.
    QFile::setPermissions(dir.filePath("xdg-run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A symbolic link: the module finds Orvel's data beside the build's copy.
    QFile::link(QStringLiteral(SD_ORVEL_PATH), dir.filePath("modules/sd_orvel"));
    QFile conf(dir.filePath("conf/speechd.conf"));
    conf.open(QIODevice::WriteOnly);
    conf.write(("LogLevel 3\nAudioOutputMethod \"pulse\"\nAddModule \"orvel\" \"sd_orvel\" \"orvel.conf\"\n" +
                extra + "\n")
                   .toUtf8());
    conf.close();
    // Opening for writing creates the empty file that the AddModule line names; the temporary
    // object closes it at once.
    QFile(dir.filePath("conf/modules/orvel.conf")).open(QIODevice::WriteOnly);
    m_server.setProcessEnvironment(environment());
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    // A server that ends before it answers (seen once on a busy machine) is
    // started again; what it said is kept for the failure message.
    for (int attempt = 0; attempt < 3 && !m_ok; ++attempt)
        m_ok = startServer();
}

// Makes one attempt and can be called again: it first ends a server left from the attempt before
// and removes its socket file. Failure texts are appended, so m_failure tells of every failed
// attempt, even when a later one succeeds.
bool PrivateDispatcher::startServer()
{
    const QDir dir(m_dir.path());
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    QFile::remove(socketPath());
    // With -s the server stays in the foreground as this very child, which state(), terminate()
    // and the process id used by modulePid() depend on.
    m_server.start(QStringLiteral("speech-dispatcher"),
                   {"-s", "-C", dir.filePath("conf"), "-m", dir.filePath("modules"), "-S", socketPath(), "-t",
                    "0", "-L", dir.filePath("log")});
    if (!m_server.waitForStarted()) {
        m_failure += QStringLiteral("speech-dispatcher did not start: ") + m_server.errorString() + '\n';
        return false;
    }
    // The socket answers once the modules are up.
    for (int i = 0; i < 100 && m_server.state() == QProcess::Running; ++i) {
        if (spdSay({"-O"}, 5000) == 0)
            return true;
        QThread::msleep(100);
    }
    m_failure +=
        QStringLiteral("speech-dispatcher (exit code %1) did not answer:\n").arg(m_server.exitCode()) +
        QString::fromUtf8(m_server.readAll());
    QFile log(dir.filePath("log/speech-dispatcher.log"));
    if (log.open(QIODevice::ReadOnly))
        m_failure += QString::fromUtf8(log.readAll().right(2000));
    return false;
}

// Asks the server to end before killing it, which lets it shut down its module. It has to be gone
// before m_dir, destroyed after this body, removes the folders it writes to.
PrivateDispatcher::~PrivateDispatcher()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QProcessEnvironment PrivateDispatcher::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QDir dir(m_dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.filePath("xdg-run"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // Leads clients such as spd-say to this server's socket instead of the user's own daemon.
    env.insert("SPEECHD_ADDRESS", "unix_socket:" + socketPath());
    return env;
}

QString PrivateDispatcher::socketPath() const
{
    return QDir(m_dir.path()).filePath("run/speechd.sock");
}

// Also gives -1 when the program crashes or cannot be started, so 0 means that it ran to its end
// and reported success.
int PrivateDispatcher::spdSay(const QStringList& args, int ms) const
{
    QProcess p;
    p.setProcessEnvironment(environment());
    // What spd-say prints while the server starts is no failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("spd-say"), args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString PrivateDispatcher::moduleLog() const
{
    QFile log(QDir(m_dir.path()).filePath("log/orvel.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Goes through the children that the kernel lists for the server's main thread and compares their
// command names. Both files are trimmed of blanks and newlines; the empty piece after the last
// blank names no process and is passed over.
qint64 PrivateDispatcher::modulePid() const
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(m_server.processId()));
    if (!children.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& pid : children.readAll().split(' ')) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid.trimmed())));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "sd_orvel")
            return pid.trimmed().toLongLong();
    }
    return 0;
}

SsipClient::SsipClient(const QString& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    // The path must leave room for the closing zero, which the zeroed address provides. A longer
    // path leaves m_fd at -1, so ok() is false.
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return;
    std::copy(path.begin(), path.end(), address.sun_path);
    m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

SsipClient::~SsipClient()
{
    if (m_fd >= 0) {
        command("QUIT");
        ::close(m_fd);
    }
}

std::optional<std::string> SsipClient::line(int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const std::size_t end = m_buffer.find("\r\n");
        if (end != std::string::npos) {
            std::string l = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return l;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int left = ms - int(timer.elapsed());
        if (left <= 0 || ::poll(&p, 1, left) <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        // Zero means that the other side closed the connection. An unfinished line stays in
        // m_buffer.
        if (n <= 0)
            return std::nullopt;
        m_buffer.append(chunk, std::size_t(n));
    }
}

// Lines up to the final one of a reply or event: its code followed by a blank.
std::vector<std::string> SsipClient::block(int ms)
{
    std::vector<std::string> lines;
    while (const std::optional<std::string> l = line(ms)) {
        lines.push_back(*l);
        // The size check comes first, so the index is valid on short lines. "230 " ends a block,
        // while a line with "230-" is followed by more.
        if (l->size() >= 4 && (*l)[3] == ' ')
            break;
    }
    return lines;
}

// Returns the first block whose last line does not start with 7; events met on the way are queued
// for event(). An empty result means that the write failed or no line came in time.
std::vector<std::string> SsipClient::command(const std::string& text)
{
    const std::string sent = text + "\r\n";
    if (::write(m_fd, sent.data(), sent.size()) != ssize_t(sent.size()))
        return {};
    // Events may come between: a reply is what is not an event.
    for (;;) {
        std::vector<std::string> reply = block(10000);
        if (reply.empty() || reply.back().rfind("7", 0) != 0)
            return reply;
        m_pending.push_back(std::move(reply));
    }
}

// Takes two exchanges: the text is sent only after a 230 reply, and a line with a lone dot ends
// it. Any other reply to SPEAK is returned as it is.
std::vector<std::string> SsipClient::speak(const std::string& text)
{
    const std::vector<std::string> go = command("SPEAK");
    if (go.empty() || go.back().rfind("230", 0) != 0)
        return go;
    return command(text + "\r\n.");
}

// Queued events go first, oldest first, to keep the order of arrival; ms matters only when the
// queue is empty.
std::vector<std::string> SsipClient::event(int ms)
{
    if (!m_pending.empty()) {
        std::vector<std::string> e = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        return e;
    }
    return block(ms);
}
