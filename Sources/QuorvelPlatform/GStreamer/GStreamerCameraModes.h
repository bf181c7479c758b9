// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPreset.h"

#include <QList>
#include <QString>

#include <gst/gst.h>

#include <optional>

/// One way a camera can send pictures: compressed (MJPEG) or raw, at a size and a best frame rate.
struct CameraMode final {
    enum class Encoding { raw, mjpeg };

    Encoding encoding = Encoding::raw;
    int width = 0;
    int height = 0;
    /// The frame rate asked of the camera at this size: the highest it offers up to 30 frames per
    /// second, else the lowest above that. A fraction, as the camera states it (30000/1001, say).
    int frameRateNumerator = 0;
    int frameRateDenominator = 1;
    /// The raw pixel format ("YUY2", "NV12"); empty for MJPEG.
    QString rawFormat;

    int area() const { return width * height; }
    double frameRate() const { return frameRateDenominator ? double(frameRateNumerator) / frameRateDenominator : 0.0; }
    friend bool operator==(const CameraMode &, const CameraMode &) = default;
};

/// Reading a camera's caps and choosing the mode a preset asks for.
namespace GStreamerCameraModes {

/// The MJPEG and raw modes of caps, one per encoding, format and size. Ranges of sizes are read
/// as the common sizes within them; grey-only formats are left out (infrared face-login cameras).
QList<CameraMode> modes(const GstCaps *caps);

/// Whether a camera offers a mode in the preset's class: one not above the preset's bound.
bool offers(const QList<CameraMode> &modes, CameraPreset preset);

/// The mode for a preset: the largest not above its bound or, when nothing fits under it, the
/// smallest the camera has. Smoothness comes before size: a mode of about 30 frames per second
/// wins over one of 24 or more, and that over a slower one, so a mode below 24 is taken only where
/// none reaches 24. At one size and pace raw wins over MJPEG (it needs no decoding); among slow
/// modes the faster wins first. None for no modes at all.
std::optional<CameraMode> choose(const QList<CameraMode> &modes, CameraPreset preset);

/// The caps that ask the camera for exactly mode.
GstCaps *capsFor(const CameraMode &mode);

} // namespace GStreamerCameraModes
