#include "platform/storage/prefs.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <utility>

#include "platform/base/log.h"
#include "platform/storage/data_dir.h"
#include "platform/storage/prefs_db.h"
#include "platform/storage/prefs_wal.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

// A page without threads (the web build) cannot run a write beside the frames: std::async
// there never gets a thread to run on, so the background flush writes at once.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kThreads = false;
#else
constexpr bool kThreads = true;
#endif

constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kBackupName = "prefs.backup.sqlite";

// Looks at the link itself, so a dangling link counts as present and gets set aside instead of
// being taken for a missing file. A path that cannot be examined counts as missing.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

const char* plainWords(PrefDb::Verdict v) {
    switch (v) {
        case PrefDb::Verdict::NotOurs:
            return "it is not a Steel City settings file";
        case PrefDb::Verdict::Unreadable:
            return "the device's storage failed to read it";
        default:
            return "the file is damaged";
    }
}

// Opens `file` when it is sound. Otherwise sets it aside and puts the backup, when that is
// sound, or else an empty store in its place; what was set aside goes to `notices`.
// `sameAsBackup` tells whether the file held, byte for byte, what the backup holds; it is
// found before SQLite opens the file, since reading it through a descriptor of our own
// afterwards would drop SQLite's locks when that descriptor closes.
PrefDb::Probe openOrRecover(const fs::path& file, const fs::path& backup, std::vector<std::string>& notices,
                            bool& logDamaged, bool& sameAsBackup) {
    sameAsBackup = false;
    PrefDb::removeLeftovers(file);
    PrefDb::removeLeftovers(backup);
    // A folder or FIFO named like a journal would hang or fail every start; the regular
    // files beside it still hold what the last run wrote.
    for (const fs::path& moved : PrefDb::setAsideOddCompanions(file)) {
        logWarning("prefs: something that is not a file stood where ", file.string(),
                   " keeps its journal; set aside as ", moved.string());
        notices.push_back(
            cat("Something that is not a file was in the way of your saved settings and was moved to ",
                moved.string(), ". Your settings are kept."));
    }

    std::string notice;  // for the player, when something was set aside
    if (present(file)) {
        // Before SQLite opens it: opening rebuilds the log's index and forgets what it said.
        const WalReport wal = checkWal(file);
        std::string walNotice;
        if (!wal.problem.empty()) {
            const fs::path aside = PrefDb::copyAside(file);
            logWarning("prefs: the log of ", file.string(), " does not recover in full (", wal.problem,
                       "); a copy was kept as ", aside.string());
            logDamaged = true;
            walNotice = cat("Your saved settings could not be read in full: the file is damaged (",
                            wal.problem, "). A copy was kept as ", aside.string(),
                            ". The game goes on from the last change that could be read.");
        }
        sameAsBackup = walNotice.empty() && PrefDb::sameContent(file, backup);
        PrefDb::Probe p = PrefDb::probe(file);
        const int64_t last = PrefDb::lastGeneration(file);
        const bool stale = p.verdict == PrefDb::Verdict::Sound && walNotice.empty() && p.generation >= 0 &&
                           last > p.generation;
        if (p.verdict == PrefDb::Verdict::Sound && !stale) {
            if (!walNotice.empty()) notices.push_back(walNotice);
            return p;
        }
        if (stale) {
            // Flushes were acknowledged that the file no longer holds: its log was deleted or
            // an older copy put in its place. The backup is used when it holds more.
            const int64_t missing = last - p.generation;
            std::optional<PrefDb::Probe> saved;
            try {
                if (present(backup)) saved = PrefDb::probeCopy(backup);
            } catch (const PrefStoreError& e) {
                logError("prefs: cannot use the backup: ", e.what());
            }
            logWarning("prefs: ", file.string(), " is at save ", p.generation, " of ", last);
            if (!saved || saved->verdict != PrefDb::Verdict::Sound || saved->generation <= p.generation) {
                notices.push_back(cat("Your saved settings are missing their last ", missing,
                                      " saves: the file is older than the last save (its journal was "
                                      "deleted, or an older copy was put in its place). The game goes on "
                                      "from the newest settings there are."));
                return p;
            }
            p.db.reset();
            const fs::path aside = PrefDb::setAside(file);
            notice = cat("Your saved settings were older than the last save (", missing,
                         " saves missing: the journal was deleted, or an older copy was put in its place). "
                         "The file was kept as ",
                         aside.string(), ".");
        } else {
            const fs::path aside = PrefDb::setAside(file);
            logWarning("prefs: ", file.string(), " cannot be used (", p.reason, "); set aside as ",
                       aside.string());
            notice = cat("Your saved settings could not be read: ", plainWords(p.verdict), " (", p.reason,
                         "). The file was kept as ", aside.string(), ".");
        }
    } else if (PrefDb::hasCompanions(file)) {
        // Journals without their database would be applied to the new one: keep them apart.
        const fs::path aside = PrefDb::setAside(file);
        logWarning("prefs: journal files of a missing ", file.string(), " set aside as ", aside.string(),
                   "-*");
    }

    std::optional<PrefDb::Probe> saved;
    if (present(backup)) {
        try {
            saved = PrefDb::probe(backup);
        } catch (const PrefStoreError& e) {
            logError("prefs: cannot use the backup: ", e.what());
        }
    }
    if (saved && saved->verdict == PrefDb::Verdict::Sound) {
        saved->db->copyTo(file, false);
        saved.reset();
        logWarning("prefs: ", file.string(), " restored from ", backup.string());
        if (notice.empty()) notice = "Your saved settings were missing.";
        notice += " Your settings were restored from the backup made when the game last paused or closed.";
    } else {
        if (saved) {
            const fs::path aside = PrefDb::setAside(backup);
            logWarning("prefs: backup ", backup.string(), " cannot be used (", saved->reason,
                       "); set aside as ", aside.string());
            if (notice.empty()) notice = "Your saved settings were missing.";
            notice += cat(" Their backup could not be read either: ", plainWords(saved->verdict), " (",
                          saved->reason, "). It was kept as ", aside.string(), ".");
        }
        if (!notice.empty()) notice += " The game starts with default settings.";
        PrefDb::createEmpty(file);
        logInfo("prefs: created ", file.string());
    }
    if (!notice.empty()) notices.push_back(notice);

    PrefDb::Probe fresh = PrefDb::probe(file);
    if (fresh.verdict != PrefDb::Verdict::Sound) {
        throw PrefStoreError(cat("preference store ", file.string(),
                                 " fails its check right after being written: ", fresh.reason));
    }
    return fresh;
}

}  // namespace

