#pragma once
// Reads the write-ahead log and its index beside a SQLite file, before SQLite opens it, to
// tell whether opening will bring back every change the last run committed. SQLite's own
// recovery stops quietly at the first damaged frame, and a lost or zeroed log looks to it
// like a log that was never there.
#include <cstdint>
#include <filesystem>
#include <string>

namespace eng {

struct WalReport {
    uint32_t committedFrames = 0;  // frames the index says were committed (0 when no usable index)
    uint32_t backfilled = 0;       // of those, already copied into the database file
    uint32_t recoverable = 0;      // frames up to the last commit that recovery will accept
    // Empty when recovery brings back everything committed (as far as the files can tell);
    // else why not, in a few words.
    std::string problem;
};

// `db` is the database file; its -wal and -shm are read, never written.
WalReport checkWal(const std::filesystem::path& db);

}  // namespace eng
