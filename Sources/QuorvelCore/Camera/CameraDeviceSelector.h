// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"

#include <QList>

#include <optional>

/// Which camera of a list to start.
namespace CameraDeviceSelector {

/// The remembered camera when reopening it is wanted and it is listed, else the first built-in
/// camera, else the first camera; none for an empty list. Ids compare exactly.
std::optional<CameraDevice> preferredDevice(const QList<CameraDevice> &from, const std::optional<QString> &selectedID,
                                            bool reopenLastSelectedCamera);

} // namespace CameraDeviceSelector