// What a background write took with it: its changes (put back when it fails) and the
// answer of the thread that writes them.
struct PrefStore::InFlight {
    uint64_t ticket = 0;  // the newest of `tickets`
    bool removeAll = false;
    PrefChanges changes;
    std::vector<std::pair<uint64_t, FlushDone>> tickets;
    struct Outcome {
        std::string error;  // empty when on disk
        bool noSpace = false;
    };
    std::future<Outcome> outcome;
};

PrefStore::PrefStore() : noThreads_(!kThreads) {
    spare_.reserve(32);
    queued_.reserve(8);
    answering_.reserve(8);
}

// Pending entries are recycled: the keys a game writes are few and the same ones again,
// so after the first writes of each a change allocates nothing.
void PrefStore::stage(std::string_view key, std::optional<PrefValue> value) {
    if (auto p = pending_.find(key); p != pending_.end()) {
        p->second = std::move(value);
        return;
    }
    if (spare_.empty()) {
        pending_.emplace(std::string(key), std::move(value));
        return;
    }
    PrefChanges::node_type node = std::move(spare_.back());
    spare_.pop_back();
    node.key().assign(key);
    node.mapped() = std::move(value);
    pending_.insert(std::move(node));
}

// Room for keys first written in play (a weapon's stored damage when it is first drawn):
// entries with room for a longish key, and buckets enough for them.
void PrefStore::makeRoomForKeys() {
    constexpr size_t kRoom = 16;
    Values made;
    while (valueSpare_.size() < kRoom) {
        std::string key(32, '\0');
        key[0] = static_cast<char>(valueSpare_.size());
        Values::node_type node = made.extract(made.emplace(std::move(key), PrefValue{}).first);
        node.key().clear();
        valueSpare_.push_back(std::move(node));
    }
    values_.reserve(values_.size() + valueSpare_.size());
}

void PrefStore::recycle(PrefChanges& changes) {
    while (!changes.empty())
        spare_.push_back(changes.extract(changes.begin()));
}

