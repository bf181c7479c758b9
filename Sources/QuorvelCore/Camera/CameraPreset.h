// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/PreviewQuality.h"

/// How much resolution a camera session asks of its camera: the largest mode of the camera that is
/// not above the preset's bound (low 320x240, medium 640x480, high 1920x1080).
enum class CameraPreset { low, medium, high };

struct CameraPresetBound {
    int width;
    int height;
};

constexpr CameraPresetBound bound(CameraPreset preset)
{
    switch (preset) {
    case CameraPreset::low:
        return {320, 240};
    case CameraPreset::high:
        return {1920, 1080};
    case CameraPreset::medium:
        break;
    }
    return {640, 480};
}

/// The preset a quality setting asks for.
constexpr CameraPreset preset(PreviewQuality quality)
{
    switch (quality) {
    case PreviewQuality::efficient:
        return CameraPreset::low;
    case PreviewQuality::high:
        return CameraPreset::high;
    case PreviewQuality::balanced:
        break;
    }
    return CameraPreset::medium;
}

/// What a session falls back to when its camera cannot give the preset asked for.
inline constexpr CameraPreset fallbackPreset = CameraPreset::medium;
