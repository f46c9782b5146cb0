/*
 * Chooses the folder for the player's data and proves it usable before anything is stored there.
 * defaultDataDir works out a path from the environment, or from the user database as a last
 * resort, and creates nothing. ensureDataDir makes a given folder and then tests it by writing and
 * deleting a small file whose name ends in the process id, so a later start can tell which of
 * these files are stale.
 */
#include "platform/storage/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/log.h"
#include "platform/storage/prefs_error.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "steelcity";

std::string homeFromUserDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit; the buffer then gets 16384 bytes.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry gives return code 0 and a null `found`, so both are tested. pw_dir
    // points into buf and must be copied into a string before buf goes away.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !pw.pw_dir) return {};
    return pw.pw_dir;
}

[[noreturn]] void fail(const fs::path& dir, std::string_view what, std::string_view reason) {
    throw PrefStoreError(cat("data folder ", dir.string(), ": ", what, ": ", reason));
}

}  // namespace

fs::path defaultDataDir() {
    // The XDG base directory rules say relative values are to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / kAppFolder;
    }
    std::string home;
    // A HOME that is set but empty counts as unset.
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
    if (home.empty()) home = homeFromUserDatabase();
    if (home.empty()) {
        throw PrefStoreError("no data folder: XDG_DATA_HOME and HOME are not set and the user has no home");
    }
    return fs::path(home) / ".local" / "share" / kAppFolder;
}

void ensureDataDir(const fs::path& dir) {
    if (dir.empty()) throw PrefStoreError("data folder: empty path");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) fail(dir, "cannot create it", ec.message());
    if (!fs::is_directory(dir, ec)) fail(dir, "cannot use it", ec ? ec.message() : "not a directory");

    // A start killed during its write test leaves its file behind: remove those of
    // processes that are gone.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".write-test-", 0) != 0) continue;
        char* end = nullptr;
        // 12 is the length of the prefix: ".write-test-4711" gives 4711, while ".write-test-47x"
        // stops at the x and is skipped.
        const long pid = std::strtol(name.c_str() + 12, &end, 10);
        // Zero and negative numbers would make kill address process groups instead of one process.
        if (*end != '\0' || pid <= 0) continue;
        // Signal 0 delivers nothing and only asks whether the process exists. EPERM means it lives
        // under another user, so ESRCH alone counts as gone.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        if (fs::remove(entry.path(), rm))
            logInfo("data folder: removed ", entry.path().string(), " of an earlier start");
    }

    // Permission bits do not tell (root, read-only mounts, ACLs): create a file and see.
    const fs::path probe = dir / cat(".write-test-", getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail(dir, "cannot write in it", std::strerror(errno));
    const bool wrote = ::write(fd, "x", 1) == 1;
    // close and unlink can overwrite errno, so each value is saved at once. The errors are thrown
    // only after unlink, so that a failed test also tries to remove its file.
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    const int closeErrno = errno;
    if (::unlink(probe.c_str()) != 0)
        logWarning("data folder: cannot remove ", probe.string(), ": ", std::strerror(errno));
    if (!wrote) fail(dir, "cannot write in it", std::strerror(writeErrno));
    if (!closed) fail(dir, "cannot write in it", std::strerror(closeErrno));
}

}  // namespace eng
