// SPDX-License-Identifier: GPL-3.0-or-later
// Start and end of the window program on a real X server with a window
// manager, timed from outside: launch to the main window mapped, the close
// request (as the title bar's close button sends it) to the window gone, and
// the window gone to the process ended; closed idle, after a reading started
// with the Run button, and during one; then the batch form of the same
// reading. A plain Qt window (this program run with --plain-window) is the
// yardstick. DISPLAY names the server; bench/startup.sh starts one with a
// window manager and a sound server. BENCH_STARTUP_LOG names a file that
// keeps what the programs write on standard error.
//
//   bench_startup ORVEL [ORVEL ...] [--runs N]
#include <QApplication>
#include <QMainWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 30000;
// The window is left alone this long before it is closed, so that the close
// does not meet work the start left for later.
constexpr int kSettleMs = 1000;
// The middle of the Run button, below a menu bar of any usual height.
constexpr int kRunButtonX = 229 + 34;
constexpr int kRunButtonY = 270 + 34;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// When to click the Run button and when to close the window, after it was shown.
struct Plan {
    std::optional<int> clickRunAfterMs, closeAfterMs;
};

// What one start showed, in milliseconds from the launch; empty when it did not happen.
struct Run {
    std::optional<double> shown, closeSent, gone, ended;
    int exitCode = -1;
    bool settingsSaved = false;
};

class Screen {
public:
    Screen()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            std::fprintf(stderr, "startup: no X server on DISPLAY\n");
            std::exit(1);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_deleteWindow = atom("WM_DELETE_WINDOW");
        xcb_flush(m_connection);
    }
    ~Screen() { xcb_disconnect(m_connection); }

    // Starts a program and follows its window, clicking the Run button and
    // asking the window to close (as its close button does) when the plan says.
    Run follow(const std::vector<std::string>& argv, const std::vector<std::string>& env, const Plan& plan,
               const fs::path& settings)
    {
        drain();
        const auto before = fs::exists(settings) ? fs::last_write_time(settings) : fs::file_time_type();
        const Clock::time_point start = Clock::now();
        const pid_t pid = spawn(argv, env);
        const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
        Run run;
        xcb_window_t client = 0, frame = 0;
        std::optional<Clock::time_point> closeAt, clickAt;
        bool clicked = false;
        while (!run.ended) {
            const double now = msBetween(start, Clock::now());
            if (now > kTimeoutMs) {
                kill(pid, SIGKILL);
                break;
            }
            int wait = 50;
            for (const auto& at : {clickAt, closeAt}) {
                if (at && *at > Clock::now())
                    wait = std::min(wait, int(msBetween(Clock::now(), *at)) + 1);
            }
            pollfd fds[2] = {{xcb_get_file_descriptor(m_connection), POLLIN, 0}, {pidfd, POLLIN, 0}};
            poll(fds, 2, wait);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const double at = msBetween(start, Clock::now());
                const bool synthetic = event->response_type & 0x80;
                switch (event->response_type & 0x7f) {
                case XCB_REPARENT_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                    if (!client && e->parent != m_root) {
                        client = e->window;
                        frame = e->parent;
                    }
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!run.shown && !e->override_redirect && (e->window == frame || e->window == client)) {
                        run.shown = at;
                        if (plan.closeAfterMs)
                            closeAt = Clock::now() + std::chrono::milliseconds(*plan.closeAfterMs);
                        if (plan.clickRunAfterMs)
                            clickAt = Clock::now() + std::chrono::milliseconds(*plan.clickRunAfterMs);
                    }
                    break;
                }
                case XCB_UNMAP_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
                    // The client withdraws its window with a synthetic event to the root.
                    if (!run.gone && client && (e->window == frame || (synthetic && e->window == client)))
                        run.gone = at;
                    break;
                }
                case XCB_DESTROY_NOTIFY: {
                    auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                    if (!run.gone && client && (e->window == frame || e->window == client))
                        run.gone = at;
                    break;
                }
                default:
                    break;
                }
                std::free(event);
            }
            if (clickAt && !clicked && Clock::now() >= *clickAt) {
                sendClick(client, kRunButtonX, kRunButtonY);
                clicked = true;
            }
            if (closeAt && !run.closeSent && Clock::now() >= *closeAt) {
                sendClose(client);
                run.closeSent = msBetween(start, Clock::now());
            }
            if (fds[1].revents & POLLIN)
                run.ended = msBetween(start, Clock::now());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        close(pidfd);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run.settingsSaved = fs::exists(settings) && fs::last_write_time(settings) != before;
        return run;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    }

    // A left click at a point of the window, as the window system delivers it.
    void sendClick(xcb_window_t window, int x, int y)
    {
        for (uint8_t type : {XCB_BUTTON_PRESS, XCB_BUTTON_RELEASE}) {
            xcb_button_press_event_t e{};
            e.response_type = type;
            e.detail = 1;
            e.root = m_root;
            e.event = window;
            e.child = XCB_NONE;
            e.event_x = int16_t(x);
            e.event_y = int16_t(y);
            e.same_screen = 1;
            e.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            xcb_send_event(m_connection, 0, window,
                           type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS
                                                    : XCB_EVENT_MASK_BUTTON_RELEASE,
                           reinterpret_cast<const char*>(&e));
        }
        xcb_flush(m_connection);
    }

    void sendClose(xcb_window_t window)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = m_protocols;
        e.data.data32[0] = m_deleteWindow;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(m_connection);
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    static pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        std::vector<char*> args, vars;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            merged[s.substr(0, s.find('='))] = s;
        }
        for (const std::string& s : env)
            merged[s.substr(0, s.find('='))] = s;
        std::vector<std::string> flat;
        for (const auto& [name, value] : merged)
            flat.push_back(value);
        for (std::string& s : flat)
            vars.push_back(s.data());
        vars.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // BENCH_STARTUP_LOG keeps what the programs say (QT_LOGGING_RULES chooses what that is).
        const char* log = std::getenv("BENCH_STARTUP_LOG");
        posix_spawn_file_actions_addopen(&actions, 2, log ? log : "/dev/null", O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        pid_t pid = -1;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0) {
            std::fprintf(stderr, "startup: cannot start %s\n", args[0]);
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_protocols, m_deleteWindow;
};

