// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <QCoreApplication>

// Voice events arrive as queued calls into the test's event loop, as the
// program's own dispatcher delivers them.
inline void installQueuedEventDispatcher()
{
    spSetEventDispatcher([](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    });
}

// Lets the queued start and end events of voices that have finished arrive.
inline void deliverQueuedEvents()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
