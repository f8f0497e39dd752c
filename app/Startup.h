#pragma once

#include <QString>

// The start-up failure mark: once set, later start-up steps do nothing, the
// message loop is not entered, nothing is saved, and it is the exit code.
namespace Startup {
int failureMark();
void setFailureMark(int mark);
} // namespace Startup

// The single-instance lock "Orvel": an exclusive, non-blocking lock on a
// file in the user's runtime folder, held for the life of the process.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& name);
    ~SingleInstanceLock();
    bool acquired() const { return m_fd >= 0; }
    static QString lockPath(const QString& name);

private:
    int m_fd = -1;
};
