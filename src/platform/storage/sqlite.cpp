#include "platform/storage/sqlite.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "platform/base/log.h"

namespace eng::sqlite {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// SQLite's message for the last call on `db`, with the OS error where one caused it.
std::string describe(sqlite3* db, int rc) {
    std::string m = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int primary = rc & 0xff;
    if (db && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL)) {
        if (int sys = sqlite3_system_errno(db)) m += cat(" (", std::strerror(sys), ")");
    }
    return m;
}

[[noreturn]] void throwFor(sqlite3* db, int rc, std::string_view what) {
    throw Error(rc, cat(what, ": ", describe(db, rc)), db ? sqlite3_system_errno(db) : 0);
}

}  // namespace

bool Error::noSpace() const {
    return primary() == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EDQUOT;
}

Db::Db(const std::filesystem::path& file, int flags) {
    // SQLite otherwise lays out a block of page slots for each connection's cache
    // up front (about 100 pages, each one touched): most of the store's start-up
    // cost for a file of a few pages. Pages are then taken as they are read. The
    // setting is only accepted before SQLite's first use in the process.
    static const bool lazyCache = [] {
        return sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0) == SQLITE_OK;
    }();
    (void)lazyCache;
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = describe(h, rc);
        // A failed open may still return a handle that must be released; it has no
        // statements, so closing it cannot be busy.
        if (sqlite3_close(h) != SQLITE_OK) logError("sqlite: cannot release failed handle for ", file);
        throw Error(rc, cat("cannot open ", file.string(), ": ", message));
    }
    h_ = h;
    check(sqlite3_extended_result_codes(h_, 1), "sqlite3_extended_result_codes");
    check(sqlite3_busy_timeout(h_, kBusyTimeoutMs), "sqlite3_busy_timeout");
}

Db& Db::operator=(Db&& o) noexcept {
    if (this != &o) {
        Db gone(std::move(*this));
        h_ = o.h_;
        o.h_ = nullptr;
    }
    return *this;
}

Db::~Db() {
    if (!h_) return;
    const int rc = sqlite3_close(h_);
    if (rc != SQLITE_OK) logError("sqlite: closing a connection failed: ", describe(h_, rc));
}

void Db::close() {
    if (!h_) return;
    const int rc = sqlite3_close(h_);
    if (rc != SQLITE_OK) throwFor(h_, rc, "close");  // the connection stays open
    h_ = nullptr;
}

void Db::check(int rc, std::string_view what) const {
    if (rc != SQLITE_OK) fail(rc, what);
}

void Db::fail(int rc, std::string_view what) const {
    throwFor(h_, rc, what);
}

void Db::exec(const char* sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(h_, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = err ? err : describe(h_, rc);
        sqlite3_free(err);
        throw Error(rc, cat(sql, ": ", message));
    }
}

std::string Db::queryText(const char* sql) {
    Stmt s(*this, sql);
    if (!s.step()) throw Error(SQLITE_ERROR, cat(sql, ": returned no row"));
    return s.columnBytes(0);
}

int64_t Db::queryInt(const char* sql) {
    Stmt s(*this, sql);
    if (!s.step()) throw Error(SQLITE_ERROR, cat(sql, ": returned no row"));
    return s.columnInt(0);
}

bool Db::inTransaction() const {
    return h_ && sqlite3_get_autocommit(h_) == 0;
}

Stmt::Stmt(const Db& db, std::string_view sql) : db_(db.get()) {
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &h_, nullptr);
    if (rc != SQLITE_OK) throwFor(db_, rc, cat("prepare '", sql, "'"));
    if (!h_) throw Error(SQLITE_MISUSE, cat("prepare '", sql, "': no statement"));
}

Stmt& Stmt::operator=(Stmt&& o) noexcept {
    if (this != &o) {
        Stmt gone(std::move(*this));
        h_ = o.h_;
        db_ = o.db_;
        o.h_ = nullptr;
    }
    return *this;
}

Stmt::~Stmt() {
    // sqlite3_finalize repeats the error of the statement's last step, which was already
    // reported when that step failed; finalizing itself always releases the statement.
    if (h_) (void)sqlite3_finalize(h_);
}

Stmt& Stmt::bindInt(int index, int64_t v) {
    const int rc = sqlite3_bind_int64(h_, index, v);
    if (rc != SQLITE_OK) throwFor(db_, rc, "bind integer");
    return *this;
}

Stmt& Stmt::bindReal(int index, double v) {
    const int rc = sqlite3_bind_double(h_, index, v);
    if (rc != SQLITE_OK) throwFor(db_, rc, "bind real");
    return *this;
}

Stmt& Stmt::bindBlob(int index, std::string_view bytes) {
    // A null pointer would bind NULL rather than an empty blob.
    const int rc = bytes.empty()
                       ? sqlite3_bind_zeroblob(h_, index, 0)
                       : sqlite3_bind_blob64(h_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) throwFor(db_, rc, "bind blob");
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    const int rc = sqlite3_bind_null(h_, index);
    if (rc != SQLITE_OK) throwFor(db_, rc, "bind null");
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(h_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = cat(sqlite3_sql(h_), ": ", describe(db_, rc));
    // Resetting now makes the statement reusable; its return code repeats this error.
    (void)sqlite3_reset(h_);
    throw Error(rc, message);
}

void Stmt::run() {
    while (step()) {
    }
    reset();
}

void Stmt::reset() {
    const int rc = sqlite3_reset(h_);
    if (rc != SQLITE_OK) throwFor(db_, rc, "reset");
}

int Stmt::columnType(int col) const {
    return sqlite3_column_type(h_, col);
}
int64_t Stmt::columnInt(int col) const {
    return sqlite3_column_int64(h_, col);
}
double Stmt::columnReal(int col) const {
    return sqlite3_column_double(h_, col);
}

std::string Stmt::columnBytes(int col) const {
    // Pointer first, then length, as SQLite documents; an empty value has a null pointer.
    const void* p = sqlite3_column_blob(h_, col);
    const int n = sqlite3_column_bytes(h_, col);
    if (!p && n == 0 && sqlite3_errcode(db_) == SQLITE_NOMEM)
        throw Error(SQLITE_NOMEM, "column blob: out of memory");
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

void backup(Db& from, Db& to) {
    sqlite3_backup* b = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!b) throwFor(to.get(), sqlite3_errcode(to.get()), "backup init");
    const int stepRc = sqlite3_backup_step(b, -1);
    const int finishRc = sqlite3_backup_finish(b);  // reports the step's error too
    if (stepRc != SQLITE_DONE) throwFor(to.get(), stepRc == SQLITE_OK ? finishRc : stepRc, "backup step");
    if (finishRc != SQLITE_OK) throwFor(to.get(), finishRc, "backup finish");
}

}  // namespace eng::sqlite
