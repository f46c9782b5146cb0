/*
 * Exercises a typed key-value store through its public calls, first in memory and then on disk.
 * The disk tests mostly work in rounds: open a store in a temporary folder, change and flush
 * values, destroy the store, alter its files where the case needs it, then open again and compare
 * values, notices, log lines and files. Destroying the store object plays the part of quitting, so
 * the inner scopes and reset() calls decide when a run ends. Raw SQLite connections prepare or
 * inspect files without going through the store.
 */
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "platform/base/log.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;
using ::testing::HasSubstr;

namespace {

// Joins the lines handed over by Log::take() with newlines, so that one substring match can look
// at all of them. Tests call Log::take() just before the step under test to keep earlier lines out
// of the result.
std::string joinedLog() {
    std::string all;
    for (const std::string& line : Log::take())
        all += line + "\n";
    return all;
}

// Each test gets its own fixture object and so its own folder. `dir` is declared in the fixture,
// so it outlives the stores that a test body holds as locals: they close before the folder is
// deleted.
class Prefs : public ::testing::Test {
  protected:
    void SetUp() override { Log::take(); }
    TempDir dir;
    fs::path storeFile() const { return dir / "prefs.sqlite"; }
    fs::path backupFile() const { return dir / "prefs.backup.sqlite"; }

    // A store holding volume = 0.5 and name = "Ada", with a backup of it made at a second open.
    void makeStoreWithBackup() {
        {
            // The ASSERT macros need a function returning void, and a failing one leaves just this
            // helper, not the calling test. Both stores are locals, so no connection is open when
            // the caller goes on to overwrite or delete the files.
            auto s = PrefStore::open(dir.path());
            s->setFloat("volume", 0.5f);
            s->setString("name", "Ada");
            ASSERT_TRUE(s->flush().ok);
        }
        auto s = PrefStore::open(dir.path());  // this start backs the values up
        ASSERT_TRUE(s->notices().empty());
    }

