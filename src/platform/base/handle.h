#pragma once
// Weak handles to scene objects and components. A handle shares a small
// lifeline with its target; the target clears it when it is removed, so a late
// read through the handle gives null instead of touching freed memory.
#include <cstdint>
#include <memory>
#include <type_traits>

namespace eng {

struct Lifeline {
    bool alive = true;
    // Bumped when a pooled object is used again: handles to its last life read null.
    uint32_t generation = 0;
};

template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) {
        if (target) {
            life_ = target->lifeline();
            ptr_ = target;
            generation_ = life_->generation;
        }
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other)
        : life_(other.lifeline()), ptr_(other.get()), generation_(other.generation()) {}

    T* get() const { return life_ && life_->alive && life_->generation == generation_ ? ptr_ : nullptr; }
    uint32_t generation() const { return generation_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        life_.reset();
        ptr_ = nullptr;
    }
    // True while it names a target, alive or not; tells "never set" from "gone".
    bool wasSet() const { return life_ != nullptr; }
    const std::shared_ptr<Lifeline>& lifeline() const { return life_; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
    friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }

  private:
    std::shared_ptr<Lifeline> life_;
    T* ptr_ = nullptr;
    uint32_t generation_ = 0;
};

}  // namespace eng
