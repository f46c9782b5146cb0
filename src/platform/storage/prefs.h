#pragma once
// The preference store: string keys to a 32-bit int, a 32-bit float or a string. It answers
// from memory; flush() writes every change since the last flush to prefs.sqlite in the
// data folder in one SQLite transaction. A flush that did not reach the database returns
// failure and keeps its changes pending for the next try.
//
// Opening checks the file (its write-ahead log, SQLite's quick_check and our schema marker).
// A file that is corrupt or not ours is renamed aside, never deleted, reported in the log
// and in notices(), and the store starts from the backup, else empty; a log that would not
// bring back every committed change is copied aside and reported the same way. The backup,
// prefs.backup.sqlite, is refreshed at the run's safe points (see refreshBackup).
// A store is used from one thread (the game loop's).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/storage/prefs_error.h"

namespace eng {

enum class PrefType { Absent, Int, Float, String };

struct PrefValue {
    PrefType type = PrefType::Absent;
    int32_t i = 0;
    float f = 0;
    std::string s;

    static PrefValue ofInt(int32_t v) { return {PrefType::Int, v, 0, {}}; }
    static PrefValue ofFloat(float v) { return {PrefType::Float, 0, v, {}}; }
    static PrefValue ofString(std::string_view v) { return {PrefType::String, 0, 0, std::string(v)}; }
    bool operator==(const PrefValue&) const = default;
};

// Changes not yet in the database: per key its new value, or nullopt when removed.
// Sorted, so that a flush writes in key order.
using PrefChanges = std::map<std::string, std::optional<PrefValue>, std::less<>>;

class PrefDb;
class DataDirLock;

class PrefStore {
  public:
    // The store in `dataDir` (created when missing). Throws PrefStoreError when the folder
    // cannot be made or another game is using it. When the folder cannot be written or the
    // store cannot be opened at all, what can be read (the store, else its backup) is played
    // from memory: every flush answers failure and a notice says why.
    static std::unique_ptr<PrefStore> open(const std::filesystem::path& dataDir);
    // A store without a file, for tests of game code: flush always succeeds.
    static std::unique_ptr<PrefStore> inMemory();
    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // A key never written, or holding another type, reads 0, 0.0f or "".
    int32_t getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    std::string getString(std::string_view key) const;
    PrefValue get(std::string_view key) const;  // type Absent when missing
    bool has(std::string_view key) const;
    // Every key that holds a value, sorted (for inspection and state hashes).
    std::vector<std::string> keys() const;

