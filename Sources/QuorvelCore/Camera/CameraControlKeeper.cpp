// SPDX-License-Identifier: MIT
#include "Camera/CameraControlKeeper.h"

CameraControlKeeper::CameraControlKeeper(std::chrono::milliseconds adoptWindow) : m_adoptWindow(adoptWindow) {}

CameraControlKeeper::Decision CameraControlKeeper::onChangedElsewhere(const CameraControl &control,
                                                                      const CameraControlValues &stored,
                                                                      Clock::time_point now)
{
    const auto storedValue = stored.constFind(control.key);
    if (storedValue == stored.cend() || !control.isWritable() || control.flags.testFlag(CameraControl::inactive))
        return {};
    const std::optional<qint64> wanted = control.validated(*storedValue);
    if (!wanted || *wanted == control.value)
        return {};

    const auto lastActed = m_lastActedAt.constFind(control.key);
    const bool withinWindow = lastActed != m_lastActedAt.cend() && now - *lastActed < m_adoptWindow;
    m_lastActedAt.insert(control.key, now);
    if (withinWindow || control.value != control.defaultValue)
        return {Decision::Action::adopt, control.value};
    return {Decision::Action::restore, *wanted};
}

void CameraControlKeeper::reset()
{
    m_lastActedAt.clear();
}