PrefStore::~PrefStore() {
    (void)waitDurable();  // a purchase handed to the thread is on disk before the process goes
    if (!db_) return;
    if (pendingCount() > 0) {
        logWarning("prefs: closing ", path_.string(), " with ", pendingCount(), " changes not flushed");
    }
    // Quitting is a safe point; a run that wrote nothing since its last backup
    // leaves that copy as it is (unless it went missing).
    std::error_code ec;
    if (!backupCurrent_ || !std::filesystem::exists(backupPath_, ec)) refreshBackup();
}

std::unique_ptr<PrefStore> PrefStore::open(const fs::path& dataDir) {
    createDataDir(dataDir);
    int writeErr = 0;
    const std::string writeProblem = dataDirWriteProblem(dataDir, writeErr);
    std::unique_ptr<PrefStore> store(new PrefStore());
    // Before anything reads or repairs the files: a second game would do both under the first.
    store->lock_ = std::make_unique<DataDirLock>(dataDir);
    store->path_ = dataDir / kFileName;
    store->backupPath_ = dataDir / kBackupName;
    // A full disk is handled below (the store opens and waits for room); a folder that
    // refuses writes otherwise (read-only, no permission) can only be read.
    if (!writeProblem.empty() && writeErr != ENOSPC && writeErr != EDQUOT) {
        store->startFromMemory(
            cat("the data folder ", dataDir.string(), " cannot be written (", writeProblem, ")"));
        return store;
    }
    bool logDamaged = false;
    bool sameAsBackup = false;
    try {
        try {
            PrefDb::Probe p =
                openOrRecover(store->path_, store->backupPath_, store->notices_, logDamaged, sameAsBackup);
            for (auto& [key, value] : p.rows) {
                store->sealSum_ += PrefDb::rowHash(key, value);
                store->values_.emplace(std::move(key), std::move(value));
            }
            store->db_ = std::move(p.db);
            store->db_->noteGeneration();
        } catch (const sqlite::Error& e) {
            throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
        } catch (const std::system_error& e) {  // filesystem errors included
            throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
        }
    } catch (const PrefStoreError& e) {
        // Nothing on disk is changed from here on: the next start tries again.
        for (const std::string& n : store->notices_)
            logWarning("prefs: ", n);
        store->startFromMemory(e.what());
        return store;
    }
    for (const std::string& n : store->notices_)
        logWarning("prefs: ", n);
    // A full disk or a failing one does not stop the game: the values are read, the player
    // is told, and writing starts with the first flush that succeeds.
    if (!store->startWriting() && !store->lastNoSpace_ && !store->db_->exclusive())
        store->noteFailure(store->lastError_);
    // After a damaged log the old backup may hold more than what was read: it stays
    // until the next safe point of the run.
    if (!logDamaged) {
        // The last run's quit usually left a backup of exactly these values; copying
        // it again would cost the start its slowest part (five syncs to disk).
        if (store->backupHoldsValues(sameAsBackup))
            store->backupCurrent_ = true;
        else
            store->refreshBackup();
    }
    store->makeRoomForKeys();
    logInfo("prefs: opened ", store->path_.string(), " with ", store->values_.size(), " keys");
    return store;
}

void PrefStore::startFromMemory(const std::string& reason) {
    db_.reset();
    writing_ = false;
    values_.clear();
    sealSum_ = 0;
    memoryOnly_ = reason;
    logError("prefs: ", reason, "; the game plays on from memory");
    std::string from;
    for (const fs::path* f : {&path_, &backupPath_}) {
        if (!present(*f)) continue;
        try {
            PrefDb::Probe p = PrefDb::probeReadOnly(*f);
            if (p.verdict != PrefDb::Verdict::Sound) {
                logWarning("prefs: cannot read ", f->string(), ": ", p.reason);
                continue;
            }
            for (auto& [key, value] : p.rows) {
                sealSum_ += PrefDb::rowHash(key, value);
                values_.emplace(std::move(key), std::move(value));
            }
            from = f == &path_ ? "with your saved settings" : "with the backup of your settings";
            break;
        } catch (const std::exception& e) {
            logWarning("prefs: cannot read ", f->string(), ": ", e.what());
        }
    }
    makeRoomForKeys();
    addNotice(cat("Your progress cannot be saved: ", reason, ". The game goes on ",
                  from.empty() ? "with default settings" : from,
                  "; what changes now lasts until the game closes."));
}

