// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/CodePage.h"
#include "base/Msg.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Messages are expected on hostile input; they are dropped, not shown.
class SilentPresenter : public CMsgPresenter {
public:
    void show(int, const std::string&) override {}
    int ask(int, const std::string&) override { return MSG_NO; }
};

// The reporter of a harness, with the code page set once as the programs set it at start.
inline CMsg* quietMsg()
{
    static const bool started = (CodePage::initFromLocale(), true);
    (void)started;
    static SilentPresenter presenter;
    static CMsg msg(&presenter);
    return &msg;
}

// A fuzz input that broke a rule: say which and stop, so libFuzzer keeps the input.
[[noreturn]] inline void fuzzFail(const char* rule)
{
    std::fprintf(stderr, "fuzz rule broken: %s\n", rule);
    std::abort();
}

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            fuzzFail(#cond);                                                                                 \
    } while (0)

// One private file per process for harnesses whose reader takes a path, in
// memory where the system has a folder for that: a file on disk that is
// emptied and written again for every input is also flushed every time.
inline const std::string& scratchPath(const char* name)
{
    // Made before path, so that they outlive the handler that removes them.
    static std::string folder, file;
    static const std::string& path = [name]() -> const std::string& {
        char shm[] = "/dev/shm/orvel-fuzz.XXXXXX";
        char tmp[] = "/tmp/orvel-fuzz.XXXXXX";
        const char* dir = ::mkdtemp(shm) ? shm : ::mkdtemp(tmp);
        if (!dir)
            fuzzFail("a scratch folder");
        folder = dir;
        file = folder + "/" + name;
        std::atexit([] {
            ::unlink(file.c_str());
            ::rmdir(folder.c_str());
        });
        return file;
    }();
    return path;
}

inline void writeScratch(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        fuzzFail("the scratch file opens");
    if (size && std::fwrite(data, 1, size, f) != size)
        fuzzFail("the scratch file is written");
    std::fclose(f);
}
