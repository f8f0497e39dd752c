// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Startup.h"

#include "app/MainFrm.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Keeps one running instance per user and delays building the lexicon forms until the main window
// shows. The lock file and the socket both live in the folder that privateRuntimeFolder finds. The
// lock must be held before an InstanceServer is made, because its constructor removes whatever
// stands at the socket path. A second start calls requestRaise; on the other side accept takes the
// connection, readFrom matches the request, runs the callback and answers, and drop ends it.
// LexiconForms waits for a paint, an input event or a timer, and whichever comes first builds the
// forms.
Q_LOGGING_CATEGORY(lcStartup, "orvel.startup", QtWarningMsg)

namespace {

int g_failureMark = 0;

constexpr char kRequest[] = "raise\n";
// The terminating zero is not sent: sizeof gives 7 for "raise\n", so 6 bytes go over the socket.
constexpr qsizetype kRequestLength = sizeof kRequest - 1;
constexpr char kAnswer[] = "ok\n";
constexpr qsizetype kAnswerLength = sizeof kAnswer - 1;
// A window that no window manager lets show still gets its lexicon forms.
constexpr int kLongestWaitForPaintMs = 1000;
// A connection that has not sent the request by then is dropped.
constexpr int kConnectionTimeoutMs = 1000;
// Also the backlog given to listen; accept closes connections beyond this number at once.
constexpr size_t kMostConnections = 4;

// A folder only this user can enter: the user's own, closed to everyone
// else, and not a link to somewhere else.
bool privateFolder(const QByteArray& path)
{
    // lstat reports a link itself rather than its target, so a link fails S_ISDIR. The mask 077
    // covers group and others: mode 0700 passes, while 0750 leaves 050 and fails.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

// The other end of a local socket runs as this user.
bool peerIsThisUser(int fd)
{
    // The kernel fills these in, so the other end cannot choose what they say. Both sides use this
    // check before they act on what the other sends.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::geteuid();
}

bool socketAddress(const QByteArray& path, sockaddr_un* address)
{
    *address = {};
    address->sun_family = AF_UNIX;
    // The >= keeps one byte for the terminating zero, which the clearing above has already put
    // there. With the 108 bytes of sun_path on Linux, a path of 107 bytes fits and one of 108 does
    // not.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Closes the descriptor on every early return. Setting fd to -1 hands it over to someone else, as
// the InstanceServer constructor does on success.
struct FdGuard {
    int fd;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

namespace Startup {
int failureMark()
{
    return g_failureMark;
}
void setFailureMark(int mark)
{
    g_failureMark = mark;
}
void step(const char* what)
{
    static QElapsedTimer clock;
    // Started by the first call even when the category is switched off, so later times count from
    // that first step.
    if (!clock.isValid())
        clock.start();
    qCDebug(lcStartup, "%7.1f ms  %s", double(clock.nsecsElapsed()) / 1e6, what);
}
bool isBatchCommandLine(const QStringList& args)
{
    // A lone "/f" without its text is not the batch form.
    return args.size() >= 2 && (args[0] == QStringLiteral("/f") || args[0] == QStringLiteral("/F"));
}
QString privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && privateFolder(runtime))
        return QFile::decodeName(runtime);
    // The user id in the name keeps users who share the temporary folder apart.
    const QByteArray own = QFile::encodeName(QDir::tempPath() + QStringLiteral("/orvel-%1").arg(::geteuid()));
    // An existing folder is no failure, since an earlier start may have made it. It still has to
    // pass the privateFolder check below, so a leftover with mode 0755 gives an empty result.
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Someone else's folder, or one others may enter, could hold a lock or a
    // socket that is not ours.
    if (!privateFolder(own))
        return QString();
    return QFile::decodeName(own);
}

void bringToFront(QWidget* window)
{
    if (!window)
        return;
    // Only the minimised bit is cleared, so a maximised window comes back maximised.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    // Raised after the window, or the window would end up covering the dialog that blocks it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}
} // namespace Startup

QString SingleInstanceLock::lockPath(const QString& name)
{
    const QString folder = Startup::privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

// Ends in one of three states: no folder, which counts as acquired; a locked descriptor in m_fd;
// or neither, when the file cannot be opened or another holder has the lock, and then acquired()
// is false.
SingleInstanceLock::SingleInstanceLock(const QString& name)
{
    const QString where = lockPath(name);
    // Without a folder of the user's own there is no lock that another user
    // could not hold in our place: the program starts without one.
    if (where.isEmpty()) {
        m_unlocked = true;
        return;
    }
    const QByteArray path = QFile::encodeName(where);
    // O_CLOEXEC matters for the lock: flock belongs to the open file, so a started program that
    // inherited the descriptor would keep the lock after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstanceLock::~SingleInstanceLock()
{
    // The file stays on disk. If it were removed, one start could hold a lock on the removed file
    // while another locked a new one of the same name.
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

// Plain data without a destructor: drop closes the descriptor and disposes of the notifier and the
// timer, so a Connection must leave the list through drop.
struct InstanceServer::Connection {
    int fd = -1;
    QByteArray received;
    QSocketNotifier* notifier = nullptr;
    QTimer* timeout = nullptr;
};

QString InstanceServer::socketPath(const QString& name)
{
    const QString folder = Startup::privateRuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name + QStringLiteral(".socket");
}

// Every failure returns with m_fd still -1, so listening() tells the caller whether it worked.
InstanceServer::InstanceServer(const QString& path, std::function<void()> raise, QObject* parent)
    : QObject(parent), m_path(QFile::encodeName(path)), m_raise(std::move(raise))
{
    sockaddr_un address;
    if (!socketAddress(m_path, &address))
        return;
    FdGuard socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0)
        return;
    ::unlink(m_path.constData());
    // bind creates the socket file and fails if something already stands at the path, hence the
    // unlink just before.
    if (::bind(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return;
    // The mode is set before listen, while connecting is still refused, so no connection can
    // arrive under looser permissions.
    if (::chmod(m_path.constData(), 0600) != 0 || ::listen(socket.fd, int(kMostConnections)) != 0) {
        ::unlink(m_path.constData());
        return;
    }
    m_fd = socket.fd;
    socket.fd = -1;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceServer::accept);
    qCDebug(lcStartup, "listening for a second start at %s", m_path.constData());
}

InstanceServer::~InstanceServer()
{
    close();
}

void InstanceServer::close()
{
    // drop removes the entry from the list, so back() is a different connection each round and the
    // loop ends.
    while (!m_connections.empty())
        drop(m_connections.back().get());
    // Makes a second call harmless, such as the destructor's after an explicit close. It also
    // keeps a server that never listened from removing a socket file it does not own.
    if (m_fd < 0)
        return;
    // Disabled before the descriptor is closed, because the system may give the same number to
    // another file at once.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.constData());
}

void InstanceServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied until accept4
    // fails, normally because nothing is left.
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!peerIsThisUser(fd) || m_connections.size() >= kMostConnections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        // The list holds pointers, so this address stays valid for the two lambdas when the list
        // grows. It ends with drop, which silences both the notifier and the timer.
        Connection* c = connection.get();
        c->fd = fd;
        c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { readFrom(c); });
        c->timeout = new QTimer(this);
        c->timeout->setSingleShot(true);
        connect(c->timeout, &QTimer::timeout, this, [this, c] { drop(c); });
        // Runs once for the whole connection and is not restarted by partial data, so sending byte
        // by byte does not extend it.
        c->timeout->start(kConnectionTimeoutMs);
        m_connections.push_back(std::move(connection));
    }
}

void InstanceServer::readFrom(Connection* c)
{
    // Never more than the rest of the request: whatever else comes is not read.
    char buffer[kRequestLength];
    // Never asks for zero bytes, since a full request ends in drop. After "rai" it asks for 3
    // more.
    const ssize_t n = ::read(c->fd, buffer, size_t(kRequestLength - c->received.size()));
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Zero means the other end has closed; a negative value here is a real error.
    if (n <= 0) {
        drop(c);
        return;
    }
    c->received.append(buffer, n);
    // What has arrived must be a beginning of the request: "rai" waits for more, "rax" ends the
    // connection at once.
    if (!QByteArray::fromRawData(kRequest, kRequestLength).startsWith(c->received)) {
        drop(c);
        return;
    }
    if (c->received.size() < kRequestLength)
        return;
    qCInfo(lcStartup, "a second start asked for the window");
    // Runs before the answer is sent, so a second start that reads "ok" knows the callback has
    // returned.
    if (m_raise)
        m_raise();
    // The answer is a few bytes into an empty socket buffer: it never blocks.
    (void)::send(c->fd, kAnswer, size_t(kAnswerLength), MSG_NOSIGNAL);
    drop(c);
}

// Deleted later: a connection may be dropped from its own notifier's signal.
void InstanceServer::drop(Connection* c)
{
    c->notifier->setEnabled(false);
    c->notifier->deleteLater();
    c->timeout->stop();
    c->timeout->deleteLater();
    ::close(c->fd);
    // This destroys the Connection, so callers must not touch c afterwards.
    std::erase_if(m_connections, [c](const std::unique_ptr<Connection>& each) { return each.get() == c; });
}

bool InstanceServer::requestRaise(const QString& path, int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(QFile::encodeName(path), &address))
        return false;
    FdGuard socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0)
        return false;
    // A local connect completes at once, or fails when nobody listens or the queue is full.
    if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !peerIsThisUser(socket.fd))
        return false;
    // A partly sent request counts as failure; there is no second attempt.
    if (::send(socket.fd, kRequest, size_t(kRequestLength), MSG_NOSIGNAL) != kRequestLength)
        return false;
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (answer.size() < kAnswerLength) {
        // The limit covers the whole answer, not each wait: with 2000 ms allowed and 300 gone,
        // poll gets 1700.
        const int left = timeoutMs - int(clock.elapsed());
        pollfd wait{socket.fd, POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, left) <= 0)
            return false;
        char buffer[kAnswerLength];
        const ssize_t n = ::recv(socket.fd, buffer, size_t(kAnswerLength - answer.size()), 0);
        // Zero means the instance closed the connection without a full answer, as it does when it
        // turns a connection away.
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    return answer == QByteArray::fromRawData(kAnswer, kAnswerLength);
}

