/*
 * Leaves a record of a crash for the next start to report. installCrashLog fills fixed buffers
 * with the paths and then sets the handlers. On a fatal signal or an uncaught exception,
 * writeCrash uses those buffers to write the input window, copy the store and finally write a
 * marker with the reason. reportEarlierCrash looks for that marker at the next start. The handlers
 * work from plain globals, which must be filled before a handler can run.
 */
#include "shell/crash_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <fstream>

#include "platform/base/log.h"
#include "platform/base/notices.h"
#include "platform/input/input_journal.h"
#include "platform/scene/world.h"

namespace shell {
namespace {

// Everything the handler needs is made before it can run: paths in fixed
// buffers, the header text, the ring of formatted lines.
constexpr size_t kPath = 4096;
struct Paths {
    char folder[kPath];
    char input[kPath];
    char marker[kPath];
    char storeFrom[2][kPath];  // the database and its write-ahead log
    char storeTo[2][kPath];
};
Paths g_paths;
const eng::InputJournal* g_journal = nullptr;
const eng::Clock* g_clock = nullptr;
std::atomic<bool> g_writing{false};
char g_reason[256];
alignas(16) char g_altStack[64 * 1024];

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

// Copies nothing when the text and its closing null do not fit, so a path is never cut short: 4095
// characters fit a buffer of 4096, 4096 do not.
bool copyInto(char* dst, size_t room, const std::string& s) {
    if (s.size() + 1 > room) return false;
    std::memcpy(dst, s.c_str(), s.size() + 1);
    return true;
}

void put(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}
void put(int fd, const char* s) {
    put(fd, s, std::strlen(s));
}
void putNumber(int fd, int64_t v) {
    char buf[24];
    size_t i = sizeof buf;
    bool neg = v < 0;
    // Adding 1 before the sign change keeps the lowest int64_t from overflowing: -5 becomes -(-4)
    // + 1 = 5. The digits then fill buf from its end.
    uint64_t u = neg ? static_cast<uint64_t>(-(v + 1)) + 1 : static_cast<uint64_t>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg) buf[--i] = '-';
    put(fd, buf + i, sizeof buf - i);
}

void copyFile(const char* from, const char* to) {
    int in = ::open(from, O_RDONLY);
    if (in < 0) return;
    int out = ::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
        // Static because the handler's own stack is only 64 KiB, which this buffer would fill by
        // itself.
        static char buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) > 0)
            put(out, buf, static_cast<size_t>(n));
        ::close(out);
    }
    ::close(in);
}

// Only async-signal-safe calls from here on: open, write, read, close, mkdir.
void writeCrash(const char* reason) {
    // The first caller wins. After onTerminate, std::abort leads through onSignal to here again,
    // and without this the exception's text would be replaced by "crashed on SIGABRT".
    if (g_writing.exchange(true)) return;
    ::mkdir(g_paths.folder, 0700);
    int fd = ::open(g_paths.input, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0 && g_journal && g_clock) {
        const double now = g_clock->realTime();
        const eng::InputRing* ring = g_journal->ring();
        const int64_t from = ring ? ring->firstKeptFrame(now) : -1;
        const std::string& header = g_journal->headerText();
        // With from at 120, the header's closing brace gives way to ,"from":120}. When from is 0,
        // or -1 for want of a ring, the header goes out whole.
        if (from > 0 && header.size() > 1) {
            put(fd, header.data(), header.size() - 1);  // without its closing brace
            put(fd, ",\"from\":");
            putNumber(fd, from);
            put(fd, "}\n");
            // A window that begins after the last scene the shell loaded starts with that load.
            const int64_t scene = g_journal->lastSceneFrame();
            if (scene >= 0 && scene < from) put(fd, g_journal->lastSceneLine());
        } else {
            put(fd, header.data(), header.size());
            put(fd, "\n");
        }
        if (ring) ring->writeTo(fd, now, nullptr);
        // The frame that was running when the game died: a replay runs up to it.
        put(fd, "{\"f\":");
        putNumber(fd, g_clock->frameCount());
        put(fd, ",\"k\":\"end\"}\n");
        ::close(fd);
    }
    for (int i = 0; i < 2; ++i)
        if (g_paths.storeFrom[i][0]) copyFile(g_paths.storeFrom[i], g_paths.storeTo[i]);
    // Written last: reportEarlierCrash goes by this file alone, so the input and the store copy
    // have been dealt with by the time it is written.
    int m = ::open(g_paths.marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (m >= 0) {
        put(m, reason);
        put(m, "\n");
        ::close(m);
    }
    put(2, "steelcity: ");
    put(2, reason);
    put(2, "; the last 30 s of input and a copy of the store are in ");
    put(2, g_paths.folder);
    put(2, "\n");
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "crashed on SIGSEGV";
        case SIGABRT:
            return "crashed on SIGABRT";
        case SIGFPE:
            return "crashed on SIGFPE";
        case SIGBUS:
            return "crashed on SIGBUS";
        case SIGILL:
            return "crashed on SIGILL";
    }
    return "crashed on a signal";
}

