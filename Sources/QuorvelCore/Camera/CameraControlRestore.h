// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QList>

/// The writes that put a person's stored values back on a camera.
class CameraControlRestore final
{
public:
    /// The writes to make, in order, to give the camera (which reports controls) the stored values:
    ///
    /// - a stored key the camera does not report, a read-only control, a button, and a menu value
    ///   that is not one of the menu's items are skipped: a file from another camera or another
    ///   version, or one edited by hand, never writes nonsense;
    /// - other values are clamped to the control's range and snapped to its step;
    /// - auto modes come before everything else, since a camera ignores (and some refuse) a manual
    ///   value while its auto mode is on; a manual value whose auto mode stays on after the
    ///   restore is skipped;
    /// - a value the camera holds already is not written again, unless the control is volatile;
    /// - within each group the writes follow the display order.
    static QList<CameraControlWrite> plan(const CameraControlValues &stored, const QList<CameraControl> &reported);
};