// Can be called repeatedly: open() tries it once and flush() tries again until it has succeeded.
// On failure the reason is left in lastError_ and lastNoSpace_ for the caller.
bool PrefStore::startWriting() {
    if (writing_) return true;
    try {
        db_->startWriting();
        writing_ = true;
    } catch (const sqlite::Error& e) {
        lastError_ = e.what();
        lastNoSpace_ = e.noSpace();
        if (lastNoSpace_) noteNoSpace();
    }
    return writing_;
}

void PrefStore::noteNoSpace() {
    // The flag is cleared only by a flush that reached the database, so three failed flushes in a
    // row give the player one notice.
    if (noSpaceNoticed_) return;
    noSpaceNoticed_ = true;
    addNotice(
        "Your progress cannot be saved: the device is out of storage space. Free some space and it will "
        "be saved again.");
}

void PrefStore::noteFailure(const std::string& why) {
    if (failureNoticed_) return;
    failureNoticed_ = true;
    addNotice(cat("Your progress cannot be saved: the device's storage reports an error (", why,
                  "). The game goes on and saves again as soon as the storage allows."));
}

void PrefStore::addNotice(std::string text) {
    logWarning("prefs: ", text);
    notices_.push_back(std::move(text));
}

bool PrefStore::backupHoldsValues(bool sameBytes) const {
    if (!db_ || !writing_ || PrefDb::hasCompanions(backupPath_)) return false;
    try {
        if (sameBytes) return true;
        PrefDb::Probe b = PrefDb::probeCopy(backupPath_);
        if (b.verdict != PrefDb::Verdict::Sound || b.rows.size() != values_.size()) return false;
        for (const auto& [key, value] : b.rows) {
            auto it = values_.find(key);
            if (it == values_.end() || !(it->second == value)) return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;  // unreadable: a fresh copy replaces it
    }
}

bool PrefStore::refreshBackup() {
    // Called where the process may end unseen: what was flushed in the background lands first.
    (void)waitDurable();
    if (!db_ || !writing_) return false;
    try {
        db_->copyTo(backupPath_, true);
        backupCurrent_ = true;
        return true;
    } catch (const std::exception& e) {
        // The store works without a fresh backup; the old one, if any, stays.
        logError("prefs: cannot back up ", path_.string(), " to ", backupPath_.string(), ": ", e.what());
        return false;
    }
}

std::unique_ptr<PrefStore> PrefStore::inMemory() {
    std::unique_ptr<PrefStore> store(new PrefStore());
    store->makeRoomForKeys();
    return store;
}

// Looks up by string_view without building a string. The pointer stays valid while other keys are
// added, but not once this key is removed.
const PrefValue* PrefStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int32_t PrefStore::getInt(std::string_view key) const {
    const PrefValue* v = find(key);
    // A key holding the float 2.5 reads 0 here; nothing is converted between types.
    return v && v->type == PrefType::Int ? v->i : 0;
}

float PrefStore::getFloat(std::string_view key) const {
    const PrefValue* v = find(key);
    return v && v->type == PrefType::Float ? v->f : 0.0f;
}

std::string PrefStore::getString(std::string_view key) const {
    const PrefValue* v = find(key);
    return v && v->type == PrefType::String ? v->s : std::string();
}

PrefValue PrefStore::get(std::string_view key) const {
    const PrefValue* v = find(key);
    return v ? *v : PrefValue{};
}

std::vector<std::string> PrefStore::keys() const {
    std::vector<std::string> out;
    out.reserve(values_.size());
    for (const auto& [key, value] : values_)
        out.push_back(key);
    std::sort(out.begin(), out.end());
    return out;
}

bool PrefStore::has(std::string_view key) const {
    return find(key) != nullptr;
}

void PrefStore::setInt(std::string_view key, int32_t value) {
    put(key, PrefValue::ofInt(value));
}
void PrefStore::setFloat(std::string_view key, float value) {
    put(key, PrefValue::ofFloat(value));
}
void PrefStore::setString(std::string_view key, std::string_view value) {
    put(key, PrefValue::ofString(value));
}

void PrefStore::put(std::string_view key, PrefValue value) {
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;  // no change, nothing to write
    sealSum_ += PrefDb::rowHash(key, value);
    if (it == values_.end() && !valueSpare_.empty()) {
        Values::node_type node = std::move(valueSpare_.back());
        valueSpare_.pop_back();
        node.key().assign(key);
        node.mapped() = value;
        values_.insert(std::move(node));
    } else if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        sealSum_ -= PrefDb::rowHash(key, it->second);
        it->second = value;
    }
    stage(key, std::move(value));
}