void onSignal(int sig) {
    writeCrash(signalName(sig));
    // SA_RESETHAND put the default action back: the process dies of the same signal.
    ::raise(sig);
}

// Runs as ordinary code, so it may build strings. The exception is thrown again only to reach its
// what(); one that is no std::exception keeps the plain sentence.
void onTerminate() {
    std::string what = "crashed on an exception nothing caught";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what += ": ";
            what += x.what();
        } catch (...) {
        }
    }
    // reportEarlierCrash reads a single line, so a line break in what() would cut the reason off
    // there.
    for (char& c : what)
        if (c == '\n' || c == '\r') c = ' ';
    copyInto(g_reason, sizeof g_reason, what.substr(0, sizeof g_reason - 1));
    writeCrash(g_reason);
    std::abort();
}

}  // namespace

// A trailing slash leaves the path without a file name, so it is dropped first: "save/data" and
// "save/data/" both give "save/data-crash".
std::filesystem::path crashFolderFor(const std::filesystem::path& dataDir) {
    std::filesystem::path d = dataDir;
    if (!d.has_filename()) d = d.parent_path();
    return d.parent_path() / (d.filename().string() + "-crash");
}

void installCrashLog(eng::World& world, const std::filesystem::path& dataDir) {
    const std::filesystem::path folder = crashFolderFor(dataDir);
    const std::filesystem::path store = dataDir / "prefs.sqlite";
    // The paths are made now because the handler must not allocate. The first that does not fit
    // ends the chain, and no handler is installed.
    bool fits = copyInto(g_paths.folder, kPath, folder.string()) &&
                copyInto(g_paths.input, kPath, (folder / "input.jsonl").string()) &&
                copyInto(g_paths.marker, kPath, (folder / "crash.txt").string()) &&
                copyInto(g_paths.storeFrom[0], kPath, store.string()) &&
                copyInto(g_paths.storeFrom[1], kPath, store.string() + "-wal") &&
                copyInto(g_paths.storeTo[0], kPath, (folder / "prefs.sqlite").string()) &&
                copyInto(g_paths.storeTo[1], kPath, (folder / "prefs.sqlite-wal").string());
    if (!fits) {
        eng::logWarning("crash log: the data folder's path is too long; no crash log will be written");
        return;
    }
    // The handlers keep bare pointers to these, so the world must stay alive as long as a crash is
    // to be logged.
    g_journal = &world.service<eng::InputJournal>();
    g_clock = &world.clock();

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    sigaltstack(&ss, nullptr);  // a stack overflow still gets its log
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
    // No other signal is held back, so a different fatal one can arrive while the log is being
    // written; g_writing turns it away and the process dies of it.
    sigemptyset(&sa.sa_mask);
    for (int s : kSignals)
        sigaction(s, &sa, nullptr);
    std::set_terminate(onTerminate);
}

std::string reportEarlierCrash(const std::filesystem::path& dataDir) {
    const std::filesystem::path folder = crashFolderFor(dataDir);
    const std::filesystem::path marker = folder / "crash.txt";
    std::error_code ec;
    if (!std::filesystem::exists(marker, ec)) return {};
    std::string reason;
    {
        std::ifstream in(marker);
        std::getline(in, reason);
    }
    if (reason.size() > 200) reason.resize(200);
    // After the rename the next start finds no marker and stays quiet.
    std::filesystem::rename(marker, folder / "crash.told.txt", ec);
    std::string notice = "The last run " + reason + ". Its last 30 s of input are in " +
                         (folder / "input.jsonl").string() +
                         " (replay with --replay) and a copy of the store in " + folder.string();
    eng::logWarning(notice);
    eng::Notices::post(notice);
    return notice;
}

}  // namespace shell
