/*
 * Implements the detached-window map. Every operation runs its map work inside lock_.with_lock,
 * which answers false when the lock cannot be taken. track, mark_returned and take turn that into
 * kStateLockError, while peek answers nothing.
 */
#include "detached/detached_state.h"

namespace zelta::detached {

Result<void> DetachedWorkspaceWindowsState::track(const QString& label, const QString& route) {
    if (!lock_.with_lock([&] { entries_[label] = DetachedWindowEntry{route, false}; })) {
        return Error{kStateLockError};
    }
    return {};
}

Result<void> DetachedWorkspaceWindowsState::mark_returned(const QString& label) {
    // operator[] first inserts an entry with an empty route and returned false when the label is
    // missing, then sets returned.
    if (!lock_.with_lock([&] { entries_[label].returned = true; })) {
        return Error{kStateLockError};
    }
    return {};
}

Result<std::optional<DetachedWindowEntry>> DetachedWorkspaceWindowsState::take(
    const QString& label) {
    std::optional<DetachedWindowEntry> found;
    const bool locked = lock_.with_lock([&] {
        const auto it = entries_.find(label);
        if (it != entries_.end()) {
            // The entry is moved out before erase, because erasing invalidates the iterator.
            found = std::move(it->second);
            entries_.erase(it);
        }
    });
    if (!locked) {
        return Error{kStateLockError};
    }
    return found;
}

std::optional<DetachedWindowEntry> DetachedWorkspaceWindowsState::peek(const QString& label) {
    std::optional<DetachedWindowEntry> found;
    (void)lock_.with_lock([&] {
        const auto it = entries_.find(label);
        if (it != entries_.end()) {
            found = it->second;
        }
    });
    return found;
}

}  // namespace zelta::detached
