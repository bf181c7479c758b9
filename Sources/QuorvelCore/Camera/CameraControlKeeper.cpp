// SPDX-License-Identifier: MIT
#include "Camera/CameraControlKeeper.h"

#include "Camera/CameraControlCatalog.h"

namespace {

/// Whether the control's value counts: a manual value counts while the auto mode the person
/// chose lets it take effect, or, when they chose none, while the camera does not mark it
/// inactive. The stored auto mode decides first because a reset moves both at once, and the event
/// of the manual value may be read before the auto mode has been put back.
bool takesEffect(const CameraControl &control, const CameraControlValues &stored)
{
    if (!control.autoModeId)
        return true;
    const auto storedAuto = stored.constFind(CameraControlCatalog::keyFor(*control.autoModeId, {}));
    if (storedAuto != stored.cend())
        return CameraControlCatalog::manualTakesEffect(*control.autoModeId, *storedAuto);
    return !control.flags.testFlag(CameraControl::inactive);
}

} // namespace

CameraControlKeeper::CameraControlKeeper(std::chrono::milliseconds adoptWindow) : m_adoptWindow(adoptWindow) {}

CameraControlKeeper::Decision CameraControlKeeper::onChangedElsewhere(const CameraControl &control,
                                                                      const CameraControlValues &stored,
                                                                      Clock::time_point now)
{
    const auto storedValue = stored.constFind(control.key);
    if (storedValue == stored.cend() || !control.isWritable() || !takesEffect(control, stored))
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
