// SPDX-License-Identifier: MIT
#include "Camera/CameraDeviceSelector.h"

#include <algorithm>

namespace CameraDeviceSelector {

// Tries the choices in falling order of preference and returns a copy of the first that fits, so
// the result is a camera from the list or nothing.
std::optional<CameraDevice> preferredDevice(const QList<CameraDevice> &from, const std::optional<QString> &selectedID,
                                            bool reopenLastSelectedCamera)
{
    if (reopenLastSelectedCamera && selectedID) {
        const auto selected = std::find_if(from.cbegin(), from.cend(),
                                           [&](const CameraDevice &device) { return device.id == *selectedID; });
        // A remembered camera that is not listed falls through to the built-in search instead of
        // ending in none.
        if (selected != from.cend())
            return *selected;
    }
    const auto builtIn =
        std::find_if(from.cbegin(), from.cend(), [](const CameraDevice &device) { return device.isBuiltIn; });
    if (builtIn != from.cend())
        return *builtIn;
    if (!from.isEmpty())
        return from.first();
    return std::nullopt;
}

} // namespace CameraDeviceSelector
