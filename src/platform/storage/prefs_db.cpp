/*
 * Checks, opens, writes, copies and sets aside the SQLite file behind the preference store. The
 * probes look at the file type and header first, then let check() read every row and compare the
 * seal; probe() also hands back an open PrefDb when the verdict is Sound. On that object
 * startWriting() has to run before write(), because it prepares the statements that write() binds.
 * Each write stores the rows, a new generation and the checksum in one transaction, then notes the
 * generation in a small text file beside the store. New files and backups are built under a
 * temporary name and renamed into place once complete.
 */
#include "platform/storage/prefs_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>

#include "platform/base/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

// PRAGMA application_id of our files: "SCPF", Steel City preference file.
constexpr int32_t kApplicationId = 0x53435046;
// check() accepts this exact number, so raising it turns every existing file into NotOurs unless a
// migration comes with it.
constexpr int64_t kSchemaVersion = 1;  // PRAGMA user_version

// One row per key. `type` says what `value` holds: 1 an INTEGER, 2 a REAL (NULL for a NaN,
// which SQLite cannot keep as a REAL), 3 a BLOB. Keys and strings are BLOBs, so any bytes
// survive. `value` has no declared type, so SQLite converts nothing.
constexpr const char* kCreateSchema =
    "CREATE TABLE prefs("
    " key BLOB PRIMARY KEY NOT NULL,"
    " type INTEGER NOT NULL CHECK (type IN (1, 2, 3)),"
    " value"
    ") WITHOUT ROWID;";
// These codes are stored in the `type` column and repeated in the table's CHECK, so changing one
// means a new schema.
constexpr int kInt = 1, kFloat = 2, kString = 3;
// One row: the generation and checksum of the values (see PrefDb::rowHash). Files written
// before it have no seal; their first flush adds one.
constexpr const char* kCreateSeal =
    "CREATE TABLE IF NOT EXISTS seal("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " generation INTEGER NOT NULL,"
    " checksum INTEGER NOT NULL"
    ");";
// The name is fixed and not derived from the store's file name: all stores in one folder would
// share this file.
constexpr const char* kGenerationName = "prefs.generation";

// The suffixes SQLite adds to a database's name for its write-ahead log, the log's shared index
// and the rollback journal. They have to travel with the file when it is set aside.
constexpr std::array<const char*, 3> kCompanions = {"-wal", "-shm", "-journal"};

// Appends to the whole name and leaves the extension alone: "prefs.sqlite" with "-wal" gives
// "prefs.sqlite-wal", the name SQLite itself looks for.
fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    return fs::path(p.string() + std::string(suffix));
}

// The temporary file lies in the same folder as its target, so install() can rename it without
// crossing file systems.
fs::path tempFor(const fs::path& file) {
    return withSuffix(file, ".tmp");
}

// Looks at the name itself and does not follow a link, so a link whose target is gone still counts
// as present and its name as taken.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Makes a rename in `dir` durable.
void syncDir(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), cat("open folder ", dir.string()));
    const int rc = ::fsync(fd);
    // Kept before close(), which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), cat("fsync folder ", dir.string()));
}

// Moves a finished temporary file into place and makes that durable.
void install(const fs::path& tmp, const fs::path& file, bool replace) {
    // A rename silently replaces an existing target, so a caller that must not overwrite is
    // stopped here first.
    if (!replace && present(file)) {
        throw std::system_error(std::make_error_code(std::errc::file_exists), cat("install ", file.string()));
    }
    // The rename swaps the name in one step: a reader finds the old file or the finished new one,
    // never a half-written one.
    fs::rename(tmp, file);
    syncDir(file.parent_path());
}

