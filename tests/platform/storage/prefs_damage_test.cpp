// A run's progress is never lost without the player being told: a damaged log, a damaged
// or missing main file after a run, a full disk.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iterator>

#include "platform/base/log.h"
#include "platform/storage/data_dir.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;
using ::testing::HasSubstr;

namespace {

// Sizes in the log for pages of 4096 bytes: each frame is a 24-byte header and one page, 4120
// bytes in all. The frame with index 2 therefore starts at 32 + 2 * 4120 = 8272.
constexpr size_t kWalHeader = 32, kFrame = 24 + 4096;

// The helpers all work on the folder in data, so a test can point it elsewhere and reuse them
// there. It is initialised from dir, which must stay declared before it.
class PrefsDamage : public ::testing::Test {
  protected:
    // Empties the log, so a test that reads it later sees its own lines and none from the test
    // before.
    void SetUp() override { Log::take(); }
    TempDir dir;
    fs::path data = dir.path();  // the data folder in use
    fs::path file(const char* suffix = "") const {
        return fs::path((data / "prefs.sqlite").string() + suffix);
    }

    struct Files {
        std::string main, wal, shm;
    };
    // The files a run killed after it flushed coins = 1..5 leaves: the last run's values
    // live in the log only.
    Files killedRun() {
        {
            // A first run that closes normally, so name ends up in the main file and survives
            // whatever a test does to the log.
            auto s = PrefStore::open(data);
            s->setString("name", "Ada");
            EXPECT_TRUE(s->flush().ok);
        }
        auto s = PrefStore::open(data);
        for (int i = 1; i <= 5; ++i) {
            s->setInt("coins", i);
            s->setString("note" + std::to_string(i), std::string(1500, 'a' + i));
            EXPECT_TRUE(s->flush().ok);
        }
        // Read while the store is still open. Closing it would move the log's contents into the
        // main file, and there would be no killed run left to imitate.
        Files f{readBytes(file()), readBytes(file("-wal")), readBytes(file("-shm"))};
        s.reset();  // closes cleanly; the killed run's files are put back below
        // The close has also written a backup holding coins = 5, and that stays in the folder
        // beside the restored files.
        writeBytes(file(), f.main);
        writeBytes(file("-wal"), f.wal);
        writeBytes(file("-shm"), f.shm);
        return f;
    }
    // Counts incidents, not files: a copy set aside may bring its -wal and -shm along, and those
    // are left out.
    std::vector<fs::path> asideCopies() const {
        std::vector<fs::path> out;
        for (const fs::path& p : filesStartingWith(data, "prefs.sqlite.corrupt-")) {
            const std::string n = p.filename().string();
            if (!n.ends_with("-wal") && !n.ends_with("-shm")) out.push_back(p);
        }
        return out;
    }
};

TEST_F(PrefsDamage, AKilledRunsLogRecoversInFullWithoutANotice) {
    killedRun();
    auto s = PrefStore::open(data);
    // The message indexes notices() without a check, which works because it is evaluated only when
    // the expectation fails, and then there is at least one notice.
    EXPECT_TRUE(s->notices().empty()) << s->notices()[0];
    EXPECT_EQ(s->getInt("coins"), 5);
    EXPECT_TRUE(asideCopies().empty());
}

// The -shm file is an index that SQLite can rebuild from the log, so damage to it costs no data
// and the player need not hear of it.
TEST_F(PrefsDamage, ADamagedIndexLosesNothingAndIsNotReported) {
    Files f = killedRun();
    f.shm[20] ^= 0x40;  // in the index header, so it no longer checks out
    writeBytes(file("-shm"), f.shm);
    auto s = PrefStore::open(data);
    EXPECT_TRUE(s->notices().empty());
    EXPECT_EQ(s->getInt("coins"), 5);
}

TEST_F(PrefsDamage, ALogThatDoesNotRecoverInFullIsCopiedAsideAndReported) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;  // on the log's bytes
        bool remove = false;
    } cases[] = {
        {"truncated to half", [](std::string& w) { w.resize(w.size() / 2); }},
        {"last frame cut", [](std::string& w) { w.resize(w.size() - 100); }},
        {"zeroed", [](std::string& w) { w.assign(w.size(), '\0'); }},
        {"header zeroed", [](std::string& w) { std::fill(w.begin(), w.begin() + kWalHeader, '\0'); }},
        {"byte flipped in the header", [](std::string& w) { w[17] ^= 1; }},
        {"byte flipped in the first frame", [](std::string& w) { w[kWalHeader + 24 + 100] ^= 1; }},
        {"byte flipped in a middle frame's header",
         [](std::string& w) { w[kWalHeader + kFrame * 2 + 9] ^= 1; }},
        {"byte flipped in the last frame", [](std::string& w) { w[w.size() - 10] ^= 0x80; }},
        {"deleted", [](std::string&) {}, true},
    };
    std::printf("reliability: damaged WAL cases %zu\n", std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        data = dir / c.name;  // each case in a folder of its own
        fs::create_directory(data);
        Files f = killedRun();
        // The damage is done to the copy in memory first, so the same bytes can later be compared
        // with what was set aside.
        c.damage(f.wal);
        if (c.remove)
            fs::remove(file("-wal"));
        else
            writeBytes(file("-wal"), f.wal);

        auto s = PrefStore::open(data);
        ASSERT_EQ(s->notices().size(), 1u);
        EXPECT_THAT(s->notices()[0], HasSubstr("could not be read in full"));
        const std::vector<fs::path> aside = asideCopies();
        ASSERT_EQ(aside.size(), 1u);
        // The notice has to name the copy, so the player can find it.
        EXPECT_THAT(s->notices()[0], HasSubstr(aside[0].string()));
        // Byte for byte what the killed run and the damage left.
        EXPECT_EQ(readBytes(aside[0]), f.main);
        EXPECT_EQ(readBytes(aside[0].string() + "-shm"), f.shm);
        // A log that was already missing must be missing from the copy too, and not appear there
        // as an empty file.
        if (c.remove)
            EXPECT_FALSE(fs::exists(aside[0].string() + "-wal"));
        else
            EXPECT_EQ(readBytes(aside[0].string() + "-wal"), f.wal);
        // The store opens with what could be read, and what came before the run.
        EXPECT_EQ(s->getString("name"), "Ada");
        // How many of the five saves survive depends on where the log was damaged, so only the
        // upper bound is fixed; a key that was lost altogether passes as well.
        EXPECT_LE(s->getInt("coins"), 5);
        s->setInt("coins", 9);
        EXPECT_TRUE(s->flush().ok);
    }
}

