// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"

/// The controls of V4L2 cameras, reached on their device nodes (addresses of kind v4l2Node).
///
/// open() opens the node without streaming (the camera light stays off), reads every control the
/// camera reports and subscribes to their control events. See V4l2CameraControls for the threads
/// the opened object is used on.
class V4l2CameraControlsPlatform final : public CameraControlsPlatform
{
public:
    V4l2CameraControlsPlatform() = default;

    /// Fails with disconnected when the node is not there (the camera went), and with failed when
    /// the path is no V4L2 node or cannot be opened.
    std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) override;
};