// Empty when `file` starts with a SQLite header, else why it does not; `ioError` when the
// storage failed the read. Throws PrefStoreError when it cannot be opened.
std::string headerProblem(const fs::path& file, bool& ioError) {
    ioError = false;
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its NUL
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw PrefStoreError(cat("cannot open preference store ", file.string(), ": ", std::strerror(errno)));
    char head[100];
    size_t got = 0;
    // read() may return fewer bytes than asked, so the loop goes on until the 100-byte header is
    // complete or the file ends.
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            // EIO is a finding about the storage and is returned as a reason with `ioError` set.
            // Other errors, such as missing permission, say nothing about the content and are
            // thrown.
            if (err != EIO)
                throw PrefStoreError(
                    cat("cannot read preference store ", file.string(), ": ", std::strerror(err)));
            ioError = true;
            return cat("the storage cannot read it (", std::strerror(err), ")");
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got == 0) return "the file is empty";
    // SQLite's header is 100 bytes long, so a shorter file cannot be a database even when it
    // begins with the right text. The comparison covers 16 bytes, the closing NUL included.
    if (got < sizeof head || std::memcmp(head, kMagic, sizeof kMagic) != 0) return "not a SQLite database";
    return {};
}

// Keeps the low 32 bits, so a negative application_id prints as its bit pattern: -1 becomes
// 0xffffffff.
std::string hex32(int64_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v & 0xffffffff));
    return text;
}

std::string localStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The zeros stay when the local time cannot be had, so the caller still gets a usable name
    // part of the same shape.
    char text[32] = "00000000-000000";
    if (localtime_r(&now, &tm)) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// The value of a row, or nullopt when the row is not one that we write.
std::optional<PrefValue> decodeValue(const sqlite::Stmt& s) {
    const int64_t type = s.columnInt(1);
    const int stored = s.columnType(2);
    if (s.columnType(1) != SQLITE_INTEGER) return std::nullopt;
    if (type == kInt && stored == SQLITE_INTEGER) {
        const int64_t v = s.columnInt(2);
        // A number outside 32 bits makes the row invalid instead of being cut down: 2147483648 is
        // refused, where a cast would turn it into -2147483648.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return std::nullopt;
        return PrefValue::ofInt(static_cast<int32_t>(v));
    }
    // write() widened a float to a double, which is exact, so narrowing it here gives back the
    // same float.
    if (type == kFloat && stored == SQLITE_FLOAT)
        return PrefValue::ofFloat(static_cast<float>(s.columnReal(2)));
    if (type == kFloat && stored == SQLITE_NULL)
        return PrefValue::ofFloat(std::numeric_limits<float>::quiet_NaN());
    if (type == kString && stored == SQLITE_BLOB) return PrefValue::ofString(s.columnBytes(2));
    // Any other pairing of code and storage class ends here, for example code 1 with a BLOB;
    // check() then calls the whole file corrupt.
    return std::nullopt;
}