// --- silent damage: every value set carries a checksum and a generation ---

TEST_F(PrefsDamage, AFlippedBitInAValueIsToldAndNeverReplacesTheGoodBackup) {
    const int32_t coins = 0x12345678;  // stored big-endian: easy to find in the file
    {
        auto s = PrefStore::open(data);
        s->setInt("coins", coins);
        ASSERT_TRUE(s->flush().ok);
    }
    std::string main = readBytes(file());
    const size_t at = main.find("\x12\x34\x56\x78");
    ASSERT_NE(at, std::string::npos);
    // The pattern must occur once, or the flip below could hit some other bytes than the stored
    // value.
    ASSERT_EQ(main.find("\x12\x34\x56\x78", at + 1), std::string::npos);
    // Turns the byte 0x56 into 0x46, so the file now says 0x12344678, which is 4096 less than what
    // was saved.
    main[at + 2] ^= 0x10;  // a value that still looks like one; SQLite's own check passes
    writeBytes(file(), main);
    // Shows that SQLite finds nothing wrong with the file, so the notice expected below has to
    // come from the store's own checksum.
    ASSERT_EQ(RawDb(file()).quickCheck(), "ok");

    auto s = PrefStore::open(data);
    EXPECT_EQ(s->getInt("coins"), coins);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("checksum"));
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
    EXPECT_EQ(asideCopies().size(), 1u);
    s.reset();
    // Opening and closing the store after the damage has left the right value in the backup.
    EXPECT_EQ(RawDb(data / "prefs.backup.sqlite").column("SELECT value FROM prefs")[0],
              std::to_string(coins));
}