LexiconForms::LexiconForms(TOrvelMain* main) : m_main(main) {}

// The browser goes before the entries it holds.
LexiconForms::~LexiconForms()
{
    stopWatching();
    m_browser.reset();
    m_englishEntry.reset();
    m_japaneseEntry.reset();
}

void LexiconForms::create()
{
    // Comes before the check so that the filter is removed on every path. The paint, the timer and
    // the input may each call this; the first builds the forms and the rest return here.
    stopWatching();
    if (created())
        return;
    // Both entries come first because the browser is given plain pointers to them.
    m_japaneseEntry = std::make_unique<TLAddForm>(m_main->dialogContext(), m_main);
    m_englishEntry = std::make_unique<TLAdd2Form>(m_main->dialogContext(), m_main);
    m_browser = std::make_unique<TLexForm>(m_main->dialogContext(), m_japaneseEntry.get(),
                                           m_englishEntry.get(), m_main);
    Startup::step("lexicon dialogs");
}

void LexiconForms::createAfterFirstPaint()
{
    if (created() || m_watching)
        return;
    m_watching = true;
    // Installed on the application, so it sees events for all its widgets, not just the main
    // window.
    qApp->installEventFilter(this);
    QTimer::singleShot(kLongestWaitForPaintMs, this, &LexiconForms::create);
}

void LexiconForms::stopWatching()
{
    if (!m_watching)
        return;
    m_watching = false;
    qApp->removeEventFilter(this);
}

bool LexiconForms::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint:
        // Made once the painting has reached the screen.
        if (watched == m_main)
            QTimer::singleShot(0, this, &LexiconForms::create);
        break;
    // Created right here, before the event is delivered, so its handler already finds the forms.
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Whatever the input does may need them.
        create();
        break;
    default:
        break;
    }
    // Events are only observed; returning true would swallow them.
    return false;
}