// Checks an open connection; fills `p.rows` when sound.
void check(sqlite::Db& db, PrefDb::Probe& p) {
    std::string problems;
    {
        // quick_check returns the single row "ok" when it finds nothing, else one row per problem;
        // the 5 caps how many are listed.
        sqlite::Stmt qc(db, "PRAGMA quick_check(5)");
        while (qc.step()) {
            std::string line = qc.columnBytes(0);
            if (line == "ok") continue;
            problems += problems.empty() ? line : "; " + line;
        }
    }
    if (!problems.empty()) {
        // Assigning a whole new Probe, here and in the later refusals, also drops any rows
        // gathered so far, so a refused file never hands out part of its values.
        p = {PrefDb::Verdict::Corrupt, cat("SQLite's quick_check failed: ", problems), nullptr, {}};
        return;
    }
    // Asked before the schema version, because user_version means nothing in a file that belongs
    // to another program.
    if (const int64_t id = db.queryInt("PRAGMA application_id"); id != kApplicationId) {
        p = {PrefDb::Verdict::NotOurs,
             cat("not a Steel City preference store: application_id is ", hex32(id), ", not ",
                 hex32(kApplicationId)),
             nullptr,
             {}};
        return;
    }
    // Older and newer versions are both refused: there is no conversion here.
    if (const int64_t v = db.queryInt("PRAGMA user_version"); v != kSchemaVersion) {
        p = {PrefDb::Verdict::NotOurs,
             cat("schema version ", v, ", this game reads ", kSchemaVersion),
             nullptr,
             {}};
        return;
    }
    if (db.queryInt("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'") != 1) {
        p = {PrefDb::Verdict::Corrupt, "the prefs table is missing", nullptr, {}};
        return;
    }
    // Held in an optional so that only the preparation of the statement sits inside the try block.
    // A missing column shows up there as SQLITE_ERROR; other errors go on to the probe functions,
    // which sort them by code.
    std::optional<sqlite::Stmt> rows;
    try {
        rows.emplace(db, "SELECT key, type, value FROM prefs");
    } catch (const sqlite::Error& e) {
        if (e.primary() != SQLITE_ERROR) throw;
        p = {PrefDb::Verdict::Corrupt, cat("the prefs table has other columns: ", e.what()), nullptr, {}};
        return;
    }
    // One bad row condemns the whole file; skipping it would quietly lose a value.
    while (rows->step()) {
        std::optional<PrefValue> value = decodeValue(*rows);
        if (rows->columnType(0) != SQLITE_BLOB || !value) {
            p = {PrefDb::Verdict::Corrupt,
                 "a row of the prefs table holds a value of the wrong kind",
                 nullptr,
                 {}};
            return;
        }
        p.rows.emplace_back(rows->columnBytes(0), std::move(*value));
    }
    // A file without the seal table passes and keeps the Probe's initial generation. Once the
    // table exists, its row with id 1 must be there and hold two integers.
    if (db.queryInt("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'seal'") == 1) {
        sqlite::Stmt seal(db, "SELECT generation, checksum FROM seal WHERE id = 1");
        if (!seal.step() || seal.columnType(0) != SQLITE_INTEGER || seal.columnType(1) != SQLITE_INTEGER) {
            p = {PrefDb::Verdict::Corrupt, "the seal of the values is missing", nullptr, {}};
            return;
        }
        // The sum wraps modulo 2^64 and does not depend on order, so it does not matter in which
        // order SQLite returns the rows. An empty table sums to 0.
        uint64_t sum = 0;
        for (const auto& [key, value] : p.rows)
            sum += PrefDb::rowHash(key, value);
        // SQLite integers are signed, so write() stores the sum as an int64_t and the cast here
        // restores the bits: a sum of 2^64 - 1 is stored as -1 and compares equal again.
        if (static_cast<uint64_t>(seal.columnInt(1)) != sum) {
            p = {PrefDb::Verdict::Corrupt,
                 "the values do not match their checksum (changed on the disk or outside the game)",
                 nullptr,
                 {}};
            return;
        }
        p.generation = seal.columnInt(0);
    }
    // Set last, after every test above has passed; no earlier return reports Sound.
    p.verdict = PrefDb::Verdict::Sound;
}

}  // namespace

// Takes over an open connection; probe() calls it once the file has been found sound.
PrefDb::PrefDb(sqlite::Db db, fs::path file) : db_(std::move(db)), file_(std::move(file)) {}
PrefDb::~PrefDb() {
    // The descriptor is opened by the first noteGeneration() and kept for later ones, so it is
    // closed here and not after each write.
    if (generationFd_ >= 0) ::close(generationFd_);
}

