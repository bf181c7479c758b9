// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

/// What Quorvel knows about camera controls beyond what a camera reports: the stable key each is
/// stored under, which auto mode overrides which manual value, the face-relevant order they are
/// shown in, and their translated names.
///
/// The ids are the V4L2 control ids, which are kernel ABI; a PipeWire camera reports the same ids
/// for the controls of the V4L2 device behind it.
class CameraControlCatalog final
{
    Q_DECLARE_TR_FUNCTIONS(CameraControlCatalog)

public:
    static constexpr quint32 userClassBase = 0x00980900;
    static constexpr quint32 cameraClassBase = 0x009a0900;

    static constexpr quint32 brightness = userClassBase + 0;
    static constexpr quint32 contrast = userClassBase + 1;
    static constexpr quint32 saturation = userClassBase + 2;
    static constexpr quint32 hue = userClassBase + 3;
    static constexpr quint32 whiteBalanceAuto = userClassBase + 12;
    static constexpr quint32 gamma = userClassBase + 16;
    static constexpr quint32 gainAuto = userClassBase + 18;
    static constexpr quint32 gain = userClassBase + 19;
    static constexpr quint32 powerLineFrequency = userClassBase + 24;
    static constexpr quint32 hueAuto = userClassBase + 25;
    static constexpr quint32 whiteBalanceTemperature = userClassBase + 26;
    static constexpr quint32 sharpness = userClassBase + 27;
    static constexpr quint32 backlightCompensation = userClassBase + 28;
    static constexpr quint32 exposureAuto = cameraClassBase + 1;
    static constexpr quint32 exposureAbsolute = cameraClassBase + 2;
    static constexpr quint32 exposureAutoPriority = cameraClassBase + 3;
    static constexpr quint32 panAbsolute = cameraClassBase + 8;
    static constexpr quint32 tiltAbsolute = cameraClassBase + 9;
    static constexpr quint32 focusAbsolute = cameraClassBase + 10;
    static constexpr quint32 focusAuto = cameraClassBase + 12;
    static constexpr quint32 zoomAbsolute = cameraClassBase + 13;

    /// The values of the exposure mode menu (enum v4l2_exposure_auto_type).
    enum ExposureMode : qint64 { exposureAutomatic = 0, exposureManual = 1, shutterPriority = 2, aperturePriority = 3 };

    /// The key a control is stored under: a fixed name for a known id ("brightness",
    /// "exposure_auto"), else the reported name in lower case with every run of other characters
    /// than letters and digits made one underscore, as v4l2-ctl names controls, then the id in hex
    /// ("privacy_shutter_0x009a0910"), so that two controls a camera names alike stay apart.
    static QString keyFor(quint32 id, const QString &reportedName);
    /// The auto mode that overrides the control, for the known manual controls.
    static std::optional<quint32> autoModeFor(quint32 id);
    /// Whether a manual control overridden by autoModeId takes effect while the auto mode holds
    /// autoValue: exposure under the manual and shutter-priority modes, anything else while its
    /// auto switch is off.
    static bool manualTakesEffect(quint32 autoModeId, qint64 autoValue);

    /// The translated name of a known control, else the camera's own name.
    static QString displayName(const CameraControl &control);
    /// The controls in the order they are shown: the known face-relevant ones first in a fixed
    /// order (exposure, backlight, white balance, brightness, contrast, gain, power line, focus,
    /// zoom, pan, tilt, then the other known ones), then the rest in the camera's order.
    static QList<CameraControl> inDisplayOrder(QList<CameraControl> controls);
    /// Fills in key and autoModeId from the id, for a backend that has read only what the camera
    /// reports.
    static CameraControl described(CameraControl control);
};
