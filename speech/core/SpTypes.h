// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SpResult.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Speak flags.
enum SpeechVoiceSpeakFlags {
    SVSFDefault = 0,
    SVSFlagsAsync = 1,
    SVSFPurgeBeforeSpeak = 2,
    SVSFIsFilename = 4,
    SVSFIsXML = 8,
    SVSFIsNotXML = 16,
    SVSFPersistXML = 32,
    SVSFNLPSpeakPunc = 64,
    // Our own, beyond the platform's: Aozora Bunko's ruby, notes and repeat
    // marks in Japanese text are read as the text means them, not as signs.
    SVSFAozora = 0x10000,
};

// Events a voice object can report.
enum SpeechVoiceEvents {
    SVEStartInputStream = 2,
    SVEEndInputStream = 4,
    SVEPrivate = 0x8000,
};

enum SpeechRunState { SRSEDone = 1, SRSEIsSpeaking = 2 };

// Stream file modes.
enum SpeechStreamFileMode {
    SSFMOpenForRead = 0,
    SSFMOpenReadWrite = 1,
    SSFMCreate = 2,
    SSFMCreateForWrite = 3
};

// Audio format types 4..39; the rest are not offered.
enum SpeechAudioFormatType {
    SAFTDefault = -1,
    SAFTNoAssignedFormat = 0,
    SAFT8kHz8BitMono = 4,
    SAFT22kHz16BitMono = 22, // what a voice object speaks in until told otherwise
    SAFT48kHz16BitStereo = 39,
};

// An object token: a voice or an audio output.
class SpObjectToken {
public:
    virtual ~SpObjectToken() = default;
    virtual QString Id() const = 0;
    virtual HRESULT GetDescription(int locale, QString* description) const = 0;
    // An attribute that the token lacks gives S_OK and an empty text.
    virtual HRESULT GetAttribute(const QString& name, QString* value) const = 0;
    // Whether the token carries the attribute at all, even with an empty value
    // (some attributes, "VendorPreferred" among them, mean something by being there).
    virtual bool hasAttribute(const QString& name) const;
};
using SpTokenPtr = std::shared_ptr<const SpObjectToken>;

// A token that holds its id, description and attributes.
class SpAttributeToken : public SpObjectToken {
public:
    SpAttributeToken(QString id, QString description)
        : m_id(std::move(id)), m_description(std::move(description))
    {
    }
    QString Id() const override { return m_id; }
    HRESULT GetDescription(int locale, QString* description) const override;
    HRESULT GetAttribute(const QString& name, QString* value) const override;
    bool hasAttribute(const QString& name) const override;

    void setAttribute(const QString& name, const QString& value) { m_attributes.emplace_back(name, value); }
    const QString& description() const { return m_description; }
    void setDescription(const QString& description) { m_description = description; }

private:
    QString m_id;
    QString m_description;
    std::vector<std::pair<QString, QString>> m_attributes;
};

// A collection of tokens in a stable order.
class SpObjectTokens {
public:
    SpObjectTokens() = default;
    explicit SpObjectTokens(std::vector<SpTokenPtr> items) : m_items(std::move(items)) {}
    int Count() const { return int(m_items.size()); }
    HRESULT Item(int index, SpTokenPtr* token) const;
    const std::vector<SpTokenPtr>& items() const { return m_items; }

private:
    std::vector<SpTokenPtr> m_items;
};

// The format of a stream. A stream hands out its own format object: changing
// its Type takes effect when the stream is set on a voice again.
class SpAudioFormat {
public:
    explicit SpAudioFormat(int type = SAFT22kHz16BitMono) : m_type(type) {}
    HRESULT get_Type(int* type) const;
    HRESULT put_Type(int type);

    int type() const { return m_type; }
    static bool isValidType(int type) { return type >= SAFT8kHz8BitMono && type <= SAFT48kHz16BitStereo; }
    static int samplesPerSec(int type);
    static int bitsPerSample(int type);
    static int channels(int type);
    static int typeFor(int samplesPerSec, int bits, int channels); // 0 when none

private:
    int m_type;
};
using SpAudioFormatPtr = std::shared_ptr<SpAudioFormat>;

// A stream that a voice can speak into.
class SpBaseStream : public std::enable_shared_from_this<SpBaseStream> {
public:
    virtual ~SpBaseStream() = default;
    HRESULT get_Format(SpAudioFormatPtr* format) const;
    HRESULT putref_Format(const SpAudioFormatPtr& format);
    const SpAudioFormatPtr& format() const { return m_format; }

protected:
    SpAudioFormatPtr m_format = std::make_shared<SpAudioFormat>();
};
using SpStreamPtr = std::shared_ptr<SpBaseStream>;

struct SpVoiceStatus {
    HRESULT LastHResult = S_OK;
    int RunningState = SRSEDone;
    int InputSentencePosition = 0;
    int InputSentenceLength = 0;
    int InputWordPosition = 0;
    int InputWordLength = 0;
    unsigned LastStreamNumberQueued = 0;
    unsigned CurrentStreamNumber = 0;
};

// Delivers a voice object's events on the program's user-interface thread.
// The program installs one (a queued call into its event loop); without one
// events run on the thread that raised them.
using SpDispatcher = std::function<void(std::function<void()>)>;
void spSetEventDispatcher(SpDispatcher dispatcher);
void spDispatch(std::function<void()> call);
