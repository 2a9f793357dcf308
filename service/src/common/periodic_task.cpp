/*
 * Runs work on a jthread, then waits out the period; the destructor's stop request cuts that wait
 * short and ends the loop.
 */
#include "common/periodic_task.h"

namespace zelta {

PeriodicTask::PeriodicTask(std::chrono::milliseconds period, std::function<void()> work)
    : thread_([this, period, work = std::move(work)](std::stop_token stop) {
          while (!stop.stop_requested()) {
              work();
              std::unique_lock lock(mutex_);
              // The predicate never holds, so only the timeout or a stop request ends the wait.
              wake_.wait_for(lock, stop, period, [] { return false; });
          }
      }) {}

PeriodicTask::~PeriodicTask() {
    thread_.request_stop();
    thread_.join();
}

}  // namespace zelta
