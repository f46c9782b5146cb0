#pragma once
// The folder where the game keeps the player's data (preferences and their backup).
#include <filesystem>
#include <string>

namespace eng {

// $XDG_DATA_HOME/steelcity when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/steelcity (HOME from the environment, else the user database).
// Throws PrefStoreError when there is no home folder to use.
std::filesystem::path defaultDataDir();

// Creates `dir` and its parents when missing and checks that files can be created in it.
// Throws PrefStoreError naming the path and the reason otherwise.
void ensureDataDir(const std::filesystem::path& dir);
// The two halves of ensureDataDir: the first throws when the folder cannot be made or is
// none; the second answers why no file can be written in it (errno in `err`), empty when
// one can.
void createDataDir(const std::filesystem::path& dir);
std::string dataDirWriteProblem(const std::filesystem::path& dir, int& err);

// The claim of one running game on a data folder: an advisory lock on a file of its own,
// prefs.lock, held until destroyed. Never taken on prefs.sqlite itself: closing any other
// descriptor of that file would drop the POSIX locks SQLite holds on it.
class DataDirLock {
  public:
    // Throws PrefStoreError when another game holds the folder (naming its process) or
    // the lock file cannot be made.
    explicit DataDirLock(const std::filesystem::path& dir);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace eng
