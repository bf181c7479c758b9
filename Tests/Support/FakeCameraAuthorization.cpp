// SPDX-License-Identifier: MIT
#include "FakeCameraAuthorization.h"

#include <thread>
#include <utility>

void FakeCameraAuthorization::requestAccess(Completion completion)
{
    ++m_requestCount;
    m_pending = std::move(completion);
}

bool FakeCameraAuthorization::answer(CameraPermissionState state)
{
    // A false answer leaves the current permission as it was, because takePending sets the state
    // only for a waiting request.
    const Completion completion = takePending(state);
    if (!completion)
        return false;
    completion(state);
    return true;
}

bool FakeCameraAuthorization::answerFromThread(CameraPermissionState state)
{
    Completion completion = takePending(state);
    if (!completion)
        return false;
    std::thread answering([completion = std::move(completion), state] { completion(state); });
    // Joining means the completion's effects are visible to the test on return.
    answering.join();
    return true;
}

CameraAuthorizing::Completion FakeCameraAuthorization::takePending(CameraPermissionState state)
{
    if (m_pending)
        m_state = state;
    // The slot is emptied before the completion runs, so a completion may request access again.
    return std::exchange(m_pending, {});
}
