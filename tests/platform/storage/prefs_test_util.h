/*
 * Gives storage tests a throwaway folder, byte-exact file access, repeatable junk data and a
 * direct SQLite connection, plus a way to run a check on a tiny disk. Most helpers throw
 * std::runtime_error when something fails, so a broken setup stops the test at that point. The
 * small-disk runner instead works in a forked child and reports through its exit code.
 */
#pragma once
// Helpers for the preference store tests: a temporary folder, whole-file reads and
// writes, and raw SQLite access that bypasses the store.
#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace prefs_test {

namespace fs = std::filesystem;

// Owns a uniquely named folder and deletes it with all its content on destruction. It cannot be
// copied, since two owners would delete the same folder.
class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and the
        // final name is read back from it.
        std::string pattern = (fs::temp_directory_path() / "sc-prefs-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed deletion from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const char* name) const { return path_ / name; }

  private:
    fs::path path_;
};

inline std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    // The stream-buffer iterators take every byte as it is, whitespace and NULs included.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

inline std::string randomBytes(size_t n, unsigned seed) {
    // The output of mt19937 is fixed by the C++ standard, so a seed gives the same junk on every
    // run; the low 8 bits of each number become one byte.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xff);
    return s;
}

// Files in `dir` whose names start with `prefix`, sorted.
inline std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        // rfind with position 0 can match only at the start of the name. Subfolders are listed but
        // not entered.
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A raw SQLite connection for making and inspecting files behind the store's back.
class RawDb {
  public:
    explicit RawDb(const fs::path& p) {
        // SQLite creates a missing file and does not read an existing one here, so a file that is
        // no database fails at the first statement, not in this constructor.
        if (sqlite3_open(p.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + p.string());
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    sqlite3* get() const { return db_; }
    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message belongs to SQLite, so it is copied before it is freed, and freed before
            // the throw.
            std::string m = err ? err : "?";
            sqlite3_free(err);
            throw std::runtime_error(sql + ": " + m);
        }
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        }
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            // A NULL column becomes an empty string. The text is copied because the next step
            // invalidates the pointer.
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        sqlite3_finalize(s);
        // Checked after the statement is finalized, so that it is released on the error path too.
        if (rc != SQLITE_DONE) throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        return out;
    }
    std::string quickCheck() {
        // A sound database gives the single row "ok"; otherwise there is a row for each problem,
        // joined here with "; ".
        auto rows = column("PRAGMA quick_check");
        std::string all;
        for (auto& r : rows)
            all += (all.empty() ? "" : "; ") + r;
        return all;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Runs `body` in a child with its own user and mount namespaces and a 256 KiB tmpfs at
// `mountPoint`. The child's exit code: 0 passed, 77 no namespaces here, else failed
// (with what failed on its standard error).
inline int inSmallDisk(const fs::path& mountPoint, const std::function<std::string()>& body) {
    // Both ids are read before unshare, because afterwards they show as unmapped until the maps
    // are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const pid_t pid = fork();
    if (pid == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
        auto put = [](const char* path, const std::string& text) {
            const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool ok =
                fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0) ::close(fd);
            return ok;
        };
        // The kernel lets an unprivileged process write gid_map only after setgroups has been
        // denied, so this has to come first.
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
            _exit(77);
        // The mount exists only in the child's namespace and disappears with it.
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) _exit(77);
        std::string failed;
        try {
            failed = body();
        } catch (const std::exception& e) {
            failed = std::string("threw: ") + e.what();
        }
        if (!failed.empty()) std::fprintf(stderr, "%s\n", failed.c_str());
        // _exit skips destructors and exit handlers, so the child does not delete folders that the
        // parent's objects still own.
        _exit(failed.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 128 plus its number: 139 for signal 11.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace prefs_test
