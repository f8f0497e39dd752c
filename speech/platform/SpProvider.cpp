// SPDX-License-Identifier: GPL-3.0-or-later
#include "speech/platform/SpProvider.h"

#include "speech/platform/VoiceCatalog.h"
#include "speech/sound/PulseOutput.h"

// Gives a provider its default behaviour: creation is always allowed, engines come from the voice
// catalog and devices are opened as PulseOutput streams.
HRESULT SpProvider::beginCreate(SpObjectKind)
{
    return S_OK;
}

std::shared_ptr<SpeechEngine> SpProvider::engineFor(const SpTokenPtr& voice)
{
    return VoiceCatalog::engineFor(voice);
}

HRESULT SpProvider::openDevice(const std::string& sinkName, int formatType, std::unique_ptr<AudioOutput>* out)
{
    if (!out)
        return E_POINTER;
    // open fills a pointer of the concrete type, which then moves into the base one; *out is
    // overwritten on failure too.
    std::unique_ptr<PulseOutput> output;
    const HRESULT hr = PulseOutput::open(sinkName, formatType, &output);
    *out = std::move(output);
    return hr;
}

std::shared_ptr<SpProvider> SpProvider::standard()
{
    static const std::shared_ptr<SpProvider> provider = std::make_shared<SpProvider>();
    return provider;
}
