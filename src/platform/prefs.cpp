/*
 * Keeps settings in memory and carries changes over to an SQLite file. open loads the rows of a
 * database that passed its probe, falling back to the backup or an empty store, then refreshes the
 * backup. Reads are answered from values_ alone; put, remove and removeAll change values_ at once
 * and note the change in pending_ or pendingRemoveAll_, which flush writes out. A Batch postpones
 * flushes until the outermost one ends.
 */
#include "platform/prefs.h"

#include <utility>

#include "platform/data_dir.h"
#include "platform/log.h"
#include "platform/prefs_db.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kBackupName = "prefs.backup.sqlite";

// Looks at the entry itself without following links, so a link whose target is gone still counts
// as present.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Meant for verdicts other than Sound: whatever is not NotOurs is described as damage.
const char* plainWords(PrefDb::Verdict v) {
    return v == PrefDb::Verdict::NotOurs ? "it is not a Steel City settings file" : "the file is damaged";
}

// Opens `file` when it is sound. Otherwise sets it aside and puts the backup, when that is
// sound, or else an empty store in its place; what was set aside goes to `notices`.
PrefDb::Probe openOrRecover(const fs::path& file, const fs::path& backup, std::vector<std::string>& notices) {
    PrefDb::removeLeftovers(file);
    PrefDb::removeLeftovers(backup);

    std::string notice;  // for the player, when something was set aside
    if (present(file)) {
        // An exception from this probe passes to the caller; the file is set aside only on a
        // verdict.
        PrefDb::Probe p = PrefDb::probe(file);
        if (p.verdict == PrefDb::Verdict::Sound) return p;
        const fs::path aside = PrefDb::setAside(file);
        logWarning("prefs: ", file.string(), " cannot be used (", p.reason, "); set aside as ",
                   aside.string());
        notice = cat("Your saved settings could not be read: ", plainWords(p.verdict), " (", p.reason,
                     "). The file was kept as ", aside.string(), ".");
    } else if (PrefDb::hasCompanions(file)) {
        // Journals without their database would be applied to the new one: keep them apart.
        const fs::path aside = PrefDb::setAside(file);
        logWarning("prefs: journal files of a missing ", file.string(), " set aside as ", aside.string(),
                   "-*");
    }

    std::optional<PrefDb::Probe> saved;
    if (present(backup)) {
        // A PrefStoreError here is not fatal: `saved` stays empty and an empty store is created
        // instead.
        try {
            saved = PrefDb::probe(backup);
        } catch (const PrefStoreError& e) {
            logError("prefs: cannot use the backup: ", e.what());
        }
    }
    if (saved && saved->verdict == PrefDb::Verdict::Sound) {
        // Once copied, the backup's probe is released, since only the main file is needed from
        // here.
        saved->db->copyTo(file, false);
        saved.reset();
        logWarning("prefs: ", file.string(), " restored from ", backup.string());
        if (!notice.empty())
            notice += " Your settings were restored from the backup made when the game last started.";
    } else {
        if (saved) {
            const fs::path aside = PrefDb::setAside(backup);
            logWarning("prefs: backup ", backup.string(), " cannot be used (", saved->reason,
                       "); set aside as ", aside.string());
            if (notice.empty()) notice = "Your saved settings were missing.";
            notice += cat(" Their backup could not be read either: ", plainWords(saved->verdict), " (",
                          saved->reason, "). It was kept as ", aside.string(), ".");
        }
        // On a first start nothing was set aside, so the notice is still empty and the player is
        // told nothing.
        if (!notice.empty()) notice += " The game starts with default settings.";
        PrefDb::createEmpty(file);
        logInfo("prefs: created ", file.string());
    }
    if (!notice.empty()) notices.push_back(notice);

    // The replacement goes through the same probe as an existing file, which both confirms it and
    // yields the database and rows that open takes over.
    PrefDb::Probe fresh = PrefDb::probe(file);
    if (fresh.verdict != PrefDb::Verdict::Sound) {
        throw PrefStoreError(cat("preference store ", file.string(),
                                 " fails its check right after being written: ", fresh.reason));
    }
    return fresh;
}

}  // namespace

PrefStore::PrefStore() = default;

// Does not flush: pending changes do not reach the file, and the log says how many there were. A
// store from inMemory has no db_ and stays quiet.
PrefStore::~PrefStore() {
    if (db_ && pendingCount() > 0) {
        logWarning("prefs: closing ", path_.string(), " with ", pendingCount(), " changes not flushed");
    }
}

