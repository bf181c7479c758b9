// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"

#include <map>

/// Opens each address through the backend of its kind: V4L2 nodes through one, PipeWire nodes
/// through another.
///
/// The backends are set while the application is put together, before the first open; open() may
/// then be called from any thread, as the backends allow.
class CameraControlsRouter final : public CameraControlsPlatform
{
public:
    CameraControlsRouter() = default;

    /// The backend that opens the addresses of kind from now on, replacing any before.
    void setBackend(CameraControlsAddress::Kind kind, std::unique_ptr<CameraControlsPlatform> backend);

    /// Fails with failed for a kind that no backend opens.
    std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) override;

private:
    std::map<CameraControlsAddress::Kind, std::unique_ptr<CameraControlsPlatform>> m_backends;
};