void PrefStore::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;  // memory mirrors the database plus pending changes
    sealSum_ -= PrefDb::rowHash(key, it->second);
    values_.erase(it);
    stage(key, std::nullopt);
}

void PrefStore::removeAll() {
    if (values_.empty()) return;
    values_.clear();
    sealSum_ = 0;
    recycle(pending_);
    pendingRemoveAll_ = true;
}

size_t PrefStore::pendingCount() const {
    // A write in flight is not on disk yet: its changes count until it is.
    const size_t flying = inFlight_ ? inFlight_->changes.size() + (inFlight_->removeAll ? 1 : 0) : 0;
    return pending_.size() + (pendingRemoveAll_ ? 1 : 0) + flying;
}

PrefStore::FlushResult PrefStore::flush() {
    if (batchDepth_ > 0) {
        batchFlushDue_ = true;
        return {true, {}, true};
    }
    finishBackground();  // in order, and the connection is used by one thread at a time
    if (pendingCount() == 0) {
        if (!queued_.empty()) durableUpTo_ = std::max(durableUpTo_, queued_.back().first);
        answerQueued({});
        return {};
    }
    if (!db_ && !memoryOnly_.empty()) {
        FlushResult failed{false, cat("preferences not saved: ", memoryOnly_, " (", pendingCount(),
                                      " changes kept in memory)")};
        logError("prefs: ", failed.error);
        answerQueued(failed);
        return failed;
    }
    if (db_) {
        std::string why;
        if (!startWriting()) {
            why = lastError_;
            if (!lastNoSpace_) noteFailure(why);
        } else {
            try {
                backupCurrent_ = false;
                db_->write(pendingRemoveAll_, pending_, sealSum_);
            } catch (const sqlite::Error& e) {
                why = e.what();
                if (e.noSpace())
                    noteNoSpace();
                else
                    noteFailure(why);
            }
        }
        if (!why.empty()) {
            FlushResult failed{false, cat("preferences not saved to ", path_.string(), ": ", why, " (",
                                          pendingCount(), " changes kept for the next flush)")};
            logError("prefs: ", failed.error);
            answerQueued(failed);
            return failed;
        }
        noSpaceNoticed_ = false;  // the next shortage or failure is told again
        failureNoticed_ = false;
        ++commits_;
    }
    recycle(pending_);
    pendingRemoveAll_ = false;
    durableUpTo_ = nextTicket_++;  // newer than every ticket waiting: this write covered them
    answerQueued({});
    return {};
}

// The flushes waiting behind a write get the answer of the write that took their changes.
void PrefStore::answerQueued(const FlushResult& r) {
    if (queued_.empty()) return;
    // A kept list, unless an answer flushes again and lands here while it is in use.
    std::vector<std::pair<uint64_t, FlushDone>> nested;
    std::vector<std::pair<uint64_t, FlushDone>>& waiting =
        std::exchange(answeringBusy_, true) ? nested : answering_;
    const bool outer = &waiting == &answering_;
    waiting.swap(queued_);
    for (auto& [ticket, done] : waiting)
        if (done) done(r);
    waiting.clear();
    if (outer) answeringBusy_ = false;
}

uint64_t PrefStore::flushInBackground(FlushDone done) {
    if (batchDepth_ > 0) {
        batchFlushDue_ = true;
        if (done) done({true, {}, true});
        return 0;
    }
    poll();
    const uint64_t ticket = nextTicket_++;
    if (inFlight_) {
        // Waiting here would put the disk back in the frame: it goes after the running write.
        queued_.emplace_back(ticket, std::move(done));
        return ticket;
    }
    queued_.emplace_back(ticket, std::move(done));
    startBackground();
    return ticket;
}

