#pragma once
// A SQLite VFS over the system's that can fail any write or sync on purpose, and records
// what reaches each database file and log: at every sync it builds the files a power cut
// at that moment would leave. That is what the last sync of each file made durable, plus
// the first part of its latest unsynced write (a torn write); everything else unsynced is
// gone, and so is the -shm index, which is never synced. Files the VFS never opened (the
// backup, installed by rename after its own sync) are taken as they are on disk.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/prefs_test_util.h"

namespace power_cut {

namespace fs = std::filesystem;

// The files of one folder after a power cut: file name to contents.
using Image = std::map<std::string, std::string>;

class Recorder {
  public:
    // Called at each sync, before it makes anything durable; gets the image of the folder.
    std::function<void(Image)> onSyncPoint;
    // Called before each write, truncate and sync of a tracked file ("write", "truncate",
    // "sync"); a result other than SQLITE_OK fails that call with it instead.
    std::function<int(const char* op)> fault;
    // Called before each read of a tracked file with its path; a result other than
    // SQLITE_OK fails the read with it (a disk that returns EIO).
    std::function<int(const std::string& path)> readFault;
    fs::path folder;

    // Registers as SQLite's default VFS until destroyed.
    Recorder() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.iVersion = 2;
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.zName = "power-cut";
        vfs_.pAppData = this;
        vfs_.pNext = nullptr;
        vfs_.xOpen = &Recorder::open;
        vfs_.xDelete = &Recorder::remove;
        vfs_.xAccess = [](sqlite3_vfs* v, const char* n, int f, int* out) {
            return self(v)->real_->xAccess(self(v)->real_, n, f, out);
        };
        vfs_.xFullPathname = [](sqlite3_vfs* v, const char* n, int size, char* out) {
            return self(v)->real_->xFullPathname(self(v)->real_, n, size, out);
        };
        vfs_.xDlOpen = nullptr;
        vfs_.xDlError = nullptr;
        vfs_.xDlSym = nullptr;
        vfs_.xDlClose = nullptr;
        vfs_.xRandomness = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xRandomness(self(v)->real_, n, out);
        };
        vfs_.xSleep = [](sqlite3_vfs* v, int us) { return self(v)->real_->xSleep(self(v)->real_, us); };
        vfs_.xCurrentTime = [](sqlite3_vfs* v, double* t) {
            return self(v)->real_->xCurrentTime(self(v)->real_, t);
        };
        vfs_.xGetLastError = [](sqlite3_vfs* v, int n, char* out) {
            return self(v)->real_->xGetLastError(self(v)->real_, n, out);
        };
        vfs_.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* t) {
            return self(v)->real_->xCurrentTimeInt64(self(v)->real_, t);
        };
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~Recorder() { sqlite3_vfs_unregister(&vfs_); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    int syncPoints() const { return syncs_; }

  private:
    struct Write {
        sqlite3_int64 offset;
        std::string bytes;
        std::optional<sqlite3_int64> truncateTo;
    };
    struct Track {
        std::string durable;
        std::vector<Write> pending;
    };
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        Recorder* rec;
        std::string path;  // empty when not tracked
    };

    static Recorder* self(sqlite3_vfs* v) { return static_cast<Recorder*>(v->pAppData); }
    static File* file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static void apply(std::string& s, const Write& w, size_t limit = std::string::npos) {
        if (w.truncateTo) {
            s.resize(static_cast<size_t>(*w.truncateTo));
            return;
        }
        const size_t n = std::min(w.bytes.size(), limit);
        const size_t at = static_cast<size_t>(w.offset);
        if (s.size() < at + n) s.resize(at + n, '\0');
        std::memcpy(s.data() + at, w.bytes.data(), n);
    }

    Image image() const {
        Image out;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (!e.is_regular_file() || name.ends_with("-shm")) continue;
            auto t = tracks_.find(e.path().string());
            if (t == tracks_.end()) {
                out[name] = prefs_test::readBytes(e.path());
                continue;
            }
            std::string s = t->second.durable;
            // The latest unsynced write reached the disk in part, on a sector boundary.
            for (auto w = t->second.pending.rbegin(); w != t->second.pending.rend(); ++w) {
                if (w->truncateTo) continue;
                apply(s, *w, (w->bytes.size() / 2) / 512 * 512);
                break;
            }
            out[name] = std::move(s);
        }
        return out;
    }

    static int open(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        Recorder* r = self(v);
        File* p = file(f);
        p->base.pMethods = nullptr;
        p->real = reinterpret_cast<sqlite3_file*>(p + 1);
        p->rec = r;
        new (&p->path) std::string();
        const int rc = r->real_->xOpen(r->real_, name, p->real, flags, outFlags);
        if (rc != SQLITE_OK || !p->real->pMethods) {
            p->path.~basic_string();
            return rc;
        }
        if (name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL))) {
            p->path = name;
            if (!r->tracks_.count(p->path)) {
                std::error_code ec;
                Track t;
                if (fs::exists(p->path, ec)) t.durable = prefs_test::readBytes(p->path);
                r->tracks_[p->path] = std::move(t);
            }
        }
        p->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static int remove(sqlite3_vfs* v, const char* name, int syncDir) {
        Recorder* r = self(v);
        r->tracks_.erase(name);
        return r->real_->xDelete(r->real_, name, syncDir);
    }

    static int close(sqlite3_file* f) {
        File* p = file(f);
        const int rc = p->real->pMethods->xClose(p->real);
        p->path.~basic_string();
        return rc;
    }
    static int injected(File* p, const char* op) {
        return !p->path.empty() && p->rec->fault ? p->rec->fault(op) : SQLITE_OK;
    }
    static int write(sqlite3_file* f, const void* data, int n, sqlite3_int64 offset) {
        File* p = file(f);
        if (int rc = injected(p, "write")) return rc;
        if (!p->path.empty())
            p->rec->tracks_[p->path].pending.push_back(
                {offset, std::string(static_cast<const char*>(data), static_cast<size_t>(n)), std::nullopt});
        return p->real->pMethods->xWrite(p->real, data, n, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) {
        File* p = file(f);
        if (int rc = injected(p, "truncate")) return rc;
        if (!p->path.empty()) p->rec->tracks_[p->path].pending.push_back({0, {}, size});
        return p->real->pMethods->xTruncate(p->real, size);
    }
    static int sync(sqlite3_file* f, int flags) {
        File* p = file(f);
        if (int rc = injected(p, "sync")) return rc;
        Recorder* r = p->rec;
        if (!p->path.empty()) {
            ++r->syncs_;
            if (r->onSyncPoint) r->onSyncPoint(r->image());
        }
        const int rc = p->real->pMethods->xSync(p->real, flags);
        if (rc == SQLITE_OK && !p->path.empty()) {
            Track& t = r->tracks_[p->path];
            for (const Write& w : t.pending)
                apply(t.durable, w);
            t.pending.clear();
        }
        return rc;
    }

    static const sqlite3_io_methods methods;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    std::map<std::string, Track> tracks_;
    int syncs_ = 0;
};

