// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"
#include "speech/platform/SpVoice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <initializer_list>

// Voice events arrive as queued calls into the test's event loop, as the
// program's own dispatcher delivers them.
inline void installQueuedEventDispatcher()
{
    spSetEventDispatcher([](std::function<void()> call) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    });
}

// Waits until the voices have spoken all they were given (30 s at most, then
// the test fails), so that every start and end event they raise is queued,
// then lets the queued events arrive.
inline void deliverQueuedEvents(std::initializer_list<SpVoice*> voices = {})
{
    for (SpVoice* voice : voices) {
        bool done = false;
        if (voice)
            voice->WaitUntilDone(30000, &done);
        if (voice && !done)
            ADD_FAILURE() << "a voice was still speaking 30 s after the reading";
    }
    // A delivered event may queue another.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}
