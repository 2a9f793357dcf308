/*
 * Runs a callable on a pthread whose stack size is set through thread attributes, and blocks until
 * it finishes. The callable is passed by address, which stays valid because the call joins before
 * returning.
 */
#include <pthread.h>

#include <cstring>

#include "platform/stack_thread.h"

namespace zelta::platform {
namespace {

void* run_work(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stackBytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    if (int rc = pthread_attr_init(&attributes); rc != 0) {
        return Error{std::strerror(rc)};
    }
    pthread_t thread;
    // A size the system rejects, such as one below PTHREAD_STACK_MIN, skips thread creation and is
    // reported through strerror.
    int rc = pthread_attr_setstacksize(&attributes, stackBytes);
    if (rc == 0) {
        rc = pthread_create(&thread, &attributes, &run_work,
                            const_cast<std::function<void()>*>(&work));
    }
    // Destroyed on both paths; the running thread no longer needs its attributes.
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        return Error{std::strerror(rc)};
    }
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace zelta::platform
