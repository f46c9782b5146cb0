#include "platform/storage/prefs_wal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/base/log.h"

namespace eng {
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kWalMagic = 0x377f0682;  // | 1 when the checksums use big-endian words
constexpr uint32_t kWalVersion = 3007000;
constexpr size_t kWalHeader = 32, kFrameHeader = 24;
constexpr size_t kIndexHeader = 48;  // two copies, then the checkpoint info

// A regular file opened for reading, never blocking: a FIFO or a folder in the log's place
// must not hang the start. The log is read piece by piece, so a huge one costs no memory.
class Reader {
  public:
    explicit Reader(const fs::path& p) {
        fd_ = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) size_ = static_cast<uint64_t>(st.st_size);
    }
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool ok() const { return fd_ >= 0; }
    uint64_t size() const { return size_; }
    // Exactly n bytes at `at`, else false.
    bool read(uint64_t at, uint8_t* out, size_t n) const {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(at + got));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

uint32_t big32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t little32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
uint32_t native32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// SQLite's log checksum: two running sums over pairs of 32-bit words.
void checksum(bool bigEndian, const uint8_t* p, size_t n, uint32_t sum[2]) {
    for (size_t i = 0; i + 8 <= n; i += 8) {
        sum[0] += (bigEndian ? big32(p + i) : little32(p + i)) + sum[1];
        sum[1] += (bigEndian ? big32(p + i + 4) : little32(p + i + 4)) + sum[0];
    }
}

struct Index {
    uint32_t mxFrame = 0, backfill = 0;
    uint8_t salt[8] = {};
};

// The index header as the last writer left it, when both copies agree and check out.
std::optional<Index> readIndex(const fs::path& shm) {
    Reader in(shm);
    uint8_t h[2 * kIndexHeader + 4];
    if (!in.ok() || !in.read(0, h, sizeof h)) return std::nullopt;
    if (std::memcmp(h, h + kIndexHeader, kIndexHeader) != 0) return std::nullopt;
    if (native32(h) != kWalVersion || h[12] != 1) return std::nullopt;  // iVersion, isInit
    uint32_t sum[2] = {0, 0};
    checksum(false, h, 40, sum);  // native words, as on this machine
    if (sum[0] != native32(h + 40) || sum[1] != native32(h + 44)) {
        sum[0] = sum[1] = 0;
        checksum(true, h, 40, sum);
        if (sum[0] != native32(h + 40) || sum[1] != native32(h + 44)) return std::nullopt;
    }
    Index ix;
    ix.mxFrame = native32(h + 16);
    std::memcpy(ix.salt, h + 32, 8);
    ix.backfill = native32(h + 2 * kIndexHeader);
    return ix;
}

}  // namespace

WalReport checkWal(const fs::path& db) {
    WalReport r;
    const fs::path walPath = db.string() + "-wal", shmPath = db.string() + "-shm";
    const std::optional<Index> index = readIndex(shmPath);
    // Committed frames that exist nowhere but in the log.
    const bool owed = index && index->mxFrame > index->backfill;
    if (index) {
        r.committedFrames = index->mxFrame;
        r.backfilled = index->backfill;
    }
    std::error_code ec;
    if (!fs::exists(walPath, ec)) {
        if (owed)
            r.problem = cat("the log is missing while its index holds ", index->mxFrame - index->backfill,
                            " committed frames");
        return r;
    }
    Reader wal(walPath);
    if (!wal.ok()) {
        r.problem = "the log cannot be read";
        return r;
    }
    const uint64_t size = wal.size();
    uint8_t w[kWalHeader];
    bool headerOk = size >= kWalHeader && wal.read(0, w, kWalHeader) && (big32(w) & ~1u) == kWalMagic &&
                    big32(w + 4) == kWalVersion;
    const uint32_t pageSize = headerOk ? big32(w + 8) : 0;
    headerOk = headerOk && pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    const bool bigEndian = headerOk && (big32(w) & 1u);
    uint32_t sum[2] = {0, 0};
    if (headerOk) {
        checksum(bigEndian, w, 24, sum);
        headerOk = sum[0] == big32(w + 24) && sum[1] == big32(w + 28);
    }
    if (!headerOk) {
        if (owed) r.problem = "the log's header is damaged or blank";
        return r;
    }
    if (index && std::memcmp(index->salt, w + 16, 8) != 0) {
        if (owed) r.problem = "the log does not belong to its index";
        return r;
    }
    // Recovery accepts frames in order while each carries the header's salt and a
    // checksum that continues the chain, and keeps them up to the last commit.
    const uint64_t frameSize = kFrameHeader + pageSize;
    const uint64_t slots = (size - kWalHeader) / frameSize;
    std::vector<uint8_t> frame(frameSize);
    const uint8_t* f = frame.data();
    uint64_t valid = 0;
    for (; valid < slots; ++valid) {
        if (!wal.read(kWalHeader + valid * frameSize, frame.data(), frame.size())) break;
        if (std::memcmp(f + 8, w + 16, 8) != 0 || big32(f) == 0) break;
        uint32_t next[2] = {sum[0], sum[1]};
        checksum(bigEndian, f, 8, next);
        checksum(bigEndian, f + kFrameHeader, pageSize, next);
        if (next[0] != big32(f + 16) || next[1] != big32(f + 20)) break;
        sum[0] = next[0];
        sum[1] = next[1];
        if (big32(f + 4) != 0)
            r.recoverable = static_cast<uint32_t>(std::min<uint64_t>(valid + 1, UINT32_MAX));
    }
    if (owed && r.recoverable < index->mxFrame) {
        r.problem = cat("only ", r.recoverable, " of the ", index->mxFrame,
                        " committed frames of the log can be read");
        return r;
    }
    // Frames are written in order, so a commit of this log after a bad frame means the
    // bad one was once written in full: damage, not a write cut short.
    for (uint64_t later = valid + 1; later < slots; ++later) {
        // Only the frame headers: the salt and the commit mark.
        if (!wal.read(kWalHeader + later * frameSize, frame.data(), kFrameHeader)) break;
        if (std::memcmp(f + 8, w + 16, 8) == 0 && big32(f + 4) != 0) {
            r.problem = cat("frame ", valid + 1, " of the log is damaged and later commits follow it");
            return r;
        }
    }
    return r;
}

}  // namespace eng
