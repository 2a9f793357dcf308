#pragma once

#include <cstddef>
#include <functional>

#include "common/result.h"

namespace zelta::platform {

// Runs `work` on a new thread with a stack of `stackBytes` and waits for it.
// Fails only when the thread cannot be created.
Result<void> run_on_thread_with_stack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace zelta::platform