TEST_F(PrefsDamage, ALogAndIndexDeletedTogetherAreToldAsMissingSaves) {
    for (bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "with the quit's backup" : "without a backup");
        TempDir here;
        data = here.path();
        killedRun();  // coins 1..5 live in the log only; the quit backed them up
        // Without log and index the main file is a sound database that merely ends at the first
        // run, so its contents alone give no sign of a loss.
        fs::remove(file("-wal"));
        fs::remove(file("-shm"));
        if (!backup) fs::remove(data / "prefs.backup.sqlite");
        auto s = PrefStore::open(data);
        ASSERT_EQ(s->notices().size(), 1u);
        if (backup) {
            EXPECT_EQ(s->getInt("coins"), 5);
            EXPECT_THAT(s->notices()[0], HasSubstr("5 saves missing"));
            EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
        } else {
            // The main file has just name from the first run. The five missing saves are still
            // counted although the backup is gone, so that number cannot depend on the backup.
            EXPECT_FALSE(s->has("coins"));
            EXPECT_THAT(s->notices()[0], HasSubstr("missing their last 5 saves"));
        }
        s->setInt("coins", 9);
        ASSERT_TRUE(s->flush().ok);
        s.reset();
        EXPECT_TRUE(PrefStore::open(data)->notices().empty()) << "told once: the next start is clean";
    }
}

TEST_F(PrefsDamage, AnOlderCopyInTheStoresPlaceIsToldAndTheNewerBackupUsed) {
    {
        auto s = PrefStore::open(data);
        s->setInt("coins", 1);
        ASSERT_TRUE(s->flush().ok);
    }
    // The state after the first save, taken once the store is closed and everything is in the main
    // file. The next run saves 2, 3 and 4, which makes the three saves reported as missing.
    const std::string older = readBytes(file());
    {
        auto s = PrefStore::open(data);
        for (int i = 2; i <= 4; ++i) {
            s->setInt("coins", i);
            ASSERT_TRUE(s->flush().ok);
        }
    }  // the quit backs coins = 4 up
    writeBytes(file(), older);
    auto s = PrefStore::open(data);
    EXPECT_EQ(s->getInt("coins"), 4);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("older than the last save (3 saves missing"));
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
    EXPECT_EQ(asideCopies().size(), 1u);
}

TEST_F(PrefsDamage, ADamagedBackupBesideASoundStoreIsReplacedAndNothingIsLost) {
    {
        auto s = PrefStore::open(data);
        s->setInt("coins", 3);
        ASSERT_TRUE(s->flush().ok);
    }
    writeBytes(data / "prefs.backup.sqlite", randomBytes(4096, 9));
    auto s = PrefStore::open(data);
    EXPECT_EQ(s->getInt("coins"), 3);
    EXPECT_TRUE(s->notices().empty());
    // The store is still open here, so it was open() that replaced the damaged backup and not the
    // copy made at quit.
    RawDb backup(data / "prefs.backup.sqlite");  // a fresh copy of the sound store
    EXPECT_EQ(backup.column("SELECT value FROM prefs")[0], "3");
}

TEST_F(PrefsDamage, TheBackupHoldsTheLastRunSoDamageToTheMainFileLosesNothingFlushed) {
    {
        auto s = PrefStore::open(data);
        s->setInt("coins", 10);
        ASSERT_TRUE(s->flush().ok);
        ASSERT_TRUE(s->refreshBackup());  // the game lost focus
        // Read before the store closes, so this 10 comes from refreshBackup(). The 20 found after
        // the damage then shows that quitting refreshed the backup once more.
        EXPECT_EQ(RawDb(data / "prefs.backup.sqlite").column("SELECT value FROM prefs")[0], "10");
        s->setInt("coins", 20);
        ASSERT_TRUE(s->flush().ok);
    }  // and quit
    writeBytes(file(), randomBytes(8192, 5));
    auto s = PrefStore::open(data);
    EXPECT_EQ(s->getInt("coins"), 20);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
}

