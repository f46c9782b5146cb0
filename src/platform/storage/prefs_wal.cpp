#include "platform/storage/prefs_wal.h"

#include <cstring>
#include <fstream>
#include <iterator>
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

std::optional<std::vector<uint8_t>> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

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
    auto bytes = readAll(shm);
    if (!bytes || bytes->size() < 2 * kIndexHeader + 4) return std::nullopt;
    const uint8_t* h = bytes->data();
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
    auto wal = readAll(walPath);
    if (!wal) {
        r.problem = "the log cannot be read";
        return r;
    }
    const uint8_t* w = wal->data();
    const size_t size = wal->size();
    bool headerOk = size >= kWalHeader && (big32(w) & ~1u) == kWalMagic && big32(w + 4) == kWalVersion;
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
    const size_t frameSize = kFrameHeader + pageSize;
    const size_t slots = (size - kWalHeader) / frameSize;
    size_t valid = 0;
    for (; valid < slots; ++valid) {
        const uint8_t* f = w + kWalHeader + valid * frameSize;
        if (std::memcmp(f + 8, w + 16, 8) != 0 || big32(f) == 0) break;
        uint32_t next[2] = {sum[0], sum[1]};
        checksum(bigEndian, f, 8, next);
        checksum(bigEndian, f + kFrameHeader, pageSize, next);
        if (next[0] != big32(f + 16) || next[1] != big32(f + 20)) break;
        sum[0] = next[0];
        sum[1] = next[1];
        if (big32(f + 4) != 0) r.recoverable = static_cast<uint32_t>(valid + 1);
    }
    if (owed && r.recoverable < index->mxFrame) {
        r.problem = cat("only ", r.recoverable, " of the ", index->mxFrame,
                        " committed frames of the log can be read");
        return r;
    }
    // Frames are written in order, so a commit of this log after a bad frame means the
    // bad one was once written in full: damage, not a write cut short.
    for (size_t later = valid + 1; later < slots; ++later) {
        const uint8_t* f = w + kWalHeader + later * frameSize;
        if (std::memcmp(f + 8, w + 16, 8) == 0 && big32(f + 4) != 0) {
            r.problem = cat("frame ", valid + 1, " of the log is damaged and later commits follow it");
            return r;
        }
    }
    return r;
}

}  // namespace eng
