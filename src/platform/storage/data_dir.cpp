#include "platform/storage/data_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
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

void createDataDir(const fs::path& dir) {
    if (dir.empty()) throw PrefStoreError("data folder: empty path");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) fail(dir, "cannot create it", ec.message());
    if (!fs::is_directory(dir, ec)) fail(dir, "cannot use it", ec ? ec.message() : "not a directory");
}

std::string dataDirWriteProblem(const fs::path& dir, int& err) {
    err = 0;
    std::error_code ec;
    // A start killed during its write test leaves its file behind: remove those of
    // processes that are gone.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".write-test-", 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + 12, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code rm;
        if (fs::remove(entry.path(), rm))
            logInfo("data folder: removed ", entry.path().string(), " of an earlier start");
    }

    // Permission bits do not tell (root, read-only mounts, ACLs): create a file and see.
    const fs::path probe = dir / cat(".write-test-", getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno;
        return std::strerror(err);
    }
    const bool wrote = ::write(fd, "x", 1) == 1;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    const int closeErrno = errno;
    if (::unlink(probe.c_str()) != 0)
        logWarning("data folder: cannot remove ", probe.string(), ": ", std::strerror(errno));
    if (!wrote || !closed) {
        err = !wrote ? writeErrno : closeErrno;
        return std::strerror(err);
    }
    return {};
}

void ensureDataDir(const fs::path& dir) {
    createDataDir(dir);
    int err = 0;
    if (std::string problem = dataDirWriteProblem(dir, err); !problem.empty())
        fail(dir, "cannot write in it", problem);
}

DataDirLock::DataDirLock(const fs::path& dir) {
    const fs::path file = dir / "prefs.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A folder that cannot be written: a game can only read there, and a lock file left by
    // an earlier run still keeps two of them apart.
    if (fd_ < 0 && (errno == EROFS || errno == EACCES || errno == EPERM || errno == ENOSPC))
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0 && (errno == ENOENT || errno == EROFS || errno == EACCES || errno == ENOSPC)) {
        logWarning("data folder: no lock file in ", dir.string(), " (", std::strerror(errno), ")");
        return;
    }
    if (fd_ < 0) fail(dir, cat("cannot open ", file.string()), std::strerror(errno));
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        char holder[32] = {};
        const ssize_t n = ::pread(fd_, holder, sizeof holder - 1, 0);
        ::close(fd_);
        fd_ = -1;
        if (err == ENOSYS || err == EOPNOTSUPP || err == ENOLCK) {
            // A file system without locks: nothing to keep two games apart, but one can play.
            logWarning("data folder: ", file.string(), " cannot be locked here (", std::strerror(err), ")");
            return;
        }
        if (err != EWOULDBLOCK) fail(dir, cat("cannot lock ", file.string()), std::strerror(err));
        const long pid = n > 0 ? std::strtol(holder, nullptr, 10) : 0;
        throw PrefStoreError(cat("data folder ", dir.string(), " is in use by another game",
                                 pid > 0 ? cat(" (process ", pid, ")") : std::string(),
                                 "; close that game first, or give this one another data folder"));
    }
    // Only for the message a second game shows; the lock itself is what counts.
    const std::string pid = cat(getpid(), "\n");
    if ((::fcntl(fd_, F_GETFL) & O_ACCMODE) != O_RDWR) return;
    if (::ftruncate(fd_, 0) != 0 ||
        ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
        logWarning("data folder: cannot note this process in ", file.string(), ": ", std::strerror(errno));
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock; the file stays for the next start
}

}  // namespace eng
