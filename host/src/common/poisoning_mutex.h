#pragma once

#include <exception>
#include <mutex>

namespace zelta {

// A mutex that becomes unusable when a holder leaves its critical section by
// an exception, so that state left half-updated is never read again. Both
// process-wide locks of the host (the log writer and the detached-window map)
// report such a lock with their own error text instead of proceeding.
class PoisoningMutex {
public:
    class Guard {
    public:
        explicit Guard(PoisoningMutex& owner)
            : owner_(&owner), lock_(owner.mutex_), exceptionsAtEntry_(std::uncaught_exceptions()) {}
        Guard(Guard&& other) noexcept = default;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() {
            if (owner_ != nullptr && lock_.owns_lock() &&
                std::uncaught_exceptions() > exceptionsAtEntry_) {
                owner_->poisoned_ = true;
            }
        }

    private:
        PoisoningMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptionsAtEntry_;
    };

    // Locks and answers a guard, or answers nothing (without holding the
    // lock) when the mutex is poisoned.
    template <typename Fn>
    auto with_lock(Fn&& fn) -> bool {
        Guard guard(*this);
        if (poisoned_) {
            return false;
        }
        fn();
        return true;
    }

    bool poisoned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return poisoned_;
    }

    // Marks the lock unusable; for tests of the error paths.
    void poison_for_test() {
        std::lock_guard<std::mutex> lock(mutex_);
        poisoned_ = true;
    }

private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;  // written only while mutex_ is held
};

}  // namespace zelta
