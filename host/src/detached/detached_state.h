#pragma once

#include <QString>
#include <map>
#include <optional>

#include "common/poisoning_mutex.h"
#include "common/result.h"

namespace zelta::detached {

struct DetachedWindowEntry {
    QString route;          // the route the window last reported; may be empty
    bool returned = false;  // its document went back to the main window
};

inline constexpr char kStateLockError[] = "failed to lock detached workspace window state";

// Process-wide map from detached window label to its entry. Each operation
// holds the lock for one insert, update or removal; callers do window work
// outside it. Thread-safe.
class DetachedWorkspaceWindowsState {
public:
    // Stores label → (route, returned = false), replacing any entry.
    Result<void> track(const QString& label, const QString& route);

    // Marks the entry returned, creating one with an empty route if missing.
    Result<void> mark_returned(const QString& label);

    // Removes and answers the entry (nullopt when there was none).
    Result<std::optional<DetachedWindowEntry>> take(const QString& label);

    std::optional<DetachedWindowEntry> peek(const QString& label);

    PoisoningMutex& lock_for_test() { return lock_; }

private:
    PoisoningMutex lock_;
    std::map<QString, DetachedWindowEntry> entries_;  // guarded by lock_
};

}  // namespace zelta::detached
