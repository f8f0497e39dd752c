// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/sound/AudioOutputs.h"

#include "speech/sound/PulseContext.h"

namespace {
// Queries get a bound so that a server that hangs cannot freeze a dialog.
constexpr int kQueryTimeoutMs = 3000;

// Keeps the raw sink name beside the displayed attributes, so that sinkName() can tell these
// tokens from others by type and needn't parse the id.
class SinkToken : public SpAttributeToken {
public:
    // The base is built before m_sink, so the id is made from sink before the move: "abc" gives
    // "pulse/abc".
    SinkToken(std::string sink, const QString& description)
        : SpAttributeToken(QStringLiteral("pulse/") + QString::fromStdString(sink), description),
          m_sink(std::move(sink))
    {
        setAttribute(QStringLiteral("Name"), description);
        setAttribute(QStringLiteral("Vendor"), QStringLiteral("PulseAudio"));
        setAttribute(QStringLiteral("Technology"), QStringLiteral("PulseAudio"));
        setAttribute(QStringLiteral("DeviceName"), QString::fromStdString(m_sink));
    }
    const std::string& sink() const { return m_sink; }

private:
    std::string m_sink;
};

struct Query {
    std::vector<SpTokenPtr> sinks;
    std::string defaultSink;
};

// The shared connection keeps the list; a query only makes sure it is current.
Query query()
{
    Query q;
    std::shared_ptr<PulseContext> pulse;
    if (Failed(PulseContext::shared(&pulse)))
        return q;
    // Held until the return, so the sinks and the default are read under one lock.
    PulseLock lock(*pulse);
    if (!pulse->sync(kQueryTimeoutMs))
        return q;
    for (const PulseSink& sink : pulse->sinks())
        q.sinks.push_back(std::make_shared<SinkToken>(sink.name, QString::fromStdString(sink.description)));
    q.defaultSink = pulse->defaultSink();
    return q;
}
} // namespace

namespace AudioOutputs {

HRESULT list(std::vector<SpTokenPtr>* outputs)
{
    if (!outputs)
        return E_POINTER;
    *outputs = query().sinks;
    return S_OK;
}

SpTokenPtr defaultOutput()
{
    // One query serves both the list and the default's name, so the two belong together.
    Query q = query();
    for (const SpTokenPtr& token : q.sinks) {
        if (sinkName(token) == q.defaultSink)
            return token;
    }
    // A default that is not among the sinks falls back to the first one.
    return q.sinks.empty() ? nullptr : q.sinks.front();
}

std::string sinkName(const SpTokenPtr& token)
{
    // The cast gives nullptr for a null token as well as for another type, and both end as an
    // empty name.
    const auto* sink = dynamic_cast<const SinkToken*>(token.get());
    return sink ? sink->sink() : std::string();
}

} // namespace AudioOutputs
