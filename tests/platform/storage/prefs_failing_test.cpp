// A store on failing or odd storage: things that are not files where its journals go, a
// huge log, flushes and reads that the device refuses, a folder that cannot be written.
// The game starts every time, keeps what it read, and the player is told.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/log.h"
#include "platform/storage/power_cut_vfs.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using namespace prefs_test;
using ::testing::HasSubstr;

namespace {

// Breaks one thing around a store kept on real files and checks that it still opens, what it
// reads, and whether it tells the player. The fixture supplies a temporary folder, and saved() a
// store to damage. The trouble then comes from odd entries or a sparse log put beside that store,
// from errors a power_cut::Recorder injects into SQLite's calls, or from a small mounted disk made
// read-only or full.
class PrefsFailing : public ::testing::Test {
  protected:
    // The echo is shared by the whole process, so TearDown turns it back on for the tests that
    // follow.
    void SetUp() override { Log::setEcho(false); }
    void TearDown() override { Log::setEcho(true); }
    TempDir dir;
    fs::path file(const char* suffix = "") const {
        return fs::path((dir / "prefs.sqlite").string() + suffix);
    }
    // coins = 7 flushed and closed cleanly, with its backup.
    void saved() {
        auto s = PrefStore::open(dir.path());
        s->setInt("coins", 7);
        ASSERT_TRUE(s->flush().ok);
    }
};

TEST_F(PrefsFailing, SomethingNotAFileNamedLikeAJournalIsSetAsideAndTheValuesKept) {
    struct Case {
        const char* suffix;
        bool fifo;  // else a folder
    };
    // SQLite names its side files by adding these suffixes to the database path: -wal and -shm for
    // a write-ahead log, -journal for a rollback journal.
    for (const Case c : {Case{"-wal", false}, Case{"-shm", false}, Case{"-wal", true}, Case{"-shm", true},
                         Case{"-journal", false}}) {
        SCOPED_TRACE(std::string(c.suffix) + (c.fifo ? " FIFO" : " folder"));
        // A folder for each case, because the count of files set aside below must be exactly one.
        TempDir here;
        {
            auto s = PrefStore::open(here.path());
            s->setInt("coins", 7);
            ASSERT_TRUE(s->flush().ok);
        }
        const fs::path odd = here.path() / (std::string("prefs.sqlite") + c.suffix);
        if (c.fifo) {
            // A plain open of a FIFO for reading waits for a writer, so a start that did not check
            // the file type could hang here.
            ASSERT_EQ(mkfifo(odd.c_str(), 0600), 0);
        } else {
            fs::create_directory(odd);
            // With a file inside, the folder cannot be dropped by a simple rmdir, and its bytes
            // show later that it was moved whole.
            writeBytes(odd / "inside", "kept");
        }
        for (int run = 0; run < 2; ++run) {  // and the start after it is clean again
            auto s = PrefStore::open(here.path());
            // The first run reads 7 and writes 8, the second reads 8 and writes 9, which the last
            // open below must find.
            EXPECT_EQ(s->getInt("coins"), 7 + run);
            s->setInt("coins", 8 + run);
            EXPECT_TRUE(s->flush().ok);
            if (run == 0) {
                ASSERT_EQ(s->notices().size(), 1u);
                EXPECT_THAT(s->notices()[0], HasSubstr("was moved to"));
            } else {
                // The message is evaluated only when the expectation fails, so notices()[0] is not
                // touched on an empty list.
                EXPECT_TRUE(s->notices().empty()) << s->notices()[0];
            }
        }
        const auto aside = filesStartingWith(here.path(), "prefs.sqlite.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(aside[0].string().ends_with(c.suffix));
        if (!c.fifo) {
            EXPECT_EQ(readBytes(aside[0] / "inside"), "kept");
        }
        EXPECT_EQ(PrefStore::open(here.path())->getInt("coins"), 9);
    }
}

// The log check reads the log piece by piece: a 3 GB sparse log beside the store must not
// be read into memory (a child with its address space capped shows it).
TEST_F(PrefsFailing, AHugeSparseLogIsCheckedWithoutReadingItIntoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a capped address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the sanitizer's shadow memory does not fit a capped address space";
#endif
#endif
    saved();
    {
        const int fd = ::open(file("-wal").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate sets the length without writing data, so the 3 GB take almost no disk and read
        // as zeros. The shift is done in off_t because 3 << 30 does not fit in an int.
        ASSERT_EQ(::ftruncate(fd, off_t{3} << 30), 0);
        ::close(fd);
    }
    // The cap must not hit the test runner, so it is set in a child. The child leaves through
    // _exit and never returns into gtest or runs the parent's exit handlers.
    const pid_t pid = fork();
    if (pid == 0) {
        // 1 GB is a third of the log, so reading it whole cannot succeed. Exit code 1 means a
        // wrong value, 2 an exception; a crash fails WIFEXITED.
        rlimit cap{off_t{1} << 30, off_t{1} << 30};
        setrlimit(RLIMIT_AS, &cap);
        try {
            auto s = PrefStore::open(dir.path());
            _exit(s->getInt("coins") == 7 ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(PrefsFailing, AFailingFlushIsToldOnceAndAgainAfterItSavedOnce) {
    power_cut::Recorder rec;
    rec.folder = dir.path();
    auto s = PrefStore::open(dir.path());
    ASSERT_TRUE(s->notices().empty());
    bool failing = true;
    // Only writes fail, and only while the flag is set. It is set after the open, so the start
    // itself meets no fault.
    rec.fault = [&](const char* op) {
        return failing && std::string(op) == "write" ? SQLITE_IOERR_WRITE : SQLITE_OK;
    };
    s->setInt("coins", 1);
    EXPECT_FALSE(s->flush().ok);
    EXPECT_FALSE(s->flush().ok);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("cannot be saved"));
    EXPECT_EQ(s->pendingCount(), 1u);
    failing = false;
    // A flush that succeeds ends the first spell of failures, so the next failure is told again
    // and the notices go from one to two.
    EXPECT_TRUE(s->flush().ok);
    failing = true;
    s->setInt("coins", 2);
    EXPECT_FALSE(s->flush().ok);
    EXPECT_EQ(s->notices().size(), 2u);
    failing = false;
    EXPECT_TRUE(s->flush().ok);
    // The folder admits one open store at a time, so this one must close before the reopen below.
    s.reset();
    EXPECT_EQ(PrefStore::open(dir.path())->getInt("coins"), 2);
}

TEST_F(PrefsFailing, AStoreTheDeviceCannotReadIsSetAsideAndTheBackupRead) {
    saved();
    power_cut::Recorder rec;
    rec.folder = dir.path();
    // The file fails every read until it is no longer in place.
    rec.readFault = [&](const std::string& path) {
        // Only the store's own path matches, so its backup stays readable. Once a file set aside
        // appears, the same path reads normally again, and the restored store can work and flush.
        return path == file().string() && filesStartingWith(dir.path(), "prefs.sqlite.corrupt-").empty()
                   ? SQLITE_IOERR_READ
                   : SQLITE_OK;
    };
    std::unique_ptr<PrefStore> s;
    ASSERT_NO_THROW(s = PrefStore::open(dir.path()));
    EXPECT_EQ(s->getInt("coins"), 7);
    ASSERT_EQ(s->notices().size(), 1u);
    EXPECT_THAT(s->notices()[0], HasSubstr("failed to read it"));
    EXPECT_THAT(s->notices()[0], HasSubstr("restored from the backup"));
    s->setInt("coins", 8);
    EXPECT_TRUE(s->flush().ok);
}

TEST_F(PrefsFailing, AReadOnlyFolderStartsFromWhatItHoldsAndNeverAnswersSaved) {
    const fs::path mnt = dir / "disk";
    fs::create_directory(mnt);
    // The checks return a text naming what went wrong, since gtest's ASSERT_ macros work only in
    // functions that return void.
    const int rc = inSmallDisk(mnt, [&]() -> std::string {
        const fs::path data = mnt / "data";
        {
            auto s = PrefStore::open(data);
            s->setInt("coins", 7);
            if (!s->flush().ok) return "the first run could not flush";
        }
        // The store above is closed by now: a remount to read-only is refused as busy while a file
        // is open for writing.
        if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return "no remount";
        std::unique_ptr<PrefStore> s;
        try {
            s = PrefStore::open(data);
        } catch (const PrefStoreError& e) {
            return std::string("the game did not start: ") + e.what();
        }
        if (s->getInt("coins") != 7) return "the saved value was not read";
        // The notice is expected right after the open, before any flush has failed.
        if (s->notices().size() != 1 || s->notices()[0].find("cannot be saved") == std::string::npos)
            return "not one notice that progress cannot be saved";
        s->setInt("coins", 8);
        if (s->flush().ok) return "a flush to a read-only folder answered success";
        // The 8 can come only from memory here, as the disk still holds 7.
        if (s->pendingCount() != 1 || s->getInt("coins") != 8) return "the change was not kept in memory";
        return {};
    });
    if (rc == 77) GTEST_SKIP() << "no user namespaces for a file system of our own here";
    EXPECT_EQ(rc, 0);
}

TEST_F(PrefsFailing, WithNoSpaceLeftAtAllTheGameStillStartsAndTells) {
    const fs::path mnt = dir / "disk";
    fs::create_directory(mnt);
    const int rc = inSmallDisk(mnt, [&]() -> std::string {
        const fs::path saved = mnt / "saved";
        {
            auto s = PrefStore::open(saved);
            s->setInt("coins", 7);
            if (!s->flush().ok) return "the first run could not flush";
        }
        // Made before the disk fills, so that the later open fails on the store's files and not on
        // creating the folder.
        fs::create_directory(mnt / "fresh");
        {  // every last byte taken
            const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return "no filler";
            const std::string block(512, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            // Single bytes take up what is left once a 512-byte block no longer fits.
            while (::write(fd, "f", 1) > 0) {
            }
            ::close(fd);
        }
        for (const char* name : {"saved", "fresh"}) {
            std::unique_ptr<PrefStore> s;
            try {
                s = PrefStore::open(mnt / name);
            } catch (const PrefStoreError& e) {
                return std::string(name) + ": the game did not start: " + e.what();
            }
            // The saved store still yields its 7 on the full disk; the fresh one has no value and
            // answers 0.
            if (s->getInt("coins") != (std::string(name) == "saved" ? 7 : 0))
                return std::string(name) + ": wrong value";
            s->setInt("coins", 8);
            if (s->flush().ok) return std::string(name) + ": a flush on a full disk answered success";
            if (s->notices().empty()) return std::string(name) + ": the player was not told";
        }
        return {};
    });
    if (rc == 77) GTEST_SKIP() << "no user namespaces for a file system of our own here";
    EXPECT_EQ(rc, 0);
}

}  // namespace
