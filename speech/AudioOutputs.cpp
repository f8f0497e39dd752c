/*
 * Lists the PulseAudio sinks as speech output tokens and finds the server's default among them.
 * Both list() and defaultOutput() run query(), which connects, waits for two asynchronous requests
 * and returns what the callbacks gathered in a Query. No result is kept between calls, so each
 * call sees the current devices.
 */
#include "speech/AudioOutputs.h"

#include "speech/PulseContext.h"

namespace {
// Queries get a bound so that a server that hangs cannot freeze a dialog.
constexpr int kQueryTimeoutMs = 3000;

class SinkToken : public SpAttributeToken {
public:
    // The base class is initialised before m_sink, so the token id is built from sink before it is
    // moved away.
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

// PulseAudio calls this for each sink, then once more with eol set and no info. The info is valid
// only during the call, so its strings are copied.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    if (eol || !info)
        return;
    const QString description = info->description && *info->description ? QString::fromUtf8(info->description)
                                                                        : QString::fromUtf8(info->name);
    static_cast<Query*>(userdata)->sinks.push_back(std::make_shared<SinkToken>(info->name, description));
}

void onServer(pa_context*, const pa_server_info* info, void* userdata)
{
    if (info && info->default_sink_name)
        static_cast<Query*>(userdata)->defaultSink = info->default_sink_name;
}

// One short-lived connection per query: listing happens when a dialog opens, not per line.
Query query()
{
    Query q;
    std::unique_ptr<PulseContext> pulse;
    if (Failed(PulseContext::connect("Orvel", &pulse)))
        return q;
    PulseLock lock(*pulse);
    pulse->waitFor(pa_context_get_server_info(pulse->context(), &onServer, &q), {}, kQueryTimeoutMs);
    // A partial list is dropped, while a missing server reply only leaves defaultSink empty.
    if (!pulse->waitFor(pa_context_get_sink_info_list(pulse->context(), &onSink, &q), {}, kQueryTimeoutMs))
        q.sinks.clear();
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

// Falls back to the first sink when the default is unnamed or not listed, and gives null when
// there are no sinks.
SpTokenPtr defaultOutput()
{
    Query q = query();
    for (const SpTokenPtr& token : q.sinks) {
        if (sinkName(token) == q.defaultSink)
            return token;
    }
    return q.sinks.empty() ? nullptr : q.sinks.front();
}

std::string sinkName(const SpTokenPtr& token)
{
    const auto* sink = dynamic_cast<const SinkToken*>(token.get());
    return sink ? sink->sink() : std::string();
}

} // namespace AudioOutputs
