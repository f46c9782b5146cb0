/*
 * Checks how the data folder is chosen and prepared. The first tests set XDG_DATA_HOME and HOME
 * through ScopedEnv, which restores them at the end of its scope, and compare the path from
 * defaultDataDir. The others run ensureDataDir on a temporary folder and look at what it creates,
 * cleans up or refuses.
 */
#include "platform/storage/data_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/storage/prefs_error.h"
#include "platform/storage/prefs_test_util.h"

using namespace eng;
using prefs_test::TempDir;
using ::testing::HasSubstr;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because the setenv or unsetenv below may invalidate the
        // pointer from getenv. A variable that was not set leaves old_ empty, and the destructor
        // then unsets it again.
        if (const char* old = getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, XdgDataHomeComesFirst) {
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/xdg/data/steelcity"));
}

TEST(DataDir, HomeWhenXdgIsUnsetOrRelative) {
    ScopedEnv home("HOME", "/home/player");
    {
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(defaultDataDir(), std::filesystem::path("/home/player/.local/share/steelcity"));
    }
    // A relative XDG_DATA_HOME is treated as if it were not set, so HOME decides.
    ScopedEnv xdg("XDG_DATA_HOME", "relative/dir");
    EXPECT_EQ(defaultDataDir(), std::filesystem::path("/home/player/.local/share/steelcity"));
}

TEST(DataDir, EnsureCreatesParents) {
    TempDir t;
    const auto dir = t / "a" / "b" / "steelcity";
    ensureDataDir(dir);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // the write probe is gone
    ensureDataDir(dir);                           // and again when it exists
}

TEST(DataDir, EnsureRemovesTheWriteTestsOfStartsThatAreGone) {
    TempDir t;
    const pid_t gone = fork();  // a process id that is surely free once reaped
    // The child leaves through _exit, so it runs no exit handlers of the test program. Its id
    // becomes free only after the waitpid below.
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".write-test-" + std::to_string(gone);
    prefs_test::writeBytes(t / stale.c_str(), "x");
    prefs_test::writeBytes(t / ".write-test-1", "x");   // a running process: maybe its test right now
    prefs_test::writeBytes(t / ".write-test-1x", "x");  // not one of ours
    ensureDataDir(t.path());
    EXPECT_FALSE(std::filesystem::exists(t / stale.c_str()));
    EXPECT_TRUE(std::filesystem::exists(t / ".write-test-1"));
    EXPECT_TRUE(std::filesystem::exists(t / ".write-test-1x"));
}

TEST(DataDir, EnsureThrowsNamingThePathAndReason) {
    TempDir t;
    prefs_test::writeBytes(t / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the path has to fail.
    const auto dir = t / "file" / "steelcity";
    try {
        ensureDataDir(dir);
        FAIL() << "no exception";
    } catch (const PrefStoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr(dir.string()));
        EXPECT_THAT(e.what(), HasSubstr("Not a directory"));
    }
    try {
        // Here the path itself exists but is a file, which must be refused as well.
        ensureDataDir(t / "file");
        FAIL() << "no exception";
    } catch (const PrefStoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr((t / "file").string()));
    }
}

}  // namespace
