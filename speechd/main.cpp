// SPDX-License-Identifier: GPL-3.0-or-later
// sd_orvel: Orvel's voices as a speech-dispatcher output module. The server
// starts it with its configuration file's path and speaks to it on standard
// input and output; everything it logs goes to standard error.
#include "speechd/Module.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::printf("sd_orvel %s: speech-dispatcher output module with Orvel's voices.\n"
                    "usage: sd_orvel [CONFIG_FILE], started by speech-dispatcher\n",
                    ORVEL_VERSION);
        return 0;
    }
    // A server that went away is seen as the end of the input, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit the sound server's shared memory fails as a full disk would, not with a kill.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    if (argc > 1)
        qInfo("sd_orvel %s started with %s", ORVEL_VERSION, argv[1]);

    // The server's signals are the main thread's: the speaker's thread is started with them blocked.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    SdModule module(STDOUT_FILENO);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return module.run(stdin);
}
