// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Answers a modal dialog from inside its own loop: the test arranges the
// answer before the call that shows the dialog.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <functional>

// Runs f on the next modal dialog of type D once it is shown; polls every 5 ms.
template <typename D> void onNextDialog(std::function<void(D*)> f, int triesLeft = 400)
{
    QTimer::singleShot(5, [f = std::move(f), triesLeft] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget()))
            f(dialog);
        else if (triesLeft > 0)
            onNextDialog<D>(f, triesLeft - 1);
    });
}

// Runs f on the next modal file dialog once it is shown.
inline void onNextFileDialog(std::function<void(QFileDialog*)> f, int triesLeft = 200)
{
    onNextDialog<QFileDialog>(std::move(f), triesLeft);
}
