/*
 * Runs a callable on a Win32 thread with the given stack size and waits for it to end. The
 * callable is passed by address, which stays valid because the wait is infinite.
 * STACK_SIZE_PARAM_IS_A_RESERVATION makes the size the reserved stack, not the initially committed
 * part.
 */
#include <windows.h>

#include "platform/stack_thread.h"

namespace zelta::platform {
namespace {

DWORD WINAPI run_work(LPVOID arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

}  // namespace

Result<void> run_on_thread_with_stack(std::size_t stackBytes, const std::function<void()>& work) {
    HANDLE thread =
        CreateThread(nullptr, stackBytes, &run_work, const_cast<std::function<void()>*>(&work),
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        return Error{"CreateThread failed with code " + std::to_string(GetLastError())};
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace zelta::platform