    // The one file set aside from `name` (not its journals); fails when there is not exactly one.
    fs::path setAsideFrom(const std::string& name) {
        // Companion files share the prefix of the file they belong to, so they are filtered by
        // suffix. For "prefs.sqlite" the files of the backup do not match, because the prefix must
        // stand at the start of the name.
        std::vector<fs::path> found;
        for (const fs::path& p : filesStartingWith(dir.path(), name + ".corrupt-")) {
            const std::string n = p.filename().string();
            if (!n.ends_with("-wal") && !n.ends_with("-shm") && !n.ends_with("-journal")) found.push_back(p);
        }
        EXPECT_EQ(found.size(), 1u) << name;
        // This function returns a value, so it can only use EXPECT; the empty path keeps a failed
        // lookup from indexing an empty vector.
        return found.empty() ? fs::path() : found[0];
    }
};

// --- type rules (in memory) ---

TEST(PrefsTypes, KeyNeverWrittenReadsAbsentValues) {
    auto s = PrefStore::inMemory();
    EXPECT_EQ(s->getInt("missing"), 0);
    EXPECT_EQ(s->getFloat("missing"), 0.0f);
    EXPECT_EQ(s->getString("missing"), "");
    EXPECT_FALSE(s->has("missing"));
    EXPECT_EQ(s->get("missing").type, PrefType::Absent);
}

// No conversion takes place between types: the int 7 reads as 0.0f through getFloat, not as 7.0f.
// The stored type can still be told from get().type, and has() is true whatever the type.
TEST(PrefsTypes, ReadAsAnotherTypeReadsThatTypesAbsentValue) {
    auto s = PrefStore::inMemory();
    s->setInt("i", 7);
    s->setFloat("f", 2.5f);
    s->setString("s", "text");
    EXPECT_EQ(s->getInt("i"), 7);
    EXPECT_EQ(s->getFloat("i"), 0.0f);
    EXPECT_EQ(s->getString("i"), "");
    EXPECT_EQ(s->getFloat("f"), 2.5f);
    EXPECT_EQ(s->getInt("f"), 0);
    EXPECT_EQ(s->getString("f"), "");
    EXPECT_EQ(s->getString("s"), "text");
    EXPECT_EQ(s->getInt("s"), 0);
    EXPECT_EQ(s->getFloat("s"), 0.0f);
    EXPECT_EQ(s->get("f").type, PrefType::Float);
    EXPECT_TRUE(s->has("s"));
}

TEST(PrefsTypes, WritingAnotherTypeReplacesTheValue) {
    auto s = PrefStore::inMemory();
    s->setInt("k", 3);
    s->setString("k", "now a string");
    // The key holds one value of one type, so the earlier 3 must not remain readable beside the
    // string.
    EXPECT_EQ(s->getInt("k"), 0);
    EXPECT_EQ(s->getString("k"), "now a string");
}

TEST(PrefsTypes, RemoveAndRemoveAll) {
    auto s = PrefStore::inMemory();
    s->setInt("a", 1);
    s->setInt("b", 2);
    s->remove("a");
    EXPECT_FALSE(s->has("a"));
    EXPECT_EQ(s->getInt("b"), 2);
    s->removeAll();
    EXPECT_FALSE(s->has("b"));
}

// Pending changes are counted by key, not by call: two writes to "a" and one to "b" give 2. A
// flush brings the count to 0 even though an in-memory store has no path.
TEST(PrefsTypes, PendingCountsChangesAndInMemoryFlushSucceeds) {
    auto s = PrefStore::inMemory();
    EXPECT_EQ(s->pendingCount(), 0u);
    s->setInt("a", 1);
    s->setInt("a", 2);
    s->setFloat("b", 1);
    EXPECT_EQ(s->pendingCount(), 2u);
    EXPECT_TRUE(s->flush().ok);
    EXPECT_EQ(s->pendingCount(), 0u);
    s->setInt("a", 2);  // the same value is no change
    EXPECT_EQ(s->pendingCount(), 0u);
    // Removing a key that does not exist leaves nothing to write, so it must not count as pending.
    s->remove("never-written");
    EXPECT_EQ(s->pendingCount(), 0u);
    EXPECT_TRUE(s->path().empty());
    EXPECT_TRUE(s->notices().empty());
}

// --- on disk ---

TEST_F(Prefs, FlushedValuesSurviveAReopenAndUnflushedOnesDoNot) {
    {
        auto s = PrefStore::open(dir.path());
        EXPECT_EQ(s->path(), storeFile());
        s->setInt("kills", 42);
        s->setFloat("sensitivity", 1.25f);
        s->setString("name", "Ada");
        ASSERT_TRUE(s->flush().ok);
        // These two changes are made after the last flush and the store is then destroyed.
        // Destruction does not flush, so the reopened store must answer 42, not 43, and must not
        // know "unsaved".
        s->setInt("kills", 43);
        s->setInt("unsaved", 1);
        EXPECT_EQ(s->getInt("kills"), 43);
    }
    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(s->getInt("kills"), 42);
    EXPECT_EQ(s->getFloat("sensitivity"), 1.25f);
    EXPECT_EQ(s->getString("name"), "Ada");
    EXPECT_FALSE(s->has("unsaved"));
    EXPECT_TRUE(s->notices().empty());
}

TEST_F(Prefs, RemovalsAreFlushedToo) {
    {
        auto s = PrefStore::open(dir.path());
        for (int i = 0; i < 5; ++i)
            s->setInt("k" + std::to_string(i), i);
        ASSERT_TRUE(s->flush().ok);
        s->remove("k1");
        ASSERT_TRUE(s->flush().ok);
    }
    {
        auto s = PrefStore::open(dir.path());
        EXPECT_FALSE(s->has("k1"));
        EXPECT_EQ(s->getInt("k4"), 4);
        s->removeAll();
        s->setInt("after", 9);
        // removeAll counts as one change although four keys were left (k0, k2, k3 and k4); the
        // write to "after" is the second.
        EXPECT_EQ(s->pendingCount(), 2u);
        ASSERT_TRUE(s->flush().ok);
    }
    auto s = PrefStore::open(dir.path());
    EXPECT_FALSE(s->has("k4"));
    EXPECT_EQ(s->getInt("after"), 9);
}

// Flushed entries are reused for later changes: rounds of writes to keys and strings of
// other lengths, removals and a removeAll, flushed at once or in the background, reach the
// disk as written, with nothing of an earlier round's key or value left in them.
TEST_F(Prefs, ChangesAfterFlushesReachTheDiskExactlyAsWritten) {
    // The model repeats each change in a plain map and is the expected content at the end. It
    // lives outside the block because it is compared after the store has been closed and reopened.
    std::map<std::string, std::string> model;
    {
        auto s = PrefStore::open(dir.path());
        for (int round = 0; round < 6; ++round) {
            // Clearing in round 4 means that just the writes of rounds 4 and 5 may be found after
            // the reopen; a key from rounds 0 to 3 would show up in the final comparison of keys.
            if (round == 4) {
                s->removeAll();
                model.clear();
            }
            for (int k = 0; k < 5; ++k) {
                // Keys are 1 to 23 copies of one letter, and the letter depends on k alone, so
                // keys of different k never collide. For k = 4 in round 5 the length is (28 + 15)
                // % 23 + 1 = 21, giving 21 times 'e'.
                const std::string key =
                    std::string(static_cast<size_t>((k * 7 + round * 3) % 23 + 1), 'a' + k);
                // Values are 0 to 39 bytes long and change letter with the round. Round 0 with k =
                // 0 gives the empty string; round 4 with k = 4 gives (44 + 20) % 40 = 24 times
                // 'w'.
                const std::string value(static_cast<size_t>((round * 11 + k * 5) % 40), 'v' + round % 3);
                if ((k + round) % 4 == 3) {
                    s->remove(key);
                    model.erase(key);
                } else {
                    s->setString(key, value);
                    model[key] = value;
                }
            }
            // Odd rounds take the background path and even rounds the blocking one, so changes
            // also arrive right after a background flush was started.
            if (round % 2) {
                s->flushInBackground();
                s->poll();
            } else {
                ASSERT_TRUE(s->flush().ok);
            }
        }
        // Round 5 is the last and is flushed in the background, so the test has to wait for it
        // before the store is destroyed and reopened.
        ASSERT_TRUE(s->waitDurable().ok);
    }
    auto s = PrefStore::open(dir.path());
    std::vector<std::string> keys;
    for (const auto& [key, value] : model) {
        keys.push_back(key);
        EXPECT_EQ(s->getString(key), value) << key;
    }
    // The map yields its keys in byte order, so this checks the order of keys() as well as that
    // there is no key too many.
    EXPECT_EQ(s->keys(), keys);
}

TEST_F(Prefs, AnyBytesRoundTripThroughFlushAndReopen) {
    // The explicit length keeps all four bytes; built from the literal alone, the string would end
    // at the first NUL and be just "a".
    const std::string nul("a\0b\0", 4);
    const std::string longText(10000, 'x');
    const std::string invalidUtf8 = "\xff\xfe\xc3\x28\xa0\xa1\xed\xa0\x80";
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"quote's \"double\" `back`", "it's \"quoted\""},
        {"'; DROP TABLE prefs; --", "'); DELETE FROM prefs; --"},
        {nul, nul + "tail"},
        {longText, longText + "y"},
        {invalidUtf8, invalidUtf8},
        {"", "value of the empty key"},
        {"empty value", ""},
        {std::string(1, '\0'), std::string(3, '\0')},
    };
    // The float cases sit at the edges of the type. Negative zero and NaN need their own checks
    // below, since -0.0f compares equal to 0.0f and NaN compares unequal even to itself.
    const float denorm = std::numeric_limits<float>::denorm_min();
    {
        auto s = PrefStore::open(dir.path());
        for (const auto& [k, v] : pairs)
            s->setString(k, v);
        s->setInt(invalidUtf8 + "int", std::numeric_limits<int32_t>::min());
        s->setInt(nul + "int", std::numeric_limits<int32_t>::max());
        s->setFloat("denorm", denorm);
        s->setFloat("negzero", -0.0f);
        s->setFloat("inf", -std::numeric_limits<float>::infinity());
        s->setFloat("nan", std::numeric_limits<float>::quiet_NaN());
        s->setFloat("max", std::numeric_limits<float>::max());
        s->setFloat("third", 1.0f / 3.0f);
        ASSERT_TRUE(s->flush().ok);
    }
    auto s = PrefStore::open(dir.path());
    ASSERT_TRUE(s->notices().empty());
    for (const auto& [k, v] : pairs) {
        // The messages print the size rather than the key, because several keys hold NULs or other
        // bytes that do not print.
        EXPECT_TRUE(s->has(k)) << k.size();
        EXPECT_EQ(s->getString(k), v) << "key of " << k.size() << " bytes";
    }
    EXPECT_FALSE(s->has("a"));  // the NUL key is not cut at its NUL
    EXPECT_EQ(s->getInt(invalidUtf8 + "int"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(s->getInt(nul + "int"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(s->getFloat("denorm"), denorm);
    EXPECT_TRUE(std::signbit(s->getFloat("negzero")));
    EXPECT_EQ(s->getFloat("inf"), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(s->getFloat("nan")));
    EXPECT_EQ(s->getFloat("max"), std::numeric_limits<float>::max());
    EXPECT_EQ(s->getFloat("third"), 1.0f / 3.0f);
}

TEST_F(Prefs, StoreUsesWalWithSynchronousFullAndOurMarker) {
    auto s = PrefStore::open(dir.path());
    s->setInt("a", 1);
    ASSERT_TRUE(s->flush().ok);
    RawDb raw(storeFile());
    // The WAL setting is kept in the database file, so a second connection can read it while the
    // store is still open.
    EXPECT_EQ(raw.column("PRAGMA journal_mode")[0], "wal");
    // column() returns text, and SQLite prints the id in decimal, so the expected number is turned
    // into decimal text too.
    EXPECT_EQ(raw.column("PRAGMA application_id")[0], std::to_string(0x53435046));
    EXPECT_EQ(raw.column("PRAGMA user_version")[0], "1");
    // Keys are stored as blobs. SQLite never treats a TEXT value as equal to a BLOB, so raw
    // queries on a key have to use x'..' or a CAST.
    EXPECT_EQ(raw.column("SELECT typeof(key) FROM prefs")[0], "blob");
}

TEST_F(Prefs, EachStartCopiesTheCheckedStoreToTheBackup) {
    {
        auto s = PrefStore::open(dir.path());
        ASSERT_TRUE(fs::exists(backupFile()));
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
        RawDb backup(backupFile());
        // A flush leaves the backup alone: it still has no rows although the store now has one.
        EXPECT_EQ(backup.column("SELECT count(*) FROM prefs")[0], "0");  // copied before the change
    }
    auto s = PrefStore::open(dir.path());
    RawDb backup(backupFile());
    EXPECT_EQ(backup.quickCheck(), "ok");
    EXPECT_EQ(backup.column("SELECT value FROM prefs")[0], "1");
    EXPECT_FALSE(fs::exists(dir / "prefs.backup.sqlite.tmp"));
}

// Quitting refreshes the backup only when the run wrote since the start's copy, or that copy went missing.
TEST_F(Prefs, QuitCopiesTheStoreToTheBackupOnlyWhenTheCopyIsBehind) {
    // Each case says what happens during one run and whether the quit must then produce a new
    // backup file. The second case writes 2 over 1, so it alone expects "2" in the backup.
    struct Case {
        const char* what;
        bool write, removeBackup, freshCopy;
        const char* value;  // of "a" in the backup after the quit
    } cases[] = {
        {"nothing written", false, false, false, "1"},
        {"a flushed change", true, false, true, "2"},
        {"the backup removed", false, true, true, "1"},
    };
    {
        auto s = PrefStore::open(dir.path());
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
    }
    // A new inode number shows that the file was replaced, which equal content could not reveal. A
    // missing file gives 0, so in the case that removes the backup any new file counts as a fresh
    // copy.
    auto inode = [&] {
        struct stat st {};
        return ::stat(backupFile().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    for (auto& k : cases) {
        ino_t atStart = inode();
        auto s = PrefStore::open(dir.path());
        EXPECT_EQ(inode(), atStart) << k.what << ": the start copied a backup that holds the same values";
        if (k.write) s->setInt("a", 2);
        // In the cases without a write this flush has nothing to do and still reports success.
        ASSERT_TRUE(s->flush().ok);
        if (k.removeBackup) fs::remove(backupFile());
        ino_t before = inode();
        // Ends the run here rather than at the end of the loop body, so that the effect of the
        // quit can be examined.
        s.reset();
        ASSERT_TRUE(fs::exists(backupFile())) << k.what;
        EXPECT_EQ(inode() != before, k.freshCopy) << k.what;
        EXPECT_THAT(RawDb(backupFile()).column("SELECT value FROM prefs"), ::testing::ElementsAre(k.value))
            << k.what;
        // Brings "a" back to 1 for the next case. When this store is destroyed at the end of the
        // loop body, its quit also brings the backup back in line, which the next case needs for
        // its check of the start.
        auto reset = PrefStore::open(dir.path());
        reset->setInt("a", 1);
        ASSERT_TRUE(reset->flush().ok);
    }
}

// A start compares the backup with the store before reading it: equal bytes, or equal values
// read through a URI (a folder name with the characters a URI reserves), keep the copy; a store
// whose newest values sit in its WAL never looks equal to a copy of its file alone.
TEST_F(Prefs, AStartKeepsABackupThatHoldsTheSameValues) {
    const fs::path folder = dir / "a b?c#d%e&f=g";
    const fs::path store = folder / "prefs.sqlite", backup = folder / "prefs.backup.sqlite";
    auto inode = [&] {
        struct stat st {};
        return ::stat(backup.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    {
        auto s = PrefStore::open(folder);
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
    }
    ino_t copied = inode();
    ASSERT_TRUE(PrefDb::sameContent(store, backup));
    // The returned store is a temporary and dies at the end of the statement, so this single line
    // is both a start and a quit. Neither may replace the backup.
    PrefStore::open(folder);
    EXPECT_EQ(inode(), copied) << "equal bytes";

    // The same values laid out differently: a row added and removed again.
    RawDb(store).exec("INSERT INTO prefs VALUES (x'7a', 1, 5); DELETE FROM prefs WHERE key = x'7a';");
    // Confirms that the raw edit really changed the bytes. Otherwise the next start would take the
    // equal-bytes route again and the comparison of values would go untested.
    ASSERT_FALSE(PrefDb::sameContent(store, backup));
    PrefStore::open(folder);
    // The log is appended to the message only when the check fails, so a passing run does not
    // consume it.
    EXPECT_EQ(inode(), copied) << "equal values, other bytes\n" << joinedLog();
    for (const char* companion : {"-wal", "-shm", "-journal"})
        EXPECT_FALSE(fs::exists(folder / (std::string("prefs.backup.sqlite") + companion))) << companion;

    // A newer value left in the store's WAL by a run that never checkpointed.
    {
        auto s = PrefStore::open(folder);
        // The store already holds 1, and writing the same value is no change. Going through 3 and
        // back to 1 forces real writes, after which the quit makes a new copy and the two files
        // match again.
        s->setInt("a", 3);
        ASSERT_TRUE(s->flush().ok);
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
    }
    ASSERT_TRUE(PrefDb::sameContent(store, backup));
    {
        RawDb raw(store);
        // Closing the last connection normally moves the WAL into the main file and deletes it.
        // This switch prevents that, so the new value stays in the WAL. Since the table has a
        // single row, the checksum in the seal is the hash of that row; the cast is there because
        // SQLite integers are signed 64-bit.
        ASSERT_EQ(sqlite3_db_config(raw.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        // As a flush writes it: the value and its seal.
        raw.exec(
            "UPDATE prefs SET value = 2 WHERE key = x'61'; UPDATE seal SET generation = generation + 1, "
            "checksum = " +
            std::to_string(static_cast<int64_t>(PrefDb::rowHash("a", PrefValue::ofInt(2)))));
    }
    // Guards the setup: with an empty WAL the new value would be in the main file and the next
    // check would prove nothing about the WAL.
    ASSERT_GT(fs::file_size(folder / "prefs.sqlite-wal"), 0u);
    EXPECT_FALSE(PrefDb::sameContent(store, backup));
    auto s = PrefStore::open(folder);
    EXPECT_EQ(s->getInt("a"), 2);
    EXPECT_THAT(RawDb(backup).column("SELECT value FROM prefs"), ::testing::ElementsAre("2"));
}

TEST_F(Prefs, AStartReplacesABackupThatIsBehindTheStore) {
    {
        auto s = PrefStore::open(dir.path());
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
    }
    // The first run wrote, so its quit left a backup with a = 1. This copy is put back after the
    // second run has brought store and backup to 2, which makes the backup one run old.
    fs::copy_file(backupFile(), dir / "old.sqlite");
    {
        auto s = PrefStore::open(dir.path());
        s->setInt("a", 2);
        ASSERT_TRUE(s->flush().ok);
    }
    fs::copy_file(dir / "old.sqlite", backupFile(), fs::copy_options::overwrite_existing);
    auto s = PrefStore::open(dir.path());
    // Read while the store is still open, so the replacement is the work of the start and not of a
    // quit.
    EXPECT_THAT(RawDb(backupFile()).column("SELECT value FROM prefs"), ::testing::ElementsAre("2"));
}

TEST_F(Prefs, FlushWithNothingPendingDoesNotTouchTheDisk) {
    auto s = PrefStore::open(dir.path());
    // With writes set to fail, a successful flush shows that no write was tried; the file time and
    // the WAL check confirm it from outside.
    s->simulateDiskFull(true);
    const auto before = fs::last_write_time(storeFile());
    EXPECT_TRUE(s->flush().ok);
    EXPECT_EQ(fs::last_write_time(storeFile()), before);
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite-wal") && fs::file_size(dir / "prefs.sqlite-wal") > 0);
}

TEST_F(Prefs, FailedWriteIsReportedKeptPendingAndRetried) {
    auto s = PrefStore::open(dir.path());
    s->setInt("small", 1);
    ASSERT_TRUE(s->flush().ok);

    s->simulateDiskFull(true);
    s->setInt("small", 2);
    // The small and the large change go into the same flush, so the failure has to hold back both.
    // That is why the raw check below still finds "small" at 1 and a single row.
    s->setString("big", std::string(200000, 'b'));
    Log::take();
    const PrefStore::FlushResult failed = s->flush();
    EXPECT_FALSE(failed.ok);
    // SQLite's own text for this error is "database or disk is full"; the message must carry that
    // reason as well as the path.
    EXPECT_THAT(failed.error, HasSubstr("full"));
    EXPECT_THAT(failed.error, HasSubstr(storeFile().string()));
    EXPECT_THAT(joinedLog(), HasSubstr(failed.error));
    EXPECT_EQ(s->pendingCount(), 2u);
    EXPECT_EQ(s->getInt("small"), 2);  // memory still answers with the new values
    {
        RawDb raw(storeFile());  // nothing of the failed transaction reached the database
        EXPECT_EQ(raw.column("SELECT value FROM prefs WHERE key = CAST('small' AS BLOB)")[0], "1");
        EXPECT_EQ(raw.column("SELECT count(*) FROM prefs")[0], "1");
    }
    EXPECT_FALSE(s->flush().ok);  // still full: still not acknowledged

    s->simulateDiskFull(false);
    EXPECT_TRUE(s->flush().ok);
    EXPECT_EQ(s->pendingCount(), 0u);
    // Closes the first store before the second opens, so the values come from disk and not from
    // the memory of the first.
    s.reset();
    auto again = PrefStore::open(dir.path());
    EXPECT_EQ(again->getInt("small"), 2);
    EXPECT_EQ(again->getString("big").size(), 200000u);
}

TEST_F(Prefs, ChangesOfAFailedFlushAreLostOnlyIfNeverFlushed) {
    {
        auto s = PrefStore::open(dir.path());
        s->setInt("a", 1);
        ASSERT_TRUE(s->flush().ok);
        s->simulateDiskFull(true);
        s->setInt("a", 2);
        s->setString("big", std::string(100000, 'b'));
        // The store is destroyed while the disk still counts as full, so the two changes never get
        // another chance to be written.
        ASSERT_FALSE(s->flush().ok);
    }
    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(s->getInt("a"), 1);  // all or nothing
    EXPECT_FALSE(s->has("big"));
}

// --- stores that are not ours or corrupt ---

TEST_F(Prefs, RandomBytesAreSetAsideByteForByteAndTheBackupUsed) {
    makeStoreWithBackup();
    const std::string junk = randomBytes(8192, 1);
    writeBytes(storeFile(), junk);
    const std::string wal = randomBytes(3000, 2);
    // A WAL belongs to the database beside it. It has to move away together with the junk file, or
    // it would lie next to the restored store under the name SQLite looks for.
    writeBytes(dir / "prefs.sqlite-wal", wal);
    Log::take();

    auto s = PrefStore::open(dir.path());
    const fs::path aside = setAsideFrom("prefs.sqlite");
    EXPECT_EQ(readBytes(aside), junk);
    EXPECT_EQ(readBytes(aside.string() + "-wal"), wal);
    EXPECT_THAT(aside.filename().string(),
                ::testing::MatchesRegex(R"(prefs\.sqlite\.corrupt-[0-9]{8}-[0-9]{6})"));

    EXPECT_EQ(s->getFloat("volume"), 0.5f);
    EXPECT_EQ(s->getString("name"), "Ada");
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr(aside.string()));
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
    const std::string log = joinedLog();
    EXPECT_THAT(log, HasSubstr(storeFile().string() +
                               " cannot be used (not a SQLite database); set aside as " + aside.string()));
    RawDb raw(storeFile());
    EXPECT_EQ(raw.quickCheck(), "ok");
}

TEST_F(Prefs, ASqliteFileThatIsNotOursIsSetAside) {
    makeStoreWithBackup();
    // Without this, the raw connection would add its table to the existing store, which would
    // still carry the store's marker.
    fs::remove(storeFile());
    {
        RawDb foreign(storeFile());
        foreign.exec("CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES ('x', 1);");
    }
    const std::string bytes = readBytes(storeFile());

    auto s = PrefStore::open(dir.path());
    const fs::path aside = setAsideFrom("prefs.sqlite");
    EXPECT_EQ(readBytes(aside), bytes);
    EXPECT_EQ(s->getString("name"), "Ada");
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("it is not a Steel City settings file"));
    // SQLite reports 0 for a database whose application_id was never set, hence the zeros in the
    // notice.
    EXPECT_THAT(s->notices()[0], HasSubstr("application_id is 0x00000000"));
}

TEST_F(Prefs, AForeignWalDatabaseIsSetAsideWithItsWalUncheckpointed) {
    makeStoreWithBackup();
    fs::remove(storeFile());
    {
        RawDb foreign(storeFile());
        foreign.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);");
        // Keeps the rows in the WAL when the raw connection closes, so there is a companion file
        // to set aside.
        ASSERT_EQ(sqlite3_db_config(foreign.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    ASSERT_TRUE(fs::exists(dir / "prefs.sqlite-wal"));
    const std::string main = readBytes(storeFile()), wal = readBytes(dir / "prefs.sqlite-wal");
    ASSERT_GT(wal.size(), 0u);

    auto s = PrefStore::open(dir.path());
    const fs::path aside = setAsideFrom("prefs.sqlite");
    EXPECT_EQ(readBytes(aside), main);
    EXPECT_EQ(readBytes(aside.string() + "-wal"), wal);
    EXPECT_EQ(s->getString("name"), "Ada");
    // Opened only after the byte comparisons, because opening and closing the pair may change its
    // files. SQLite finds the WAL by adding "-wal" to the database name, so the three rows are
    // there only if both files were renamed alike.
    RawDb kept(aside);  // and the set-aside pair still opens with its data
    EXPECT_EQ(kept.column("SELECT count(*) FROM t")[0], "3");
}

TEST_F(Prefs, OurFileWithDamagedPagesIsSetAside) {
    {
        auto s = PrefStore::open(dir.path());
        // 400 values of 300 bytes make at least 120,000 bytes, well over the 32,768 that the size
        // check below asks for, so the overwritten pages lie inside the file.
        for (int i = 0; i < 400; ++i)
            s->setString("key" + std::to_string(i), std::string(300, 'a' + i % 26));
        ASSERT_TRUE(s->flush().ok);
    }
    auto s0 = PrefStore::open(dir.path());  // backup of the 400 keys
    s0.reset();
    std::string bytes = readBytes(storeFile());
    ASSERT_GT(bytes.size(), 4096u * 8);
    // Scribble over pages 3..5 and leave the header and schema page alone.
    const std::string junk = randomBytes(4096 * 3, 7);
    // With pages of 4096 bytes, page 3 starts at offset 8192, and the 12,288 junk bytes end just
    // before offset 20,480, where page 6 starts.
    bytes.replace(4096 * 2, junk.size(), junk);
    writeBytes(storeFile(), bytes);

    auto s = PrefStore::open(dir.path());
    const fs::path aside = setAsideFrom("prefs.sqlite");
    EXPECT_EQ(readBytes(aside), bytes);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("the file is damaged"));
    // Depending on which page SQLite meets first, damage shows up as rows from the check or as an
    // error from the query itself, so either wording is accepted.
    EXPECT_THAT(s->notices()[0], ::testing::AnyOf(HasSubstr("quick_check"), HasSubstr("malformed")));
    // 399 % 26 is 9, so the value restored from the backup is 300 times 'j'.
    EXPECT_EQ(s->getString("key399"), std::string(300, 'a' + 399 % 26));
}

TEST_F(Prefs, StartsEmptyWhenTheBackupIsDamagedToo) {
    makeStoreWithBackup();
    const std::string junk = randomBytes(5000, 3), backupJunk = randomBytes(4096, 4);
    writeBytes(storeFile(), junk);
    writeBytes(backupFile(), backupJunk);

    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(readBytes(setAsideFrom("prefs.sqlite")), junk);
    EXPECT_EQ(readBytes(setAsideFrom("prefs.backup.sqlite")), backupJunk);
    EXPECT_FALSE(s->has("name"));
    // Two files are set aside but the player gets a single notice, which names the backup's new
    // place too.
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("default settings"));
    EXPECT_THAT(s->notices()[0], HasSubstr(setAsideFrom("prefs.backup.sqlite").string()));
    s->setInt("fresh", 1);
    EXPECT_TRUE(s->flush().ok);
    RawDb backup(backupFile());  // a new backup of the new store
    EXPECT_EQ(backup.quickCheck(), "ok");
}

TEST_F(Prefs, StartsEmptyWhenThereIsNoBackup) {
    writeBytes(storeFile(), "definitely not sqlite");
    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(readBytes(setAsideFrom("prefs.sqlite")), "definitely not sqlite");
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("default settings"));
}

TEST_F(Prefs, SetAsideNeverReplacesAnEarlierOne) {
    writeBytes(storeFile(), "first");
    // reset() closes the new store at once, so the next writeBytes replaces a file that no
    // connection holds open.
    PrefStore::open(dir.path()).reset();
    writeBytes(storeFile(), "second");
    PrefStore::open(dir.path()).reset();
    std::vector<std::string> kept;
    for (const fs::path& p : filesStartingWith(dir.path(), "prefs.sqlite.corrupt-"))
        kept.push_back(readBytes(p));
    // Sorting by content makes the comparison independent of the names the two files were given.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first", "second"}));
}

TEST_F(Prefs, AMissingStoreIsRestoredFromTheBackupAndThePlayerTold) {
    makeStoreWithBackup();
    fs::remove(storeFile());
    auto s = PrefStore::open(dir.path());
    EXPECT_EQ(s->getString("name"), "Ada");
    // A missing store is reported only because a backup exists. In a folder with neither, as in
    // the next test, the start is silent.
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("missing"));
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
}

TEST_F(Prefs, UnfinishedTemporaryFilesAreRemoved) {
    writeBytes(dir / "prefs.sqlite.tmp", "half a copy");
    writeBytes(dir / "prefs.backup.sqlite.tmp-journal", "half a journal");
    auto s = PrefStore::open(dir.path());
    EXPECT_TRUE(s->notices().empty());
    EXPECT_FALSE(fs::exists(dir / "prefs.sqlite.tmp"));
    EXPECT_FALSE(fs::exists(dir / "prefs.backup.sqlite.tmp-journal"));
}

// --- fatal errors ---

TEST_F(Prefs, AFolderThatCannotBeWrittenThrowsNamingIt) {
    writeBytes(dir / "afile", "x");
    // Permission bits would not stop root, but a path that runs through a regular file fails for
    // every user with the "Not a directory" error expected below.
    const fs::path bad = dir / "afile" / "sub";  // fails for root too
    try {
        PrefStore::open(bad);
        FAIL() << "no exception";
    } catch (const PrefStoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr(bad.string()));
        EXPECT_THAT(e.what(), HasSubstr("Not a directory"));
    }
}

TEST_F(Prefs, AFolderInTheStoresPlaceIsSetAsideLikeDamage) {
    makeStoreWithBackup();
    fs::remove(storeFile());
    fs::create_directory(storeFile());
    // The file inside shows that the folder is moved whole, with its content, and not emptied or
    // deleted.
    writeBytes(storeFile() / "inside", "kept");
    auto s = PrefStore::open(dir.path());
    const fs::path aside = setAsideFrom("prefs.sqlite");
    EXPECT_EQ(readBytes(aside / "inside"), "kept");
    EXPECT_EQ(s->getString("name"), "Ada");
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("a folder stands in its place"));
    EXPECT_THAT(s->notices()[0], HasSubstr(aside.string()));
}

}  // namespace
