#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace zelta {

// Runs `work` on its own thread now and then every `period` until destroyed; destruction waits
// for a run in progress to end.
class PeriodicTask {
public:
    PeriodicTask(std::chrono::milliseconds period, std::function<void()> work);
    ~PeriodicTask();
    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace zelta
