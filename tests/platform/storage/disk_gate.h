#pragma once
// A slow disk on demand: holds the next disk call of one kind (through the test VFS) until
// the test releases it. A hold never outlasts `limit`, so code that waits for the disk on
// the caller's thread makes the test fail (expired()) instead of hanging it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

#include "platform/storage/power_cut_vfs.h"

namespace power_cut {

class Gate {
  public:
    explicit Gate(Recorder& rec, std::string op, int answer = SQLITE_OK,
                  std::chrono::seconds limit = std::chrono::seconds(20))
        : rec_(rec), op_(std::move(op)) {
        rec.fault = [this, answer, limit](const char* op) {
            std::unique_lock<std::mutex> lock(m_);
            if (!armed_ || op_ != op) return SQLITE_OK;
            armed_ = false;
            held_ = true;
            ++inside_;
            cv_.notify_all();
            if (!cv_.wait_for(lock, limit, [this] { return open_; })) expired_ = true;
            --inside_;
            cv_.notify_all();
            return answer;
        };
    }
    // Lets a held call go and unhooks the gate once it has left, so the store can outlive it.
    ~Gate() {
        std::unique_lock<std::mutex> lock(m_);
        open_ = true;
        armed_ = false;
        cv_.notify_all();
        cv_.wait(lock, [this] { return inside_ == 0; });
        lock.unlock();
        rec_.fault = nullptr;
    }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    void arm() {
        std::lock_guard<std::mutex> lock(m_);
        armed_ = true;
        held_ = open_ = false;
    }
    // True once a disk call waits at the gate.
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
    }
    bool held() {
        std::lock_guard<std::mutex> lock(m_);
        return held_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // The hold ran out before the test released it: someone waited for the disk.
    bool expired() {
        std::lock_guard<std::mutex> lock(m_);
        return expired_;
    }

  private:
    Recorder& rec_;
    std::string op_;
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false, open_ = false, expired_ = false;
    int inside_ = 0;
};

}  // namespace power_cut
