// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Answers a modal dialog from inside its own loop: the test arranges the
// answer before the call that shows the dialog, and keeps the returned object
// until that call has returned.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

// How long a dialog may take to show, and to close once answered, before the
// test fails; generous, for machines whose cores are all busy.
inline constexpr std::chrono::seconds kDialogDeadline{30};

// Watches for the next modal window that `takes` accepts, and answers it. A window that does not come in
// time, or stays open after its answer, fails the test, and whatever modal window is open then is closed so
// the call that opened it returns instead of hanging the test.
class ModalAnswer : public QObject {
public:
    ModalAnswer(std::string typeName, std::function<bool(QWidget*)> takes,
                std::function<void(QWidget*)> answer)
        : m_typeName(std::move(typeName)), m_takes(std::move(takes)), m_answer(std::move(answer))
    {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(kDialogDeadline);
        connect(&m_deadline, &QTimer::timeout, this, &ModalAnswer::giveUp);
        m_deadline.start();
        qApp->installEventFilter(this);
    }
    ~ModalAnswer() override
    {
        qApp->removeEventFilter(this);
        if (m_state == State::Waiting && !::testing::Test::HasFatalFailure())
            ADD_FAILURE() << "no modal " << m_typeName << " was shown";
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // The window came and was answered.
    bool answered() const { return m_state == State::Answered || m_state == State::Closed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_state == State::Waiting && watched->isWidgetType()) {
            auto* window = static_cast<QWidget*>(watched);
            if (window->isWindow() && window->isModal() && m_takes(window))
                offer(window);
        } else if (event->type() == QEvent::Hide && m_state == State::Answered && watched == m_shown.data()) {
            m_state = State::Closed;
            m_deadline.stop();
        }
        return false;
    }

private:
    enum class State { Waiting, Answered, Closed, GaveUp };

    // Answered from the window's own event loop, once it runs.
    void offer(QWidget* window)
    {
        QTimer::singleShot(0, this, [this, candidate = QPointer<QWidget>(window)] {
            if (m_state != State::Waiting || !candidate || !candidate->isVisible())
                return;
            m_shown = candidate;
            m_state = State::Answered;
            m_deadline.start(); // now for the answer to close it
            m_answer(candidate);
            if (!m_shown || !m_shown->isVisible()) {
                m_state = State::Closed;
                m_deadline.stop();
            }
        });
    }

    void giveUp()
    {
        const State state = m_state;
        m_state = State::GaveUp;
        QWidget* open = QApplication::activeModalWidget();
        const std::string openName = open ? open->metaObject()->className() : "";
        // Every modal window, from the top down, so that each call that opened one returns.
        for (QWidget* top = open; top;) {
            if (auto* dialog = qobject_cast<QDialog*>(top))
                dialog->reject();
            else
                top->close();
            QWidget* next = QApplication::activeModalWidget();
            top = next != top ? next : nullptr; // one that refuses to close ends it
        }
        const auto seconds = std::chrono::seconds(kDialogDeadline).count();
        if (state == State::Answered)
            ADD_FAILURE() << "the " << m_typeName << " stayed open " << seconds << " s after its answer";
        else
            ADD_FAILURE() << "no modal " << m_typeName << " was shown within " << seconds << " s; "
                          << (open ? "closed the " + openName + " open instead" : "no modal window was open");
    }

    std::string m_typeName;
    std::function<bool(QWidget*)> m_takes;
    std::function<void(QWidget*)> m_answer;
    QTimer m_deadline;
    QPointer<QWidget> m_shown;
    State m_state = State::Waiting;
};

// Runs f on the next modal window of type D once it is shown.
template <typename D> [[nodiscard]] ModalAnswer onNextDialog(std::function<void(D*)> f)
{
    return ModalAnswer(
        D::staticMetaObject.className(), [](QWidget* window) { return qobject_cast<D*>(window) != nullptr; },
        [f = std::move(f)](QWidget* window) { f(qobject_cast<D*>(window)); });
}

// Accepts path in a file dialog as a user does: typed whole into its name
// field. selectFile alone leaves a name field that has the focus as it is,
// and selects nothing in a folder the dialog's background scan has not
// listed yet; the dialog would then refuse to accept and stay open.
inline void acceptFile(QFileDialog* dialog, const QString& path)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no name field";
        dialog->reject();
        return;
    }
    name->setText(path);
    QMetaObject::invokeMethod(dialog, "accept");
}

// Runs f on the next modal file dialog once it is shown.
[[nodiscard]] inline ModalAnswer onNextFileDialog(std::function<void(QFileDialog*)> f)
{
    return onNextDialog<QFileDialog>(std::move(f));
}