struct Figure {
    std::vector<double> values;
    void add(const std::optional<double>& v)
    {
        if (v)
            values.push_back(*v);
    }
    void print(const char* name) const
    {
        if (values.empty()) {
            std::printf("  %-34s (not seen)\n", name);
            return;
        }
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        std::printf("  %-34s median %7.1f ms   min %7.1f   max %7.1f   (%zu runs)\n", name, median, v.front(),
                    v.back(), n);
    }
};

std::optional<double> between(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b)
        return std::nullopt;
    return *b - *a;
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

int plainWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Plain"));
    window.setFixedSize(378, 345);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--plain-window") == 0)
        return plainWindow(argc, argv);
    int runs = 5;
    std::vector<fs::path> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            programs.push_back(fs::absolute(argv[i]));
    }
    if (programs.empty()) {
        std::fprintf(stderr, "usage: bench_startup ORVEL [ORVEL ...] [--runs N]\n");
        return 2;
    }
    // Each program runs as a copy in a folder of its own: its default
    // settings file lies beside it, and the user's folders are never touched.
    char folderTemplate[] = "/tmp/orvel-startup-XXXXXX";
    const fs::path folder = mkdtemp(folderTemplate);
    for (const char* sub : {"runtime", "config", "data"})
        fs::create_directory(folder / sub);
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                                          "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                          "XDG_DATA_HOME=" + (folder / "data").string()};
    const fs::path text = folder / "two.txt";
    const fs::path batchSettings = folder / "batch.ini";
    writeFile(text, "一行目です。\n二行目です。\n");
    const std::string ini = "[File]\r\nIN_TEXT=" + text.string() +
                            "\r\nLINENO=ON\r\nEOFMSG=ON\r\n[Voice]\r\nVOICE1=eSpeak NG Japanese\r\n"
                            "VOICE3=eSpeak NG Japanese\r\nVOICE4=eSpeak NG Japanese\r\n";
    writeFile(batchSettings, ini);

    struct Kind {
        const char* title;
        Plan plan;
        bool orvel;
        bool batch = false;
    };
    // The reading of the two lines takes about four seconds.
    const Kind kinds[] = {
        {"plain Qt window", {std::nullopt, kSettleMs}, false},
        {"orvel, closed when idle", {std::nullopt, kSettleMs}, true},
        {"orvel, closed after a reading", {kSettleMs, kSettleMs + 8000}, true},
        {"orvel, closed during a reading", {kSettleMs, kSettleMs + 1500}, true},
        {"orvel /f, the same reading", {}, true, true},
    };
    constexpr size_t kKinds = std::size(kinds);
    struct Figures {
        Figure shown{}, closeToGone{}, launchToGone{}, goneToEnd{};
    };
    struct Program {
        fs::path path, copy;
        Figures figures[kKinds];
        int failures = 0, unsaved = 0;
    };
    std::vector<Program> measured;
    for (size_t p = 0; p < programs.size(); ++p) {
        const fs::path own = folder / ("program" + std::to_string(p));
        fs::create_directory(own);
        fs::copy_file(programs[p], own / "orvel");
        Program& program = measured.emplace_back();
        program.path = programs[p];
        program.copy = own / "orvel";
    }

    Screen display;
    // The programs and the kinds take turns, so that a slow spell of the
    // machine touches all of them alike.
    for (int i = 0; i < runs; ++i) {
        for (Program& program : measured) {
            const fs::path settings = program.copy.parent_path() / "Orvel.ini";
            for (size_t k = 0; k < kKinds; ++k) {
                const Kind& kind = kinds[k];
                std::vector<std::string> args = {kind.orvel ? program.copy.string()
                                                            : fs::absolute(argv[0]).string()};
                if (!kind.orvel)
                    args.push_back("--plain-window");
                if (kind.batch)
                    args.insert(args.end(), {"/f", text.string(), batchSettings.string()});
                writeFile(settings, ini);
                fs::last_write_time(settings, fs::last_write_time(settings) - std::chrono::hours(1));
                const Run run = display.follow(args, env, kind.plan, settings);
                Figures& f = program.figures[k];
                f.shown.add(run.shown);
                f.closeToGone.add(between(run.closeSent, run.gone));
                f.launchToGone.add(run.gone);
                f.goneToEnd.add(between(run.gone, run.ended));
                program.failures += run.exitCode != 0;
                program.unsaved += kind.orvel && !kind.batch && !run.settingsSaved;
            }
        }
    }
    int failures = 0;
    for (const Program& program : measured) {
        std::printf("== %s\n", program.path.c_str());
        for (size_t k = 0; k < kKinds; ++k) {
            const Kind& kind = kinds[k];
            const Figures& f = program.figures[k];
            std::printf("%s\n", kind.title);
            if (!kind.batch)
                f.shown.print("launch to window shown");
            if (kind.plan.closeAfterMs)
                f.closeToGone.print("close request to window gone");
            else
                f.launchToGone.print("launch to window gone");
            f.goneToEnd.print("window gone to process ended");
        }
        std::printf("runs that failed: %d, closes that did not save the settings: %d\n", program.failures,
                    program.unsaved);
        failures += program.failures;
    }
    fs::remove_all(folder);
    return failures ? 1 : 0;
}
