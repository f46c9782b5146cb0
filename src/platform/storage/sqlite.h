#pragma once
// Owning wrappers for SQLite connections and prepared statements. Every SQLite call made
// through them has its result code checked; a failure throws sqlite::Error with SQLite's
// extended result code and message, so no error can be dropped on the way.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace eng::sqlite {

struct Error : std::runtime_error {
    Error(int extendedCode, const std::string& message, int osErrno = 0)
        : std::runtime_error(message), code(extendedCode), sysErrno(osErrno) {}
    int primary() const { return code & 0xff; }
    // The disk or the user's quota is full (SQLITE_FULL, or an I/O error caused by ENOSPC).
    bool noSpace() const;
    int code;      // SQLite's extended result code
    int sysErrno;  // the OS error behind an I/O error, else 0
};

class Db {
  public:
    Db() = default;
    // sqlite3_open_v2 with `flags`; extended result codes on, a busy timeout set.
    Db(const std::filesystem::path& file, int flags);
    Db(Db&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Db& operator=(Db&& o) noexcept;
    ~Db();

    sqlite3* get() const { return h_; }
    // Throws Error when rc is not SQLITE_OK; `what` says which call failed.
    void check(int rc, std::string_view what) const;
    [[noreturn]] void fail(int rc, std::string_view what) const;
    // Runs SQL that returns no rows.
    void exec(const char* sql);
    // Runs SQL that returns one value (a PRAGMA query) and returns it.
    std::string queryText(const char* sql);
    int64_t queryInt(const char* sql);
    bool inTransaction() const;
    // Closes now, reporting a failure (the destructor can only log it).
    void close();

  private:
    sqlite3* h_ = nullptr;
};

class Stmt {
  public:
    Stmt() = default;
    Stmt(const Db& db, std::string_view sql);
    Stmt(Stmt&& o) noexcept : h_(o.h_), db_(o.db_) { o.h_ = nullptr; }
    Stmt& operator=(Stmt&& o) noexcept;
    ~Stmt();

    Stmt& bindInt(int index, int64_t v);
    Stmt& bindReal(int index, double v);
    // The bytes exactly as given, NUL bytes included; an empty view binds an empty blob.
    Stmt& bindBlob(int index, std::string_view bytes);
    Stmt& bindNull(int index);

    // True when a row is ready, false when done.
    bool step();
    // Steps to the end expecting no rows, then resets for the next use.
    void run();
    void reset();

    int columnType(int col) const;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB, SQLITE_NULL
    int64_t columnInt(int col) const;
    double columnReal(int col) const;
    // A BLOB or TEXT column's bytes with their stored length.
    std::string columnBytes(int col) const;

  private:
    sqlite3_stmt* h_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to` with SQLite's online backup API.
void backup(Db& from, Db& to);

}  // namespace eng::sqlite
