// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "speech/core/SpTypes.h"

#include <functional>
#include <memory>

class SpProvider;
class SpVoiceImpl;

// A voice object: speaks text asynchronously on a worker thread of its own.
// Every call comes from the program's user-interface thread.
class SpVoice {
public:
    // Creates a voice object with the default voice and the default audio
    // output, made of what provider hands out (nullptr: the standard one).
    // Fails (and leaves *voice empty) when the speech engines cannot start.
    static HRESULT create(std::unique_ptr<SpVoice>* voice, std::shared_ptr<SpProvider> provider = nullptr);
    ~SpVoice();

    HRESULT GetVoices(const QString& required, const QString& optional, SpObjectTokens* tokens) const;
    HRESULT GetAudioOutputs(const QString& required, const QString& optional, SpObjectTokens* tokens) const;

    // The format type a fresh voice object takes for a voice: its engine's
    // native rate, 16 bit mono.
    HRESULT GetNativeFormatType(const SpTokenPtr& voice, int* type) const;

    HRESULT get_Voice(SpTokenPtr* token) const;
    HRESULT putref_Voice(const SpTokenPtr& token);
    HRESULT get_AudioOutput(SpTokenPtr* token) const;
    HRESULT putref_AudioOutput(const SpTokenPtr& token);
    // The stream spoken into: the default audio output stream or a file stream.
    HRESULT get_AudioOutputStream(SpStreamPtr* stream) const;
    // nullptr returns to the default audio output; setting the same stream
    // again takes its changed format into use.
    HRESULT putref_AudioOutputStream(const SpStreamPtr& stream);
    HRESULT get_Volume(int* volume) const;
    HRESULT put_Volume(int volume);
    HRESULT get_Rate(int* rate) const;
    HRESULT put_Rate(int rate);
    HRESULT get_AllowAudioOutputFormatChangesOnNextSet(bool* allow) const;
    HRESULT put_AllowAudioOutputFormatChangesOnNextSet(bool allow);
    HRESULT get_EventInterests(int* interests) const;
    HRESULT put_EventInterests(int interests);

    HRESULT Speak(const QString& text, int flags, unsigned* streamNumber);
    HRESULT WaitUntilDone(int msTimeout, bool* done);
    HRESULT Pause();
    HRESULT Resume();
    HRESULT get_Status(SpVoiceStatus* status) const;

    // The windows the program registered (speech/PlatformWindows.h), asked
    // about the current voice and audio output. DisplayUI fails with
    // E_NOTIMPL, showing nothing, for a type without a window for them.
    HRESULT IsUISupported(const QString& typeOfUI, bool* supported) const;
    HRESULT DisplayUI(void* parentWindow, const QString& title, const QString& typeOfUI);

    // Event handlers of interest (see put_EventInterests); they run through
    // the installed dispatcher.
    using EventHandler = std::function<void(int eventType, unsigned streamNumber)>;
    void setEventHandler(EventHandler handler);

private:
    explicit SpVoice(std::shared_ptr<SpProvider> provider);
    std::unique_ptr<SpVoiceImpl> d;
};
