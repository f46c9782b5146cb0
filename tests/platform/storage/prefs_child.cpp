// A helper program for the preference store tests, run as a child process.
//   prefs_child loop DIR ACKFILE  changes and flushes values without end; after each
//                                 acknowledged flush appends its counter to ACKFILE. The
//                                 test kills it with SIGKILL at a random moment.
//   prefs_child write DIR         flushes flushed=1, then sets unflushed=2 and exits
//                                 normally without flushing.
// Exit codes: 2 usage, 3 flush failed, 4 open failed, 5 store was set aside, 6 ack failed.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/log.h"
#include "platform/storage/prefs.h"
#include "platform/storage/prefs_child.h"

using namespace eng;

namespace {

int loop(const char* dir, const char* ackFile) {
    auto store = PrefStore::open(dir);
    if (!store->notices().empty()) {
        std::fprintf(stderr, "prefs_child: %s\n", store->notices()[0].c_str());
        return 5;
    }
    const int ack = ::open(ackFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (ack < 0) return 6;
    for (int32_t n = store->getInt("counter") + 1;; ++n) {
        prefs_child::writeRound(*store, n);
        const PrefStore::FlushResult r = store->flush();
        if (!r.ok) {
            std::fprintf(stderr, "prefs_child: %s\n", r.error.c_str());
            return 3;
        }
        const std::string line = std::to_string(n) + "\n";
        if (::write(ack, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 6;
    }
}

int writeThenExit(const char* dir) {
    auto store = PrefStore::open(dir);
    store->setInt("flushed", 1);
    if (!store->flush().ok) return 3;
    store->setInt("unflushed", 2);
    return 0;  // the store closes without flushing
}

}  // namespace

int main(int argc, char** argv) {
    Log::setEcho(false);
    try {
        if (argc == 4 && std::strcmp(argv[1], "loop") == 0) return loop(argv[2], argv[3]);
        if (argc == 3 && std::strcmp(argv[1], "write") == 0) return writeThenExit(argv[2]);
    } catch (const PrefStoreError& e) {
        std::fprintf(stderr, "prefs_child: %s\n", e.what());
        return 4;
    }
    std::fprintf(stderr, "usage: prefs_child loop DIR ACKFILE | write DIR\n");
    return 2;
}