void PrefStore::startBackground() {
    const uint64_t ticket = queued_.back().first;
    if (noThreads_ || !db_ || pendingCount() == 0 || !startWriting()) {
        // Nothing to hand over, or nothing that can take it: answered at once, in order.
        (void)flush();
        return;
    }
    auto w = std::make_unique<InFlight>();
    w->ticket = ticket;
    w->removeAll = std::exchange(pendingRemoveAll_, false);
    w->changes = std::move(pending_);
    pending_.clear();
    w->tickets.swap(queued_);
    backupCurrent_ = false;
    // The thread gets its own copy of the changes and the checksum of the values they make;
    // the game thread goes on reading and changing values_ and pending_ meanwhile.
    try {
        w->outcome = std::async(std::launch::async,
                                [db = db_.get(), removeAll = w->removeAll, changes = w->changes,
                                 sum = sealSum_]() -> InFlight::Outcome {
                                    try {
                                        db->write(removeAll, changes, sum);
                                        return {};
                                    } catch (const sqlite::Error& e) {
                                        return {e.what(), e.noSpace()};
                                    }
                                });
    } catch (const std::system_error& e) {
        // No thread to be had (a build without threads): the same write, here and now, and
        // from now on without asking again.
        logWarning("prefs: no thread for a background write (", e.what(), "); flushes write at once");
        noThreads_ = true;
        pending_ = std::move(w->changes);
        pendingRemoveAll_ = w->removeAll;
        queued_.swap(w->tickets);
        (void)flush();
        return;
    }
    inFlight_ = std::move(w);
}

void PrefStore::poll() {
    if (inFlight_ && inFlight_->outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        finishBackground();
    if (!inFlight_ && !queued_.empty() && batchDepth_ == 0) startBackground();
}

PrefStore::FlushResult PrefStore::waitDurable() {
    FlushResult last;
    while (inFlight_ || (!queued_.empty() && batchDepth_ == 0))
        last = inFlight_ ? finishBackground() : flush();  // what waits behind it: written now
    return last;
}

PrefStore::FlushResult PrefStore::finishBackground() {
    if (!inFlight_) return {};
    std::unique_ptr<InFlight> w = std::move(inFlight_);
    const InFlight::Outcome o = w->outcome.get();
    FlushResult r;
    if (o.error.empty()) {
        durableUpTo_ = std::max(durableUpTo_, w->ticket);
        ++commits_;
        noSpaceNoticed_ = false;
        failureNoticed_ = false;
    } else {
        // Back to pending under what was changed since: a later value of a key wins, and a
        // later removeAll wipes the lot.
        if (!pendingRemoveAll_) {
            for (auto& [key, value] : w->changes)
                pending_.emplace(key, std::move(value));
            pendingRemoveAll_ = w->removeAll;
        }
        if (o.noSpace)
            noteNoSpace();
        else
            noteFailure(o.error);
        r = {false, cat("preferences not saved to ", path_.string(), ": ", o.error, " (", pendingCount(),
                        " changes kept for the next flush)")};
        logError("prefs: ", r.error);
    }
    recycle(w->changes);
    for (auto& [ticket, done] : w->tickets)
        if (done) done(r);
    return r;
}

// Keeps a pointer to the store, which must outlive the batch.
PrefStore::Batch::Batch(PrefStore& store) : store_(&store) {
    ++store.batchDepth_;
}

PrefStore::Batch::~Batch() {
    (void)end();  // a failed flush is logged by the store and stays pending
}

PrefStore::FlushResult PrefStore::Batch::end() {
    // Taking the pointer out makes a second end(), or the destructor after an explicit end(), do
    // nothing, so the depth drops once per batch.
    PrefStore* s = std::exchange(store_, nullptr);
    if (!s) return {};
    // The order of the two tests matters. With two batches open, ending the inner one brings the
    // depth to 1 and returns without touching the flag; ending the outer one brings it to 0, then
    // reads and clears the flag.
    if (--s->batchDepth_ > 0 || !std::exchange(s->batchFlushDue_, false)) return {};
    return s->flush();
}

void PrefStore::Batch::endInBackground(FlushDone done) {
    PrefStore* s = std::exchange(store_, nullptr);
    if (!s || --s->batchDepth_ > 0 || !std::exchange(s->batchFlushDue_, false)) {
        if (done) done({});
        return;
    }
    s->flushInBackground(std::move(done));
}

void PrefStore::simulateDiskFull(bool full) {
    finishBackground();
    if (!db_) return;
    try {
        db_->simulateDiskFull(full);
    } catch (const sqlite::Error& e) {
        throw PrefStoreError(cat("cannot simulate a full disk for ", path_.string(), ": ", e.what()));
    }
}

}  // namespace eng