TEST_F(PrefsDamage, AMissingMainFileRestoredFromTheBackupIsReported) {
    {
        auto s = PrefStore::open(data);
        s->setInt("coins", 7);
        ASSERT_TRUE(s->flush().ok);
    }
    fs::remove(file());
    auto s = PrefStore::open(data);
    EXPECT_EQ(s->getInt("coins"), 7);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("missing"));
    // The notice for the player must also be in the log, word for word.
    std::string log;
    for (const std::string& line : Log::take())
        log += line + "\n";
    EXPECT_THAT(log, HasSubstr(s->notices()[0]));
}

// --- a full disk, on a small file system of its own ---

// Fills the file system at `dir` until `leave` bytes are free; returns the filler.
fs::path fill(const fs::path& dir, size_t leave) {
    struct statvfs st {};
    statvfs(dir.c_str(), &st);
    // f_bavail counts blocks of f_frsize bytes, so the product is the free space in bytes.
    const size_t avail = static_cast<size_t>(st.f_bavail) * st.f_frsize;
    const fs::path filler = dir / "filler";
    // With less than leave bytes free the filler is empty; the plain subtraction would wrap round
    // to a huge unsigned size.
    writeBytes(filler, std::string(avail > leave ? avail - leave : 0, 'f'));
    return filler;
}

TEST_F(PrefsDamage, WithTheDiskAlmostFullTheGameStartsTellsOnceAndSavesOnceThereIsRoom) {
    const fs::path mnt = data / "disk";
    fs::create_directory(mnt);
    // The body reports through its return value: an empty string means success, any other text
    // says what went wrong.
    const int rc = inSmallDisk(mnt, [&]() -> std::string {
        // Hides the fixture's data on purpose of the nested folder: this one lies on the small
        // disk, while the fixture's holds the mount point.
        const fs::path data = mnt / "data";
        {
            auto s = PrefStore::open(data);
            s->setInt("coins", 1);
            if (!s->flush().ok) return "the first run could not flush";
        }
        // Leaves 16384 bytes, too few for the 40000-byte string set below, so that flush has to
        // run out of space.
        const fs::path filler = fill(mnt, 16 * 1024);
        std::unique_ptr<PrefStore> s;
        // Opening must succeed even with this little room, since a player with a full disk should
        // still be able to start.
        try {
            s = PrefStore::open(data);
        } catch (const PrefStoreError& e) {
            return std::string("the game did not start: ") + e.what();
        }
        if (s->getInt("coins") != 1) return "the saved value was not read";
        s->setInt("coins", 2);
        s->setString("big", std::string(40000, 'b'));
        // The second flush runs only because the first one failed. Both have to fail, and the
        // check after them shows that the second adds no further notice.
        if (s->flush().ok || s->flush().ok) return "a flush on a full disk answered success";
        if (s->notices().size() != 1 || s->notices()[0].find("cannot be saved") == std::string::npos)
            return "not one notice that progress cannot be saved (" + std::to_string(s->notices().size()) +
                   ")";
        if (s->pendingCount() != 2) return "the changes were not kept pending";
        // The changes are not set again after this, so the next flush can succeed only with the
        // two that were kept pending.
        fs::remove(filler);
        if (!s->flush().ok) return "the flush after space was freed failed";
        s.reset();
        auto again = PrefStore::open(data);
        if (again->getInt("coins") != 2 || again->getString("big").size() != 40000)
            return "the values flushed after space was freed were not kept";
        return {};
    });
    // The value 77 means the small file system could not be set up, which skips the test; any
    // other value except 0 is a failure.
    if (rc == 77) GTEST_SKIP() << "no user namespaces for a small file system here";
    EXPECT_EQ(rc, 0);
}

}  // namespace
