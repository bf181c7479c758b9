// SPDX-License-Identifier: MIT
#include "Camera/CameraControl.h"

#include <algorithm>
#include <limits>

bool CameraControl::isWritable() const
{
    return type != CameraControlType::button && !flags.testFlag(readOnly);
}

std::optional<qint64> CameraControl::validated(qint64 candidate) const
{
    switch (type) {
    case CameraControlType::button:
        return std::nullopt;
    case CameraControlType::boolean:
        return candidate != 0 ? 1 : 0;
    case CameraControlType::menu: {
        const bool known =
            std::any_of(menuItems.cbegin(), menuItems.cend(),
                        [candidate](const CameraControlMenuItem &item) { return item.index == candidate; });
        return known ? std::optional<qint64>(candidate) : std::nullopt;
    }
    case CameraControlType::integer:
        break;
    }
    if (maximum < minimum)
        return std::nullopt;
    const qint64 clamped = std::clamp(candidate, minimum, maximum);
    if (step <= 1)
        return clamped;
    // Counted in unsigned arithmetic: a range such as the whole of qint64 overflows a signed
    // difference.
    const quint64 offset = quint64(clamped) - quint64(minimum);
    const quint64 span = quint64(maximum) - quint64(minimum);
    const quint64 ustep = quint64(step);
    quint64 snapped = offset / ustep * ustep;
    const quint64 remainder = offset - snapped;
    // Half a step rounds up, unless the step above lies beyond the maximum.
    if (remainder >= ustep - remainder && span - snapped >= ustep)
        snapped += ustep;
    return qint64(quint64(minimum) + snapped);
}
