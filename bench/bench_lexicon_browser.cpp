// SPDX-License-Identifier: GPL-3.0-or-later
// The lexicon browser listing a user lexicon of 100,000 entries: the time from
// showing the window to its filled list.
#include "base/Msg.h"
#include "dialogs/lexicon/LAdd2Frm.h"
#include "dialogs/lexicon/LAddFrm.h"
#include "dialogs/lexicon/LexFrm.h"
#include "settings/Ini.h"
#include "speech/platform/Lexicon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

// Answers in place of a user: messages go to stderr and each question gets MSG_NO at once, so no
// box can hold up the run or add to the time.
class QuietPresenter : public CMsgPresenter {
public:
    void show(int, const std::string& text) override { std::fprintf(stderr, "message: %s\n", text.c_str()); }
    int ask(int, const std::string&) override { return MSG_NO; }
};

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QApplication app(argc, argv);
    constexpr int kEntries = 100000;
    QDir().mkpath(dir.filePath("orvel"));
    {
        QFile f(dir.filePath("orvel/lexicon.txt"));
        f.open(QIODevice::WriteOnly);
        f.write("orvel-lexicon 1\n");
        for (int i = 0; i < kEntries; ++i)
            f.write(QStringLiteral("411\t1000\t語%1\tゴ\n").arg(i).toUtf8());
    }
    // The context keeps bare addresses of ini and msg, so these are declared before the forms and
    // outlive them.
    QuietPresenter presenter;
    CMsg msg(&presenter);
    CIni ini(&msg);
    DialogContext context;
    context.ini = &ini;
    context.msg = &msg;
    context.failureMark = [] { return 0; };
    context.setFailureMark = [](int) {};
    // Both languages are reported as present, whatever voices the machine has.
    context.hasJapaneseVoice = [] { return true; };
    context.hasEnglishVoice = [] { return true; };
    // The browser is handed the addresses of the two other forms, so they are made first and
    // destroyed after it.
    TLAddForm add(context);
    TLAdd2Form add2(context);
    TLexForm browser(context, &add, &add2);

    // The first reading of the file after it changed makes its index; the
    // window then lists from it.
    auto start = std::chrono::steady_clock::now();
    Lexicon::current();
    std::printf("user lexicon of %d entries read and its index made in %.1f ms\n", kEntries,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // Started again here, so that reading the file and making the index stay out of the window's
    // figure.
    start = std::chrono::steady_clock::now();
    browser.show(); // lists the Japanese tab
    // Showing a window only queues its painting; handling the waiting events here brings the paint
    // inside the measured time.
    QApplication::processEvents();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "lexicon browser: %d user entries listed and painted in %.1f ms (label \"%s\"; goal < 500 ms)\n",
        kEntries, ms, qPrintable(browser.Label1->text()));
    return 0;
}