std::unique_ptr<PrefStore> PrefStore::open(const fs::path& dataDir) {
    ensureDataDir(dataDir);
    std::unique_ptr<PrefStore> store(new PrefStore());
    store->path_ = dataDir / kFileName;
    const fs::path backup = dataDir / kBackupName;
    try {
        PrefDb::Probe p = openOrRecover(store->path_, backup, store->notices_);
        for (auto& [key, value] : p.rows)
            store->values_.emplace(std::move(key), std::move(value));
        store->db_ = std::move(p.db);
        store->db_->startWriting();
    } catch (const sqlite::Error& e) {
        // Lower-level errors are rewrapped, so the caller gets a PrefStoreError that names the
        // path.
        throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
    } catch (const std::system_error& e) {  // filesystem errors included
        throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
    }
    // The store works without a fresh backup; the old one, if any, stays.
    try {
        // Runs before the caller can change a setting, so the backup holds the state at this
        // start, taken from contents that have just passed the probe.
        store->db_->copyTo(backup, true);
    } catch (const std::exception& e) {
        logError("prefs: cannot back up ", store->path_.string(), " to ", backup.string(), ": ", e.what());
    }
    logInfo("prefs: opened ", store->path_.string(), " with ", store->values_.size(), " keys");
    return store;
}

// Leaves db_ null. flush then simply forgets the pending changes, as values_ is the only store.
std::unique_ptr<PrefStore> PrefStore::inMemory() {
    return std::unique_ptr<PrefStore>(new PrefStore());
}

// The pointer leads into values_, so it must not be kept across a change to the store.
const PrefValue* PrefStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

// Types are not converted: a key saved as the float 3.0 reads as 0 here, just like a missing key.
int32_t PrefStore::getInt(std::string_view key) const {
    const PrefValue* v = find(key);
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
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
    // Only the latest value per key is kept: setting 1, 2 and 3 between flushes leaves one entry
    // holding 3. A pending removal is overwritten the same way.
    if (auto p = pending_.find(key); p != pending_.end()) {
        p->second = std::move(value);
    } else {
        pending_.emplace(std::string(key), std::move(value));
    }
}

void PrefStore::remove(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;  // memory mirrors the database plus pending changes
    values_.erase(it);
    if (auto p = pending_.find(key); p != pending_.end()) {
        // An empty optional stands for a deletion. It is noted even for a key both set and removed
        // since the last flush, because nothing here records whether the database has that key.
        p->second.reset();
    } else {
        pending_.emplace(std::string(key), std::nullopt);
    }
}

// The wipe takes the place of all earlier pending changes, while later ones are noted beside it.
// Returning early on empty values_ loses nothing, as the removals that emptied it are already
// pending or written.
void PrefStore::removeAll() {
    if (values_.empty()) return;
    values_.clear();
    pending_.clear();
    pendingRemoveAll_ = true;
}

// A wipe counts as one change, however many keys it removes.
size_t PrefStore::pendingCount() const {
    return pending_.size() + (pendingRemoveAll_ ? 1 : 0);
}

PrefStore::FlushResult PrefStore::flush() {
    // Inside a batch the request is only remembered, however often it is made, and the outermost
    // Batch::end acts on it.
    if (batchDepth_ > 0) {
        batchFlushDue_ = true;
        return {true, {}, true};
    }
    if (pendingCount() == 0) return {};
    if (db_) {
        try {
            db_->write(pendingRemoveAll_, pending_);
        } catch (const sqlite::Error& e) {
            // The pending members are left as they are, so the next flush tries these changes
            // again along with newer ones.
            FlushResult failed{false, cat("preferences not saved to ", path_.string(), ": ", e.what(), " (",
                                          pendingCount(), " changes kept for the next flush)")};
            logError("prefs: ", failed.error);
            return failed;
        }
    }
    pending_.clear();
    pendingRemoveAll_ = false;
    return {};
}

// Keeps a bare pointer, so the store must outlive the batch.
PrefStore::Batch::Batch(PrefStore& store) : store_(&store) {
    ++store.batchDepth_;
}

PrefStore::Batch::~Batch() {
    (void)end();  // a failed flush is logged by the store and stays pending
}

PrefStore::FlushResult PrefStore::Batch::end() {
    // Clearing store_ makes end work once, so the destructor does nothing after an explicit call.
    // Calling it explicitly is the way to see the flush result.
    PrefStore* s = std::exchange(store_, nullptr);
    if (!s) return {};
    // The due flag is read and cleared only when the depth reaches zero. With two nested batches,
    // the inner end takes the depth from 2 to 1 and leaves the flag for the outer one, which
    // flushes once.
    if (--s->batchDepth_ > 0 || !std::exchange(s->batchFlushDue_, false)) return {};
    return s->flush();
}

void PrefStore::simulateDiskFull(bool full) {
    // An in-memory store has no disk to fill, so the call does nothing.
    if (!db_) return;
    try {
        db_->simulateDiskFull(full);
    } catch (const sqlite::Error& e) {
        throw PrefStoreError(cat("cannot simulate a full disk for ", path_.string(), ": ", e.what()));
    }
}

}  // namespace eng
