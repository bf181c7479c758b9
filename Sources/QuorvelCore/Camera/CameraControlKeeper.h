// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QHash>
#include <QString>

#include <chrono>

/// Decides what to do when another process changes a control of a camera whose values Quorvel
/// keeps: put the person's value back, take the new value as the person's, or leave it.
///
/// The rule, per control:
/// - A control the person has not changed in Quorvel (no stored value) is left alone, and so is
///   one that now holds the stored value (our own write coming back), and a manual value whose
///   auto mode (the stored one, else the camera's) is on, since it has no effect.
/// - A change to a value other than the control's default is a choice: meeting apps reset
///   controls to their defaults, while a person in another tool moves them elsewhere. It is
///   adopted: stored as the person's value.
/// - A change back to the default is a reset and is put back, once: if the same control changes
///   again within the adopt window after we put it back (or after we adopted a change), the person
///   is changing it on purpose in another tool, and that change is adopted rather than fought.
/// - A reset after the window has passed is a new reset (the next call) and is put back again.
///
/// Time is passed in (a monotonic clock's reading), so the rule is a pure function of its inputs.
class CameraControlKeeper final
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultAdoptWindow{10000};

    explicit CameraControlKeeper(std::chrono::milliseconds adoptWindow = defaultAdoptWindow);

    struct Decision final {
        enum class Action {
            /// Nothing to do.
            leave,
            /// Write value to the camera.
            restore,
            /// Store value as the person's.
            adopt,
        };
        Action action = Action::leave;
        qint64 value = 0;

        friend bool operator==(const Decision &, const Decision &) = default;
    };

    /// control is the control as it stands after another process changed it; stored is what the
    /// person chose for the camera. Call with the restore's write done (or the adoption stored)
    /// before the next change is decided.
    Decision onChangedElsewhere(const CameraControl &control, const CameraControlValues &stored, Clock::time_point now);
    /// Forgets what happened so far, as when the camera is closed or keeping is switched off.
    void reset();

private:
    std::chrono::milliseconds m_adoptWindow;
    /// When we last put each control back or adopted a change to it, by key.
    QHash<QString, Clock::time_point> m_lastActedAt;
};
