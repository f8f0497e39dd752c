// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvel where a screen reader needs speed: from SPEAK to the first audio
// block and to the first sound heard, STOP until the sound has ended, a
// typing-echo burst of messages each cancelling the last, a large deeply
// nested message taken in and stopped, and the module's
// memory over 10,000 messages. Over pipes and through a private
// speech-dispatcher whose sound goes to the sound server's orvel_null sink
// (scripts/pulse-server.sh).
#include "tests/support/SoundMonitor.h"
#include "tests/support/SpeechdModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* kPhrase = "<speak>今日は良い天気です。</speak>";

struct Figures {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double at(double q) const
    {
        if (values.empty())
            return -1;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    }
    void print(const char* what) const
    {
        std::printf("%-52s median %6.1f ms  p95 %6.1f ms  max %6.1f ms  (n=%zu)\n", what, at(0.5), at(0.95),
                    at(1.0), values.size());
    }
};

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

long rssKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// The module alone over pipes: SPEAK to the first 705 block, STOP to 703.
void overPipes()
{
    ModulePipe module;
    if (!module.start()) {
        std::printf("sd_orvel did not start\n");
        return;
    }
    module.send("SET\nlanguage=ja\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    Figures first, stop;
    for (int i = 0; i < 41; ++i) {
        QElapsedTimer t;
        t.start();
        module.send(QByteArray("SPEAK\n") + kPhrase + "\n.\n");
        module.until({"705 AUDIO"});
        if (i > 0) // the first message still loads the dictionaries
            first.add(msSince(t));
        module.untilEnd();
    }
    const QByteArray longText =
        "<speak>" + QByteArray("今日は良い天気です。GitHubで確認してください。").repeated(20) + "</speak>";
    for (int i = 0; i < 20; ++i) {
        module.send("SPEAK\n" + longText + "\n.\n");
        module.until({"705 AUDIO"});
        QElapsedTimer t;
        t.start();
        module.send("STOP\n");
        module.untilEnd();
        stop.add(msSince(t));
    }
    first.print("pipes: SPEAK to the first audio block (short ja)");
    stop.print("pipes: STOP to 703 STOP");
}

// A 108 KB message: 4,000 nested emphasis elements, a mark in each. SPEAK to
// "200 OK SPEAKING", to the first mark, and STOP to 703 once it speaks.
void nestedMessage()
{
    ModulePipe module;
    if (!module.start()) {
        std::printf("sd_orvel did not start\n");
        return;
    }
    module.send("SET\nlanguage=en-US\n.\n");
    module.until({"203 OK SETTINGS", "3"});
    QByteArray ssml = "<speak>";
    for (int i = 0; i < 4000; ++i)
        ssml += "<emphasis>a<mark name=\"" + QByteArray::number(i) + "\"/>";
    ssml += "</speak>";
    Figures reply, mark, stop;
    for (int i = 0; i < 5; ++i) {
        module.send("SPEAK\n");
        module.until({"202 "});
        QElapsedTimer t;
        t.start();
        module.send(ssml + "\n.\n");
        module.until({"200 ", "3", "4"}, 300000);
        reply.add(msSince(t));
        module.until({"700 INDEX MARK"}, 300000);
        mark.add(msSince(t));
        QElapsedTimer s;
        s.start();
        module.send("STOP\n");
        module.untilEnd();
        stop.add(msSince(s));
    }
    std::printf("pipes: a %lld KB message, 4,000 nested emphasis elements with a mark each:\n",
                static_cast<long long>(ssml.size() / 1000));
    reply.print("  its last line to 200 OK SPEAKING");
    mark.print("  its last line to the first index mark");
    stop.print("  STOP to 703 STOP");
}

void setUp(SsipClient& client, bool events)
{
    client.command("SET SELF CLIENT_NAME orvel:bench:main");
    client.command(events ? "SET SELF NOTIFICATION ALL on" : "SET SELF NOTIFICATION ALL off");
    client.command("SET SELF OUTPUT_MODULE orvel");
    client.command("SET SELF LANGUAGE ja");
    client.command("SET SELF SSML_MODE on");
}

// The final line of the next event other than index marks.
std::string nextEvent(SsipClient& client)
{
    for (;;) {
        const std::vector<std::string> e = client.event(10000);
        if (e.empty())
            return "(none)";
        if (e.back() != "700 INDEX MARK")
            return e.back();
    }
}

// Through the daemon, heard on the sink: SPEAK to the first loud 20 ms, and
// STOP to the event and to the sound's end.
void heard(PrivateDispatcher& dispatcher)
{
    SsipClient client(dispatcher.socketPath());
    setUp(client, true);
    Monitor monitor("orvel_null");
    if (!monitor.ok()) {
        std::printf("no orvel_null sink: start scripts/pulse-server.sh first\n");
        return;
    }
    Figures begin, sound, stopEvent, quiet;
    for (int i = 0; i < 21; ++i) {
        monitor.waitFor(monitor.count() + kMonitorRate / 5);
        const size_t from = monitor.count();
        QElapsedTimer t;
        t.start();
        client.speak(kPhrase);
        const bool began = nextEvent(client) == "701 BEGIN";
        const double toBegin = msSince(t);
        const std::optional<size_t> loud = monitor.waitLoud(from);
        if (i > 0 && began && loud) {
            begin.add(toBegin);
            sound.add(double(*loud - from) * 1000.0 / kMonitorRate);
        }
        nextEvent(client);
    }
    std::string longText = "<speak>";
    for (int i = 0; i < 20; ++i)
        longText += "今日は良い天気です。GitHubで確認してください。";
    longText += "</speak>";
    for (int i = 0; i < 15; ++i) {
        client.speak(longText);
        nextEvent(client);
        const std::optional<size_t> loud = monitor.waitLoud(monitor.count());
        if (!loud)
            continue;
        monitor.waitFor(*loud + kMonitorRate / 2);
        const size_t at = monitor.count();
        QElapsedTimer t;
        t.start();
        client.command("STOP SELF");
        nextEvent(client);
        stopEvent.add(msSince(t));
        monitor.waitFor(at + kMonitorRate);
        // The sound has ended at the first of ten quiet windows in a row.
        size_t end = at;
        for (int quietRun = 0; end + kWindow < at + kMonitorRate && quietRun < 10; end += kWindow)
            quietRun = monitor.rms(end, end + kWindow) < kQuiet ? quietRun + 1 : 0;
        quiet.add(double(end - 10 * kWindow - at) * 1000.0 / kMonitorRate);
    }
    begin.print("daemon: SPEAK to the BEGIN event (short ja)");
    sound.print("daemon: SPEAK to the first sound on the sink");
    stopEvent.print("daemon: STOP to the stop event");
    quiet.print("daemon: STOP to the sound's end on the sink");
}

// Typing echo: each message cancels the one before; the last is spoken at once.
void burst(PrivateDispatcher& dispatcher)
{
    SsipClient client(dispatcher.socketPath());
    setUp(client, true);
    const char* keys[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け", "こ"};
    QElapsedTimer t;
    t.start();
    std::string lastId;
    for (int i = 0; i < 1000; ++i) {
        client.command("CANCEL SELF");
        const std::vector<std::string> queued =
            client.speak(std::string("<speak>") + keys[i % 10] + "</speak>");
        if (queued.size() >= 2)
            lastId = queued.front().substr(4);
    }
    const double sent = msSince(t);
    QElapsedTimer last;
    last.start();
    for (;;) {
        const std::vector<std::string> e = client.event(20000);
        if (e.empty() || (e.back() == "702 END" && e.front() == "702-" + lastId))
            break;
    }
    std::printf("daemon: 1,000 messages each cancelling the last: sent in %.0f ms (%.2f ms each); "
                "the last one ended %.0f ms after the burst\n",
                sent, sent / 1000, msSince(last));
}

void memory(PrivateDispatcher& dispatcher)
{
    SsipClient client(dispatcher.socketPath());
    setUp(client, false);
    const qint64 pid = dispatcher.modulePid();
    std::vector<long> rss{rssKiB(pid)};
    for (int i = 1; i <= 10000; ++i) {
        client.command("CANCEL SELF");
        client.speak("<speak>今日は" + std::to_string(i) + "番目です。</speak>");
        if (i % 2500 == 0)
            rss.push_back(rssKiB(pid));
    }
    std::printf("daemon: sd_orvel resident memory at 0, 2,500, 5,000, 7,500, 10,000 messages:");
    for (const long kib : rss)
        std::printf(" %ld", kib);
    std::printf(" KiB\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    overPipes();
    nestedMessage();
    PrivateDispatcher dispatcher;
    if (!dispatcher.ok()) {
        std::printf("the private speech-dispatcher did not start\n");
        return 1;
    }
    heard(dispatcher);
    burst(dispatcher);
    memory(dispatcher);
    return 0;
}
