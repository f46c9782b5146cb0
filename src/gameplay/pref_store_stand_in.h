#pragma once
// Stands in for the engine's preference store until that lands: the same
// calls, answers from memory, and a flush that only counts. Replaced by
// platform/prefs.h; nothing here outlives that merge.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

struct FlushResult {
    bool ok = true;
    std::string error;
};

class PrefStore {
  public:
    static std::unique_ptr<PrefStore> inMemory() { return std::make_unique<PrefStore>(); }

    int32_t getInt(std::string_view key) const { return get<int32_t>(key); }
    float getFloat(std::string_view key) const { return get<float>(key); }
    std::string getString(std::string_view key) const { return get<std::string>(key); }
    void setInt(std::string_view key, int32_t v) { values_[std::string(key)] = v; }
    void setFloat(std::string_view key, float v) { values_[std::string(key)] = v; }
    void setString(std::string_view key, std::string v) { values_[std::string(key)] = std::move(v); }
    bool has(std::string_view key) const { return values_.find(key) != values_.end(); }
    FlushResult flush() {
        ++flushes_;
        return {};
    }
    int flushCount() const { return flushes_; }

  private:
    template <class T>
    T get(std::string_view key) const {
        auto it = values_.find(key);
        if (it == values_.end()) return T{};
        if (auto* v = std::get_if<T>(&it->second)) return *v;
        return T{};
    }
    std::map<std::string, std::variant<int32_t, float, std::string>, std::less<>> values_;
    int flushes_ = 0;
};

}  // namespace eng