// The result is stored in files as part of the seal: any change to what is hashed, or how, makes
// check() report existing sealed files as corrupt. Because rows are simply added up, one changed
// value can be followed by subtracting its old hash and adding the new one, without reading the
// other rows.
uint64_t PrefDb::rowHash(std::string_view key, const PrefValue& value) {
    // FNV-1a over the key's length and bytes, the type and the value, then a finaliser so
    // that the sum of rows mixes well.
    uint64_t h = 0xcbf29ce484222325ull;
    auto bytes = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<const unsigned char*>(p)[i];
            h *= 0x100000001b3ull;
        }
    };
    auto word = [&bytes](uint64_t v) {
        // Lowest byte first whatever the machine's byte order, so the same values give the same
        // sum everywhere: 258 is fed as 02 01 and six zero bytes.
        unsigned char b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = static_cast<unsigned char>(v >> (8 * i));
        bytes(b, 8);
    };
    // The length keeps neighbouring fields apart; without it the end of a key and the start of
    // what follows could be divided differently and still feed the same bytes.
    word(key.size());
    bytes(key.data(), key.size());
    // The enum's numeric value goes into the hash, so reordering PrefType would invalidate
    // existing seals.
    word(static_cast<uint64_t>(value.type));
    switch (value.type) {
        case PrefType::Int:
            // Goes through uint32_t so that a negative number is not sign-extended: -1 is fed as
            // 0x00000000ffffffff.
            word(static_cast<uint64_t>(static_cast<uint32_t>(value.i)));
            break;
        case PrefType::Float: {
            uint32_t bits = 0x7fc00000u;  // every NaN reads back as this one
            if (!std::isnan(value.f)) std::memcpy(&bits, &value.f, 4);
            word(bits);
            break;
        }
        case PrefType::String:
            word(value.s.size());
            bytes(value.s.data(), value.s.size());
            break;
        case PrefType::Absent:
            break;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Reads the number that noteGeneration() left beside the store. The answer is -1 when there is
// none to be had: no file, not a regular file, empty, or no number at its start.
int64_t PrefDb::lastGeneration(const fs::path& file) {
    const fs::path g = file.parent_path() / kGenerationName;
    // O_NONBLOCK keeps the open from hanging when a pipe stands at this name; the fstat below then
    // refuses anything that is not a regular file.
    const int fd = ::open(g.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[32] = {};
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // One byte less than the buffer, so the zero-filled array still ends in a NUL for strtoll.
    const ssize_t n = regular ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    ::close(fd);
    if (n <= 0) return -1;
    char* end = nullptr;
    // Base 10 is given explicitly because the number is padded: "00000000000000000042" reads as
    // 42, while base 0 would take the leading zeros for octal.
    const long long v = std::strtoll(text, &end, 10);
    return end != text && v >= 0 ? v : -1;
}

// Called after the commit, so a failure here is logged and not thrown: the values are already in
// the database, and an error would make the caller believe they are not.
void PrefDb::noteGeneration() {
    if (generationFd_ < 0) {
        const fs::path g = file_.parent_path() / kGenerationName;
        // No O_TRUNC: the old number stays readable until the new one is written over it.
        generationFd_ = ::open(g.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
        if (generationFd_ < 0) {
            logWarning("prefs: cannot note the generation in ", g.string(), ": ", std::strerror(errno));
            return;
        }
    }
    // Fixed width, so the number is replaced in place. Not synced: after a power cut it may
    // lag the store, which only ever hides a loss, never reports one that did not happen.
    char text[32];
    // Always 21 bytes for a generation that is not negative, twenty digits and a line end, so no
    // digits of an earlier number remain behind a later one.
    const int n = std::snprintf(text, sizeof text, "%020lld\n", static_cast<long long>(generation_));
    if (::pwrite(generationFd_, text, static_cast<size_t>(n), 0) != n)
        logWarning("prefs: cannot note the generation: ", std::strerror(errno));
}

namespace {
// SQLite's URI for a path: every byte but the unreserved ones and '/' as %XX.
std::string fileUri(const fs::path& file) {
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            // The escape keeps a '?' or '#' in a folder name from being read as the start of the
            // URI's parameters or fragment: '?' becomes %3F and a space %20. The buffer holds the
            // three characters and a NUL.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// Fills p.reason and returns false when `file` is no SQLite file of any kind.
bool looksLikeADatabase(const fs::path& file, PrefDb::Probe& p) {
    // Follows links, so a link to a regular file is accepted. A missing file is no error at this
    // point; it fails the regular-file test below and is refused with a reason.
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw PrefStoreError(cat("cannot open preference store ", file.string(), ": ", ec.message()));
    if (!fs::is_regular_file(st)) {
        // Something else in the file's place (a folder, a dangling link) is set aside like damage.
        p.reason = fs::is_directory(st) ? "a folder stands in its place" : "it is not a regular file";
        return false;
    }
    bool ioError = false;
    // The header is read before SQLite sees the file because SQLite takes an empty file for a new,
    // empty database and would not report it as damaged.
    if (std::string problem = headerProblem(file, ioError); !problem.empty()) {
        p.reason = problem;
        if (ioError) p.verdict = PrefDb::Verdict::Unreadable;
        return false;
    }
    return true;
}
}  // namespace

// Judges a file by itself, as fits a backup. With immutable=1 SQLite takes no locks and ignores
// any log beside the file. The connection closes on return, so the Probe carries rows but no open
// database.
PrefDb::Probe PrefDb::probeCopy(const fs::path& file) {
    Probe p;
    if (!looksLikeADatabase(file, p)) return p;
    try {
        sqlite::Db db(fileUri(file) + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        check(db, p);
    } catch (const sqlite::Error& e) {
        // Damage and storage failures become verdicts the caller can act on; any other error says
        // nothing about the content and is thrown as PrefStoreError.
        if (e.primary() == SQLITE_CORRUPT || e.primary() == SQLITE_NOTADB)
            return {Verdict::Corrupt, cat("SQLite reports it damaged: ", e.what()), nullptr, {}};
        if (e.primary() == SQLITE_IOERR)
            return {Verdict::Unreadable, cat("the storage cannot read it: ", e.what()), nullptr, {}};
        throw PrefStoreError(cat("cannot read preference store ", file.string(), ": ", e.what()));
    }
    return p;
}

// For a store that cannot be opened for writing. The first try includes the write-ahead log; when
// SQLite fails on that, the file is read alone, and changes still in the log are then not among
// the rows. A verdict that check() reaches without an error is returned as it is, with no second
// try.
PrefDb::Probe PrefDb::probeReadOnly(const fs::path& file) {
    Probe p;
    if (!looksLikeADatabase(file, p)) return p;
    try {
        sqlite::Db db(fileUri(file) + "?mode=ro", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        check(db, p);
        return p;
    } catch (const sqlite::Error& e) {
        logWarning("prefs: cannot read ", file.string(), " with its log (", e.what(),
                   "); reading the file alone");
    }
    return probeCopy(file);
}

// A cheap test that may miss equality: false means only that the files were not shown to be equal,
// and covers a failed read, a size over 4 MiB and a log with content.
bool PrefDb::sameContent(const fs::path& file, const fs::path& copy) {
    constexpr std::uintmax_t kMostRead = 4 << 20;  // beyond this the probe is the cheaper test
    std::error_code ec;
    const std::uintmax_t wal = fs::file_size(withSuffix(file, "-wal"), ec);
    if (!ec && wal != 0) return false;  // the file alone is not the whole store
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size < 100 || size > kMostRead || fs::file_size(copy, ec) != size || ec) return false;
    auto read = [size](const fs::path& p, std::string& out) {
        std::FILE* f = std::fopen(p.c_str(), "rb");
        if (!f) return false;
        out.resize(size);
        // Reading one byte past the expected size confirms that the file did not grow after its
        // size was taken.
        const bool whole = std::fread(out.data(), 1, size, f) == size && std::fgetc(f) == EOF;
        std::fclose(f);
        return whole;
    };
    std::string a, b;
    if (!read(file, a) || !read(copy, b)) return false;
    // Header offsets 24 (file change counter), 40 (schema cookie) and 92 (version-valid-for),
    // four bytes each: the online backup stamps its own.
    for (size_t at : {24, 40, 92}) {
        std::memset(a.data() + at, 0, 4);
        std::memset(b.data() + at, 0, 4);
    }
    return a == b;
}

// Opens the store for use. The second round of the loop runs only when the first failed for lack
// of space; every other outcome returns or throws in the round where it occurs.
PrefDb::Probe PrefDb::probe(const fs::path& file) {
    Probe p;
    if (!looksLikeADatabase(file, p)) return p;
    for (bool exclusive : {false, true}) {
        try {
            sqlite::Db db(file, SQLITE_OPEN_READWRITE);
            // Leave a suspect file as it is when the connection closes: no checkpoint of its WAL.
            db.check(sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr),
                     "no checkpoint on close");
            // The shared WAL index takes 32 KiB of disk; with less free, an exclusive lock
            // keeps the index in memory and the store can still be read (and written once
            // there is room again).
            if (exclusive) db.queryText("PRAGMA locking_mode = EXCLUSIVE");
            check(db, p);
            if (p.verdict == Verdict::Sound) {
                // The setting belongs to the connection, which lives on in the PrefDb, so it has
                // to be undone before the move below. A file with another verdict keeps it until
                // its connection closes at the end of this scope.
                db.check(sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr),
                         "checkpoint on close");
                p.db.reset(new PrefDb(std::move(db), file));
                p.db->exclusive_ = exclusive;
                // A file without a seal counts as generation 0, so its first write becomes
                // generation 1.
                p.db->generation_ = std::max<int64_t>(p.generation, 0);
            }
            return p;
        } catch (const sqlite::Error& e) {
            if (e.primary() == SQLITE_CORRUPT || e.primary() == SQLITE_NOTADB) {
                return {Verdict::Corrupt, cat("SQLite reports it damaged: ", e.what()), nullptr, {}};
            }
            // A shortage of space can also arrive as an I/O error; it is left out here so that it
            // reaches the exclusive retry and is not taken for a failing disk.
            if (e.primary() == SQLITE_IOERR && !e.noSpace())
                return {Verdict::Unreadable, cat("the storage cannot read it: ", e.what()), nullptr, {}};
            if (!exclusive && e.noSpace()) {
                logWarning("prefs: no room for the shared index of ", file.string(), " (", e.what(),
                           "); opening it with an exclusive lock");
                // check() may have added rows before it failed; without the reset the second round
                // would append the same keys again.
                p = Probe{};
                continue;
            }
            throw PrefStoreError(cat("cannot read preference store ", file.string(), ": ", e.what()));
        }
    }
    return p;
}

// Builds the new store completely before it gets its real name, so an interrupted start leaves a
// temporary file and no half-made store.
void PrefDb::createEmpty(const fs::path& file) {
    const fs::path tmp = tempFor(file);
    // A temporary file from an interrupted run would be opened as it is, and CREATE TABLE would
    // then fail on the table already in it.
    removeLeftovers(file);
    sqlite::Db db(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db.exec("PRAGMA synchronous = FULL");
    // The seal row starts as generation 0 with checksum 0, which is the sum over no rows, so an
    // empty store passes check().
    db.exec(cat("BEGIN; PRAGMA application_id = ", kApplicationId, "; PRAGMA user_version = ", kSchemaVersion,
                "; ", kCreateSchema, kCreateSeal, " INSERT INTO seal VALUES (1, 0, 0); COMMIT;")
                .c_str());
    // Closed before the rename, so that SQLite has finished with the file and its journal under
    // the temporary name.
    db.close();
    install(tmp, file, false);
}

namespace {
// FILE.corrupt-YYYYMMDD-HHMMSS[-N], free for the file and each of its journals.
fs::path freeAsideName(const fs::path& file) {
    const std::string stamp = localStamp();
    // The first candidate has no number and the next ends in "-2", so two files set aside within
    // one second get different names.
    for (int n = 1;; ++n) {
        fs::path target = withSuffix(file, cat(".corrupt-", stamp, n > 1 ? cat("-", n) : ""));
        bool free = !present(target);
        // The companions take their names from the target, so all of them must be free as well, or
        // moving one could overwrite an earlier log.
        for (const char* c : kCompanions)
            free = free && !present(withSuffix(target, c));
        if (free) return target;
    }
}

// A byte-for-byte copy that is on disk when this returns.
void copyDurably(const fs::path& from, const fs::path& to) {
    // With copy_options::none an existing target is an error and is not overwritten.
    fs::copy_file(from, to, fs::copy_options::none);
    const int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), cat("open ", to.string()));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::system_error(err, std::generic_category(), cat("fsync ", to.string()));
}
}  // namespace

// Moves the store and its journals under one new base name, where they still fit together as a
// database with its log. Returns that name; a failure throws PrefStoreError and may leave some of
// them already moved.
fs::path PrefDb::setAside(const fs::path& file) {
    const fs::path target = freeAsideName(file);
    auto move = [&](const fs::path& from, const fs::path& to) {
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec) {
            throw PrefStoreError(
                cat("cannot set aside ", from.string(), " as ", to.string(), ": ", ec.message()));
        }
    };
    // The file first, then its journals: a journal left beside a new store would be applied to it.
    if (present(file)) move(file, target);
    for (const char* c : kCompanions) {
        if (present(withSuffix(file, c))) move(withSuffix(file, c), withSuffix(target, c));
    }
    try {
        syncDir(file.parent_path());
    } catch (const std::system_error& e) {
        throw PrefStoreError(cat("cannot set aside ", file.string(), ": ", e.what()));
    }
    return target;
}

// Like setAside(), but the originals stay where they are, so the store can still be opened after
// its evidence has been kept.
fs::path PrefDb::copyAside(const fs::path& file) {
    const fs::path target = freeAsideName(file);
    try {
        if (present(file)) copyDurably(file, target);
        for (const char* c : kCompanions) {
            if (present(withSuffix(file, c))) copyDurably(withSuffix(file, c), withSuffix(target, c));
        }
        syncDir(file.parent_path());
    } catch (const std::exception& e) {
        throw PrefStoreError(
            cat("cannot keep a copy of ", file.string(), " as ", target.string(), ": ", e.what()));
    }
    return target;
}

// Moves away what stands at a journal's name without being a regular file, such as a folder at
// "prefs.sqlite-wal", and returns the new paths. Regular journals are left alone, as they may hold
// committed changes.
std::vector<fs::path> PrefDb::setAsideOddCompanions(const fs::path& file) {
    std::vector<fs::path> moved;
    fs::path base;  // one name for all that are moved
    for (const char* c : kCompanions) {
        const fs::path p = withSuffix(file, c);
        std::error_code ec;
        // The link itself is judged, so a symbolic link is moved even when it points to a regular
        // file.
        const fs::file_status st = fs::symlink_status(p, ec);
        if (!fs::exists(st) || fs::is_regular_file(st)) continue;
        // Chosen at the first odd companion, so nothing is searched for when there is none.
        if (base.empty()) base = freeAsideName(file);
        const fs::path target = withSuffix(base, c);
        fs::rename(p, target, ec);
        if (ec)
            throw PrefStoreError(
                cat("cannot set aside ", p.string(), " as ", target.string(), ": ", ec.message()));
        moved.push_back(target);
    }
    if (!moved.empty()) {
        try {
            syncDir(file.parent_path());
        } catch (const std::system_error& e) {
            throw PrefStoreError(cat("cannot set aside the journals of ", file.string(), ": ", e.what()));
        }
    }
    return moved;
}

bool PrefDb::hasCompanions(const fs::path& file) {
    for (const char* c : kCompanions) {
        if (present(withSuffix(file, c))) return true;
    }
    return false;
}

// Touches nothing but the temporary name and its journals, never `file` itself. It runs before a
// temporary file is built, and again when copyTo() rejects its copy.
void PrefDb::removeLeftovers(const fs::path& file) {
    const fs::path tmp = tempFor(file);
    for (const fs::path& p :
         {tmp, withSuffix(tmp, "-wal"), withSuffix(tmp, "-shm"), withSuffix(tmp, "-journal")}) {
        std::error_code ec;
        // remove() returns false without an error when there was nothing to delete, so the usual
        // case logs nothing.
        if (fs::remove(p, ec)) logInfo("prefs: removed unfinished ", p.string());
        if (ec) throw PrefStoreError(cat("cannot remove unfinished ", p.string(), ": ", ec.message()));
    }
}

void PrefDb::startWriting() {
    // SQLite does not fail when it cannot switch to WAL; it answers with the mode still in force,
    // so the answer has to be compared.
    if (std::string mode = db_.queryText("PRAGMA journal_mode = WAL"); mode != "wal") {
        throw sqlite::Error(SQLITE_ERROR, cat("journal_mode is '", mode, "': WAL refused"));
    }
    db_.exec("PRAGMA synchronous = FULL");
    // 2 is SQLite's number for FULL, under which the log is synced at each commit. A flush may
    // report success only on that basis.
    if (int64_t s = db_.queryInt("PRAGMA synchronous"); s != 2) {
        throw sqlite::Error(SQLITE_ERROR, cat("synchronous is ", s, ", not FULL"));
    }
    // IMMEDIATE takes the write lock at the start, so a conflict with another connection shows
    // before any row has changed.
    begin_ = sqlite::Stmt(db_, "BEGIN IMMEDIATE");
    commit_ = sqlite::Stmt(db_, "COMMIT");
    rollback_ = sqlite::Stmt(db_, "ROLLBACK");
    upsert_ = sqlite::Stmt(db_, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES (?1, ?2, ?3)");
    erase_ = sqlite::Stmt(db_, "DELETE FROM prefs WHERE key = ?1");
    eraseAll_ = sqlite::Stmt(db_, "DELETE FROM prefs");
    // Has to come before the next statement: SQLite cannot prepare an insert into a table that
    // does not exist yet, as in a file without a seal.
    db_.exec(kCreateSeal);
    seal_ = sqlite::Stmt(db_, "INSERT OR REPLACE INTO seal(id, generation, checksum) VALUES (1, ?1, ?2)");
}

void PrefDb::copyTo(const fs::path& file, bool replace) {
    const fs::path tmp = tempFor(file);
    removeLeftovers(file);
    sqlite::Db dest(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    dest.exec("PRAGMA synchronous = FULL");
    // The online backup reads through the connection, so changes that are still in the write-ahead
    // log are copied too.
    sqlite::backup(db_, dest);
    // A copy that does not check out (its checksum included) never replaces the one there.
    Probe copy;
    check(dest, copy);
    if (copy.verdict != Verdict::Sound)
        throw sqlite::Error(SQLITE_CORRUPT,
                            cat("the copy for ", file.string(), " fails its check: ", copy.reason));
    dest.close();
    // Nor does one older than it: a store that lost flushes keeps the backup that has them.
    if (replace && copy.generation >= 0 && present(file)) {
        try {
            const Probe there = probeCopy(file);
            if (there.verdict == Verdict::Sound && there.generation > copy.generation) {
                removeLeftovers(file);
                throw sqlite::Error(SQLITE_ERROR, cat(file.string(), " holds generation ", there.generation,
                                                      ", newer than the store's ", copy.generation));
            }
        } catch (const PrefStoreError&) {
            // Unreadable: the sound copy replaces it.
        }
    }
    install(tmp, file, replace);
}

// `checksum` must be the sum over all values as they stand after these changes, not over the
// changed ones, because check() compares it with every row in the table.
void PrefDb::write(bool removeAll, const PrefChanges& changes, uint64_t checksum) {
    try {
        begin_.run();
        // Before the single changes, so that keys set after a removeAll survive it.
        if (removeAll) eraseAll_.run();
        for (const auto& [key, value] : changes) {
            if (!value) {
                // Deleting a key that has no row is no error; it simply matches nothing.
                erase_.bindBlob(1, key).run();
                continue;
            }
            upsert_.bindBlob(1, key);
            switch (value->type) {
                case PrefType::Int:
                    upsert_.bindInt(2, kInt).bindInt(3, value->i);
                    break;
                case PrefType::Float:
                    upsert_.bindInt(2, kFloat);
                    if (std::isnan(value->f)) {
                        upsert_.bindNull(3);
                    } else {
                        upsert_.bindReal(3, value->f);
                    }
                    break;
                case PrefType::String:
                    upsert_.bindInt(2, kString).bindBlob(3, value->s);
                    break;
                case PrefType::Absent:
                    throw sqlite::Error(SQLITE_MISUSE, "an absent value cannot be written");
            }
            upsert_.run();
        }
        // The seal is written in the same transaction as the rows, so the two cannot differ after
        // a crash. The member moves on only after the commit: a failed write at 41 leaves it at
        // 41, and the next try writes 42 again.
        seal_.bindInt(1, generation_ + 1).bindInt(2, static_cast<int64_t>(checksum)).run();
        commit_.run();
        ++generation_;
    } catch (const sqlite::Error&) {
        // SQLite may have rolled back by itself (SQLITE_FULL, SQLITE_IOERR); else undo here.
        if (db_.inTransaction()) {
            try {
                rollback_.run();
            } catch (const sqlite::Error& e) {
                // A failed rollback is logged only, so that the throw below still reports the
                // first error, the one that explains the failed flush.
                logError("prefs: rollback after a failed write failed too: ", e.what());
            }
        }
        throw;
    }
    noteGeneration();
}

void PrefDb::simulateDiskFull(bool full) {
    if (full) {
        // Remembered once: a second call with `true` would otherwise record the lowered limit as
        // the normal one.
        if (!normalMaxPages_) normalMaxPages_ = db_.queryInt("PRAGMA max_page_count");
        const int64_t pages = db_.queryInt("PRAGMA page_count");
        // The limit becomes the present size, so writes that fit into existing pages still
        // succeed.
        db_.queryInt(cat("PRAGMA max_page_count = ", pages).c_str());
    } else if (normalMaxPages_) {
        db_.queryInt(cat("PRAGMA max_page_count = ", *normalMaxPages_).c_str());
        normalMaxPages_.reset();
    }
}

}  // namespace eng
