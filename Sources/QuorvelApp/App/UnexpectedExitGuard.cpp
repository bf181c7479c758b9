// SPDX-License-Identifier: MIT
#include "App/UnexpectedExitGuard.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace {

std::atomic<UnexpectedExitGuard *> armedGuard = nullptr;
std::once_flag exitHandlerInstalled;

} // namespace

UnexpectedExitGuard::UnexpectedExitGuard(std::function<void()> lastSteps)
    : m_lastSteps(std::move(lastSteps)),
      m_thread(std::this_thread::get_id())
{
    // An exit handler cannot be taken back, so there is one for the whole process, which runs
    // whichever guard is armed then. Installed after Qt's own static objects were made, it runs
    // before they are destroyed.
    std::call_once(exitHandlerInstalled, [] { std::atexit(&UnexpectedExitGuard::runArmedGuard); });
    armedGuard = this;
}

UnexpectedExitGuard::~UnexpectedExitGuard()
{
    UnexpectedExitGuard *expected = this;
    armedGuard.compare_exchange_strong(expected, nullptr);
}

void UnexpectedExitGuard::runArmedGuard()
{
    UnexpectedExitGuard *guard = armedGuard.load();
    // exit() from another thread leaves the GUI thread running on: its objects are not ours to use.
    if (!guard || guard->m_thread != std::this_thread::get_id())
        return;
    if (!armedGuard.compare_exchange_strong(guard, nullptr))
        return;
    guard->m_lastSteps();
}