inline const sqlite3_io_methods Recorder::methods = {
    2,
    &Recorder::close,
    [](sqlite3_file* f, void* out, int n, sqlite3_int64 off) {
        File* p = file(f);
        if (!p->path.empty() && p->rec->readFault)
            if (int rc = p->rec->readFault(p->path)) return rc;
        return p->real->pMethods->xRead(p->real, out, n, off);
    },
    &Recorder::write,
    &Recorder::truncate,
    &Recorder::sync,
    [](sqlite3_file* f, sqlite3_int64* size) {
        return file(f)->real->pMethods->xFileSize(file(f)->real, size);
    },
    [](sqlite3_file* f, int lock) { return file(f)->real->pMethods->xLock(file(f)->real, lock); },
    [](sqlite3_file* f, int lock) { return file(f)->real->pMethods->xUnlock(file(f)->real, lock); },
    [](sqlite3_file* f, int* out) { return file(f)->real->pMethods->xCheckReservedLock(file(f)->real, out); },
    [](sqlite3_file* f, int op, void* arg) {
        return file(f)->real->pMethods->xFileControl(file(f)->real, op, arg);
    },
    [](sqlite3_file* f) { return file(f)->real->pMethods->xSectorSize(file(f)->real); },
    [](sqlite3_file* f) { return file(f)->real->pMethods->xDeviceCharacteristics(file(f)->real); },
    [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
        return file(f)->real->pMethods->xShmMap(file(f)->real, region, size, extend, out);
    },
    [](sqlite3_file* f, int offset, int n, int flags) {
        return file(f)->real->pMethods->xShmLock(file(f)->real, offset, n, flags);
    },
    [](sqlite3_file* f) { file(f)->real->pMethods->xShmBarrier(file(f)->real); },
    [](sqlite3_file* f, int deleteFlag) {
        return file(f)->real->pMethods->xShmUnmap(file(f)->real, deleteFlag);
    },
    nullptr,
    nullptr,
};

}  // namespace power_cut
