#pragma once
// The preference store's SQLite file, internal to PrefStore: its schema, the check that
// tells whether a file is ours and sound, creating and copying files atomically, setting
// a bad file aside, and the transaction that writes a batch of changes.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/prefs.h"
#include "platform/storage/sqlite.h"

namespace eng {

class PrefDb {
  public:
    // Unreadable: the storage failed to read it (an I/O error), which says nothing of its bytes.
    enum class Verdict { Sound, NotOurs, Corrupt, Unreadable };
    struct Probe {
        Verdict verdict = Verdict::Corrupt;
        std::string reason;                                   // why it is not Sound
        std::unique_ptr<PrefDb> db;                           // when Sound
        std::vector<std::pair<std::string, PrefValue>> rows;  // when Sound
        // How many flushes wrote the file (its seal); -1 for a file from before seals.
        int64_t generation = -1;
    };

    // Every flush also writes the seal: the generation (one more each time) and a checksum
    // of every key and value, the sum of rowHash over the rows, so that it does not depend
    // on their order. A file whose rows do not add up to its checksum is Corrupt.
    static uint64_t rowHash(std::string_view key, const PrefValue& value);
    // The last generation a flush reached, as written beside the store after each commit
    // (prefs.generation): a store found older than it lost flushes (its log deleted or
    // rolled back, an older copy put in its place). -1 when there is none.
    static int64_t lastGeneration(const std::filesystem::path& file);

    // Opens an existing file and checks it without changing it: the SQLite header,
    // PRAGMA quick_check, application_id, schema version, table and every row. An I/O
    // error while reading is the verdict Unreadable. Throws PrefStoreError when the file
    // cannot be opened at all (permissions, a lock).
    static Probe probe(const std::filesystem::path& file);
    // The same checks of a copy that nothing writes and that has no -wal, -shm or
    // -journal beside it (the backup), read as it lies: no locks, and no WAL index
    // or log made for the reading and removed again. Never returns a connection.
    static Probe probeCopy(const std::filesystem::path& file);
    // The rows of a store in a folder that cannot be written: read through SQLite's
    // read-only mode (its log included where SQLite can), else as probeCopy reads it.
    // Never returns a connection.
    static Probe probeReadOnly(const std::filesystem::path& file);
    // True when `copy` holds, byte for byte, what `file` holds with nothing in its WAL: only
    // the header's change counters and schema cookie may differ (SQLite's online backup
    // stamps its own). A cheap
    // test a start makes before probing the copy; false whenever it cannot tell.
    static bool sameContent(const std::filesystem::path& file, const std::filesystem::path& copy);
    // Writes a new empty store at `file`, which must not exist, via a temporary file.
    static void createEmpty(const std::filesystem::path& file);
    // Renames `file` and each of its -wal, -shm and -journal that exist to
    // FILE.corrupt-YYYYMMDD-HHMMSS[-N] (+ the same suffix), replacing nothing, and returns
    // the new name of `file`. Throws PrefStoreError.
    static std::filesystem::path setAside(const std::filesystem::path& file);
    // Copies `file` and each of its -wal, -shm and -journal that exist, byte for byte, to
    // FILE.corrupt-YYYYMMDD-HHMMSS[-N] (+ the same suffix), leaving the originals in place,
    // and returns the copy's name. Throws PrefStoreError.
    static std::filesystem::path copyAside(const std::filesystem::path& file);
    // Renames each -wal, -shm or -journal of `file` that is no regular file (a folder, a
    // FIFO, a link) to FILE.corrupt-YYYYMMDD-HHMMSS[-N] + its suffix, and returns the new
    // names; SQLite would hang or fail on it at every start. Throws PrefStoreError.
    static std::vector<std::filesystem::path> setAsideOddCompanions(const std::filesystem::path& file);
    // True when `file` has a -wal, -shm or -journal beside it.
    static bool hasCompanions(const std::filesystem::path& file);
    // Removes the temporary files of an interrupted createEmpty or copyTo of `file`.
    static void removeLeftovers(const std::filesystem::path& file);

    ~PrefDb();
    PrefDb(const PrefDb&) = delete;
    PrefDb& operator=(const PrefDb&) = delete;
    // WAL journal and synchronous FULL (both verified), statements prepared. Throws sqlite::Error.
    void startWriting();
    // Writes a consistent copy of this database to `file` (online backup into a temporary
    // file, then a rename). An existing `file` is replaced only when `replace` is true, and
    // never by a copy that fails its check (checksum included) or by one older than it.
    void copyTo(const std::filesystem::path& file, bool replace);
    // Applies the changes and the seal (`checksum` of the values after them) in one
    // transaction; on failure rolls back and throws sqlite::Error. After the commit the
    // new generation is noted beside the file.
    void write(bool removeAll, const PrefChanges& changes, uint64_t checksum);
    int64_t generation() const { return generation_; }
    // Notes the current generation beside the file (after a start restored or created it).
    void noteGeneration();
    void simulateDiskFull(bool full);
    // Opened with an exclusive lock because the disk had no room for the shared WAL index.
    bool exclusive() const { return exclusive_; }

  private:
    PrefDb(sqlite::Db db, std::filesystem::path file);

    sqlite::Db db_;
    std::filesystem::path file_;
    sqlite::Stmt begin_, commit_, rollback_, upsert_, erase_, eraseAll_, seal_;
    int64_t generation_ = 0;
    int generationFd_ = -1;
    std::optional<int64_t> normalMaxPages_;
    bool exclusive_ = false;
};

}  // namespace eng
