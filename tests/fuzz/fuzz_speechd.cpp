// SPDX-License-Identifier: GPL-3.0-or-later
// The output module as speech-dispatcher keeps it: one module for the whole
// run, each input a stretch of the protocol's bytes, spoken to its end before
// the next. Module audio goes to an output that takes everything, server
// audio to /dev/null as fast as it is made: no sound server is needed.
#include "FuzzSupport.h"

#include "speech/core/SpTypes.h"
#include "speechd/Module.h"

#include <QCoreApplication>
#include <QDir>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

namespace {

class NullOutput : public AudioOutput {
public:
    explicit NullOutput(int type) : m_type(type) {}
    int formatType() const override { return m_type; }
    HRESULT write(const void*, size_t) override { return m_aborted ? S_FALSE : S_OK; }
    HRESULT drain() override { return m_aborted ? S_FALSE : S_OK; }
    void pause() override {}
    void resume() override {}
    void abort() override { m_aborted = true; }
    void reset() override { m_aborted = false; }

private:
    const int m_type;
    std::atomic<bool> m_aborted{false};
};

class NullDevices : public SpProvider {
public:
    HRESULT openDevice(const std::string&, int formatType, std::unique_ptr<AudioOutput>* out) override
    {
        *out = std::make_unique<NullOutput>(formatType);
        return S_OK;
    }
};

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

SdModule* module = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The lexicon and the settings are read from the XDG folders: private ones, never the user's.
    static const std::string folder = [] {
        char dir[] = "/tmp/orvel-fuzz-speechd.XXXXXX";
        if (!::mkdtemp(dir))
            fuzzFail("a private folder");
        return std::string(dir);
    }();
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        ::setenv(variable, folder.c_str(), 1);
    std::atexit([] { QDir(QString::fromStdString(folder)).removeRecursively(); });
    qInstallMessageHandler(dropMessage);
    static QCoreApplication app(*argc, *argv);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0)
        fuzzFail("/dev/null opens");
    SpeakerSetup setup;
    setup.devices = std::make_shared<NullDevices>();
    setup.serverLeadMs = -1;
    module = new SdModule(out, setup); // kept to the end, as the server keeps its module
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::FILE* in = ::fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (!in)
        fuzzFail("the input opens as a stream");
    module->serve(in);
    std::fclose(in);
    module->waitIdle();
    return 0;
}
