#include "platform/storage/prefs.h"

#include <algorithm>

#include <utility>
#include "platform/base/log.h"
#include "platform/storage/data_dir.h"
#include "platform/storage/prefs_db.h"
#include "platform/storage/prefs_wal.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prefs.sqlite";
constexpr const char* kBackupName = "prefs.backup.sqlite";

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

const char* plainWords(PrefDb::Verdict v) {
    return v == PrefDb::Verdict::NotOurs ? "it is not a Steel City settings file" : "the file is damaged";
}

// Opens `file` when it is sound. Otherwise sets it aside and puts the backup, when that is
// sound, or else an empty store in its place; what was set aside goes to `notices`.
PrefDb::Probe openOrRecover(const fs::path& file, const fs::path& backup, std::vector<std::string>& notices,
                            bool& logDamaged) {
    PrefDb::removeLeftovers(file);
    PrefDb::removeLeftovers(backup);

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
        PrefDb::Probe p = PrefDb::probe(file);
        if (p.verdict == PrefDb::Verdict::Sound) {
            if (!walNotice.empty()) notices.push_back(walNotice);
            return p;
        }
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

PrefStore::PrefStore() = default;

PrefStore::~PrefStore() {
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
    ensureDataDir(dataDir);
    std::unique_ptr<PrefStore> store(new PrefStore());
    store->path_ = dataDir / kFileName;
    store->backupPath_ = dataDir / kBackupName;
    bool logDamaged = false;
    try {
        PrefDb::Probe p = openOrRecover(store->path_, store->backupPath_, store->notices_, logDamaged);
        for (auto& [key, value] : p.rows)
            store->values_.emplace(std::move(key), std::move(value));
        store->db_ = std::move(p.db);
    } catch (const sqlite::Error& e) {
        throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
    } catch (const std::system_error& e) {  // filesystem errors included
        throw PrefStoreError(cat("cannot open preference store ", store->path_.string(), ": ", e.what()));
    }
    for (const std::string& n : store->notices_)
        logWarning("prefs: ", n);
    // A full disk does not stop the game: the values are read, and writing starts with
    // the first flush that finds room.
    if (!store->startWriting() && !store->lastNoSpace_ && !store->db_->exclusive()) {
        throw PrefStoreError(
            cat("cannot open preference store ", store->path_.string(), ": ", store->lastError_));
    }
    // After a damaged log the old backup may hold more than what was read: it stays
    // until the next safe point of the run.
    if (!logDamaged) {
        // The last run's quit usually left a backup of exactly these values; copying
        // it again would cost the start its slowest part (five syncs to disk).
        if (store->backupHoldsValues())
            store->backupCurrent_ = true;
        else
            store->refreshBackup();
    }
    logInfo("prefs: opened ", store->path_.string(), " with ", store->values_.size(), " keys");
    return store;
}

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
    if (noSpaceNoticed_) return;
    noSpaceNoticed_ = true;
    addNotice(
        "Your progress cannot be saved: the device is out of storage space. Free some space and it will "
        "be saved again.");
}

void PrefStore::addNotice(std::string text) {
    logWarning("prefs: ", text);
    notices_.push_back(std::move(text));
}

bool PrefStore::backupHoldsValues() const {
    if (!db_ || !writing_ || PrefDb::hasCompanions(backupPath_)) return false;
    try {
        if (PrefDb::sameContent(path_, backupPath_)) return true;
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
    return std::unique_ptr<PrefStore>(new PrefStore());
}

const PrefValue* PrefStore::find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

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
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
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
        p->second.reset();
    } else {
        pending_.emplace(std::string(key), std::nullopt);
    }
}

void PrefStore::removeAll() {
    if (values_.empty()) return;
    values_.clear();
    pending_.clear();
    pendingRemoveAll_ = true;
}

size_t PrefStore::pendingCount() const {
    return pending_.size() + (pendingRemoveAll_ ? 1 : 0);
}

PrefStore::FlushResult PrefStore::flush() {
    if (batchDepth_ > 0) {
        batchFlushDue_ = true;
        return {true, {}, true};
    }
    if (pendingCount() == 0) return {};
    if (db_) {
        std::string why;
        if (!startWriting()) {
            why = lastError_;
        } else {
            try {
                backupCurrent_ = false;
                db_->write(pendingRemoveAll_, pending_);
            } catch (const sqlite::Error& e) {
                why = e.what();
                if (e.noSpace()) noteNoSpace();
            }
        }
        if (!why.empty()) {
            FlushResult failed{false, cat("preferences not saved to ", path_.string(), ": ", why, " (",
                                          pendingCount(), " changes kept for the next flush)")};
            logError("prefs: ", failed.error);
            return failed;
        }
        noSpaceNoticed_ = false;  // the next shortage is told again
        ++commits_;
    }
    pending_.clear();
    pendingRemoveAll_ = false;
    return {};
}

PrefStore::Batch::Batch(PrefStore& store) : store_(&store) {
    ++store.batchDepth_;
}

PrefStore::Batch::~Batch() {
    (void)end();  // a failed flush is logged by the store and stays pending
}

PrefStore::FlushResult PrefStore::Batch::end() {
    PrefStore* s = std::exchange(store_, nullptr);
    if (!s) return {};
    if (--s->batchDepth_ > 0 || !std::exchange(s->batchFlushDue_, false)) return {};
    return s->flush();
}

void PrefStore::simulateDiskFull(bool full) {
    if (!db_) return;
    try {
        db_->simulateDiskFull(full);
    } catch (const sqlite::Error& e) {
        throw PrefStoreError(cat("cannot simulate a full disk for ", path_.string(), ": ", e.what()));
    }
}

}  // namespace eng
