// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QWidget;
class TLAdd2Form;
class TLAddForm;
class TLexForm;
class TOrvelMain;

// orvel.startup: how long each step of the start and the end took, from the
// program entry (QT_LOGGING_RULES="orvel.startup.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// The start-up failure mark: once set, later start-up steps do nothing, the
// message loop is not entered, nothing is saved, and it is the exit code.
namespace Startup {
int failureMark();
void setFailureMark(int mark);
// Logs a step of the start or the end with the time since the first step.
void step(const char* what);
// The command line (without the program name) is the batch form "/f" text [settings].
bool isBatchCommandLine(const QStringList& args);
// Brings a window to the front, restored when minimised, and the modal
// dialog it shows, if any, above it.
void bringToFront(QWidget* window);
// $XDG_RUNTIME_DIR when it is the user's alone, else a folder of the user's
// own in the temporary folder (made when missing); empty when neither is.
QString privateRuntimeFolder();
} // namespace Startup

// The single-instance lock "Orvel": an exclusive, non-blocking lock on a
// file in the user's private runtime folder, held for the life of the
// process. Without such a folder the lock is given without a file.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    bool acquired() const { return m_fd >= 0 || m_unlocked; }
    static QString lockPath(const QString& name);

private:
    int m_fd = -1;
    bool m_unlocked = false;
};

// Where a second start reaches the running instance: a local socket that
// only the user can reach, which takes one fixed request, "raise", and
// answers "ok" once the window is in front. Nothing else that arrives on it
// has any effect.
class InstanceServer : public QObject {
public:
    // Listens at path, in place of a socket left by an instance that ended
    // without removing it (the caller holds the single-instance lock).
    InstanceServer(const QString& path, std::function<void()> raise, QObject* parent = nullptr);
    ~InstanceServer() override;
    bool listening() const { return m_fd >= 0; }
    // Stops listening and drops every connection; the socket file goes.
    void close();

    // The socket of the instance named name: in the user's runtime folder
    // when that folder is the user's own and private to them, else in a
    // private folder of the user's own in the temporary folder (made when
    // missing). Empty when neither can be had.
    static QString socketPath(const QString& name);
    // The second start's side: true when the instance listening at path
    // answered that its window is in front. Waits at most timeoutMs.
    static bool requestRaise(const QString& path, int timeoutMs = 2000);

private:
    struct Connection;
    void accept();
    void readFrom(Connection* connection);
    void drop(Connection* connection);

    int m_fd = -1;
    QByteArray m_path;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_raise;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// The lexicon browser and its two word entries, which live until the end.
// The user reaches them only through the menu, so they are made once the
// main window has been painted for the first time, or before the first
// input that reaches the program if that comes sooner, instead of keeping
// the window from showing.
class LexiconForms : public QObject {
public:
    explicit LexiconForms(TOrvelMain* main);
    ~LexiconForms() override;
    // Makes them now, if they are not made yet.
    void create();
    // Makes them after the shown main window's first painting.
    void createAfterFirstPaint();
    bool created() const { return m_browser != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopWatching();

    TOrvelMain* m_main;
    bool m_watching = false;
    std::unique_ptr<TLAddForm> m_japaneseEntry;
    std::unique_ptr<TLAdd2Form> m_englishEntry;
    std::unique_ptr<TLexForm> m_browser;
};