    // Keys and strings are bytes: any length, NUL bytes and invalid UTF-8 included.
    void setInt(std::string_view key, int32_t value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    void remove(std::string_view key);
    void removeAll();

    struct FlushResult {
        bool ok = true;
        std::string error;      // why the changes did not reach the database; also logged
        bool deferred = false;  // asked inside a batch: its end writes the changes
    };
    // Nothing pending: ok without touching the disk.
    [[nodiscard]] FlushResult flush();

    // The same write off the caller's thread, so a slow disk does not stall the game loop:
    // the changes pending now go to a thread of the store's own and this returns at once with
    // a ticket. `done` runs on the caller's thread, from poll() or from any call that has to
    // wait for the write, with the result: ok only once the changes are on disk. A failed
    // write puts its changes back to pending (unless changed again since) and is told as a
    // failed flush is. One write is in flight at a time: asked while one runs, the flush
    // waits behind it without blocking the caller, and poll() starts it (with everything
    // pending by then) once the first is on disk, so writes land in the order asked.
    // Inside a batch it is deferred like flush() (done gets deferred at once; ticket 0).
    // Where no thread can be had (a build without threads) it writes at once.
    using FlushDone = std::function<void(const FlushResult&)>;
    uint64_t flushInBackground(FlushDone done = {});
    // Delivers a finished background write and starts the one waiting behind it; cheap when
    // there is none. Called once a frame.
    void poll();
    // True once the write of `ticket` (and of every earlier one) is on disk.
    bool isDurable(uint64_t ticket) const { return ticket <= durableUpTo_; }
    // Waits until every flush asked so far, in the background or not, has been answered:
    // for the moments the process may end next (focus lost, quit). The last write's result.
    FlushResult waitDurable();
    // A background write is running or waiting to run.
    bool writing() const { return inFlight_ || !queued_.empty(); }

    // The changes of one operation (a purchase: coins and the item) reach the disk
    // together or not at all. While a batch is open flush() writes nothing and answers
    // deferred; the end of the outermost batch flushes once if a flush was asked inside.
    // Changes without a flush asked stay pending, as they would without the batch.
    //
    //   { PrefStore::Batch batch(prefs); wallet.DelCoins(price); prefs.setInt(key, 1); prefs.flush(); }
    class Batch {
      public:
        explicit Batch(PrefStore& store);
        ~Batch();  // end() unless already ended
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        // Ends this batch; a second call does nothing and answers ok.
        FlushResult end();
        // Ends it like end(), its flush written in the background (see flushInBackground):
        // `done` gets the answer. A second call, or the end of an inner batch, answers ok at once.
        void endInBackground(FlushDone done);

      private:
        PrefStore* store_;
    };
    bool inBatch() const { return batchDepth_ > 0; }
    // Changes not yet flushed (a removeAll counts as one).
    size_t pendingCount() const;

    // Lines for the player, oldest first: a store or log set aside or restored at open,
    // and once per shortage that progress cannot be saved for lack of space. Each is
    // logged as it is added; the front end shows what it has not shown yet.
    const std::vector<std::string>& notices() const { return notices_; }
    // Copies the store to prefs.backup.sqlite (SQLite's online backup, checked before it
    // replaces the old copy). Called at the safe points of a run: after a clean open (unless
    // the backup is sound and holds the same values), when the game loses focus and at quit
    // (the destructor; unless nothing was written since the last copy and it is still there).
    // False, logged, when it could not.
    bool refreshBackup();
    // Flushes that reached the database. Where a file is durable only after a later step (a
    // browser's storage), the platform makes that step when this moves.
    uint64_t commits() const { return commits_; }
    // prefs.sqlite in the data folder; empty for an in-memory store.
    const std::filesystem::path& path() const { return path_; }

    // Test seam for a full disk: while on, SQLite itself refuses to grow the database
    // (PRAGMA max_page_count), so a flush that needs room fails with SQLITE_FULL. Throws
    // PrefStoreError when SQLite refuses the pragma.
    void simulateDiskFull(bool full);

  private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Values = std::unordered_map<std::string, PrefValue, Hash, std::equal_to<>>;

    PrefStore();
    struct InFlight;
    // Waits for the background write, if any, and delivers its result.
    FlushResult finishBackground();
    // Hands what is pending to the store's thread for the queued tickets (the last is the newest).
    void startBackground();
    void stage(std::string_view key, std::optional<PrefValue> value);
    void recycle(PrefChanges& changes);
    void makeRoomForKeys();
    void answerQueued(const FlushResult& r);
    bool startWriting();
    // Reads what can be read (the store, else its backup) and keeps every change in
    // memory from now on, telling the player why.
    void startFromMemory(const std::string& reason);
    void noteNoSpace();
    void noteFailure(const std::string& why);
    void addNotice(std::string text);
    void put(std::string_view key, PrefValue value);
    const PrefValue* find(std::string_view key) const;

    Values values_;
    uint64_t sealSum_ = 0;  // the checksum of values_ (PrefDb::rowHash summed), kept as they change
    PrefChanges pending_;
    bool pendingRemoveAll_ = false;
    int batchDepth_ = 0;
    bool batchFlushDue_ = false;
    std::vector<std::string> notices_;
    std::filesystem::path path_, backupPath_;
    std::unique_ptr<DataDirLock> lock_;  // outlives db_: released after the database closes
    std::unique_ptr<PrefDb> db_;         // null for an in-memory store
    bool writing_ = false;               // WAL set up and statements ready
    bool backupCurrent_ = false;         // the backup holds everything written so far
    // The backup file is sound and holds the same keys and values as the store;
    // `sameBytes`: found byte for byte equal before SQLite opened the store.
    bool backupHoldsValues(bool sameBytes) const;
    bool noSpaceNoticed_ = false;
    bool failureNoticed_ = false;
    std::string memoryOnly_;  // why nothing reaches the disk this run; empty when it can
    bool lastNoSpace_ = false;
    uint64_t commits_ = 0;
    std::string lastError_;
    std::unique_ptr<InFlight> inFlight_;  // the background write, while one runs
    // Flushes asked while it runs: written together, after it, by the next poll().
    std::vector<std::pair<uint64_t, FlushDone>> queued_;
    std::vector<PrefChanges::node_type> spare_;
    std::vector<Values::node_type> valueSpare_;  // entries of earlier writes, for reuse
    std::vector<std::pair<uint64_t, FlushDone>> answering_;
    bool answeringBusy_ = false;
    bool noThreads_ = false;  // no threads in this build, or one was refused: write at once
    uint64_t nextTicket_ = 1, durableUpTo_ = 0;
};

}  // namespace eng
