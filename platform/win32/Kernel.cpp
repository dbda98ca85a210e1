// Kernel calls over POSIX and the C++ thread library. Events are the one
// piece shared across threads: the Direct3D 12 layer sets them from its fence
// watcher while the main thread waits.
#include <windows.h>

#include "Win32Errors.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <sched.h>

namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

thread_local DWORD t_lastError = 0;

struct EventObject {
    std::mutex lock;
    std::condition_variable signal;
    bool signaled = false;
    bool manualReset = false;
};

// Handles are looked up rather than cast, so a stale or foreign handle gives
// ERROR_INVALID_HANDLE instead of touching freed memory. A waiter holds its
// own reference, so closing an event under a waiter cannot free it mid-wait.
std::mutex g_eventsLock;
std::unordered_map<HANDLE, std::shared_ptr<EventObject>> g_events;

std::shared_ptr<EventObject> FindEvent(HANDLE handle) {
    std::lock_guard guard(g_eventsLock);
    auto it = g_events.find(handle);
    if (it == g_events.end())
        return nullptr;
    return it->second;
}

HANDLE NewEvent(bool manualReset, bool initialState) {
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset;
    event->signaled = initialState;
    HANDLE handle = event.get();
    std::lock_guard guard(g_eventsLock);
    g_events.emplace(handle, std::move(event));
    return handle;
}

int g_processHeap; // only its address matters: HeapAlloc is malloc here

} // namespace

EXTERN_C DWORD WINAPI GetLastError(void) { return t_lastError; }

EXTERN_C void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

EXTERN_C BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (!lpFrequency)
        return FALSE;
    lpFrequency->QuadPart = kNanosecondsPerSecond;
    return TRUE;
}

EXTERN_C BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (!lpPerformanceCount)
        return FALSE;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    lpPerformanceCount->QuadPart = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return TRUE;
}

// Names are ignored: there is one process, so a named event has nobody to
// share with.
EXTERN_C HANDLE WINAPI CreateEventW(SECURITY_ATTRIBUTES*, BOOL bManualReset, BOOL bInitialState, LPCWSTR) {
    return NewEvent(bManualReset != FALSE, bInitialState != FALSE);
}

EXTERN_C HANDLE WINAPI CreateEventExW(SECURITY_ATTRIBUTES*, LPCWSTR, DWORD dwFlags, DWORD) {
    return NewEvent((dwFlags & CREATE_EVENT_MANUAL_RESET) != 0, (dwFlags & CREATE_EVENT_INITIAL_SET) != 0);
}

EXTERN_C BOOL WINAPI SetEvent(HANDLE hEvent) {
    auto event = FindEvent(hEvent);
    if (!event) {
        t_lastError = platform::kErrorInvalidHandle;
        return FALSE;
    }
    std::lock_guard guard(event->lock);
    event->signaled = true;
    if (event->manualReset)
        event->signal.notify_all();
    else
        event->signal.notify_one();
    return TRUE;
}

EXTERN_C BOOL WINAPI ResetEvent(HANDLE hEvent) {
    auto event = FindEvent(hEvent);
    if (!event) {
        t_lastError = platform::kErrorInvalidHandle;
        return FALSE;
    }
    std::lock_guard guard(event->lock);
    event->signaled = false;
    return TRUE;
}

EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto event = FindEvent(hHandle);
    if (!event) {
        t_lastError = platform::kErrorInvalidHandle;
        return WAIT_FAILED;
    }
    std::unique_lock guard(event->lock);
    auto isSignaled = [&] { return event->signaled; };
    if (dwMilliseconds == INFINITE)
        event->signal.wait(guard, isSignaled);
    else if (!event->signal.wait_for(guard, std::chrono::milliseconds(dwMilliseconds), isSignaled))
        return WAIT_TIMEOUT;
    if (!event->manualReset)
        event->signaled = false;
    return WAIT_OBJECT_0;
}

EXTERN_C BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::lock_guard guard(g_eventsLock);
    if (g_events.erase(hObject) == 0) {
        t_lastError = platform::kErrorInvalidHandle;
        return FALSE;
    }
    return TRUE;
}

EXTERN_C void WINAPI Sleep(DWORD dwMilliseconds) {
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    if (dwMilliseconds == INFINITE) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

EXTERN_C BOOL WINAPI SwitchToThread(void) { return sched_yield() == 0 ? TRUE : FALSE; }

EXTERN_C HANDLE WINAPI GetProcessHeap(void) { return &g_processHeap; }
