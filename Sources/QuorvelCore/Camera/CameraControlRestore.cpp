// SPDX-License-Identifier: MIT
#include "Camera/CameraControlRestore.h"

#include "Camera/CameraControlCatalog.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// Works in two passes over the reported controls in display order. The first turns each usable
// stored value into a write and records the value every control will end up with. The second
// appends the other writes behind those of the auto modes, dropping manual values that would have
// no effect.
QList<CameraControlWrite> CameraControlRestore::plan(const CameraControlValues &stored,
                                                     const QList<CameraControl> &reported)
{
    QSet<quint32> autoModes;
    for (const CameraControl &control : reported) {
        if (control.autoModeId)
            autoModes.insert(*control.autoModeId);
    }

    // The value each control holds once the restore is done, for the manual values' check.
    QHash<quint32, qint64> finalValues;
    QList<CameraControlWrite> autoWrites;
    QList<CameraControlWrite> otherWrites;
    const QList<CameraControl> ordered = CameraControlCatalog::inDisplayOrder(reported);
    for (const CameraControl &control : ordered) {
        // Recorded before any skip, so an auto mode without a stored value still counts with the
        // value the camera reports.
        finalValues.insert(control.id, control.value);
        const auto storedValue = stored.constFind(control.key);
        if (storedValue == stored.cend() || !control.isWritable())
            continue;
        const std::optional<qint64> value = control.validated(*storedValue);
        if (!value)
            continue;
        finalValues.insert(control.id, *value);
        if (*value == control.value && !control.flags.testFlag(CameraControl::volatileValue))
            continue;
        (autoModes.contains(control.id) ? autoWrites : otherWrites).append({control.id, control.key, *value});
    }

    QList<CameraControlWrite> writes = autoWrites;
    for (const CameraControlWrite &write : std::as_const(otherWrites)) {
        const auto control = std::find_if(ordered.cbegin(), ordered.cend(),
                                          [&write](const CameraControl &c) { return c.id == write.id; });
        // If auto exposure is reported as 3 and a valid 1 (manual) is stored, the lookup gives 1
        // and the exposure time is written; with nothing stored, 3 drops it. An unreported auto
        // mode blocks nothing.
        if (control->autoModeId && finalValues.contains(*control->autoModeId) &&
            !CameraControlCatalog::manualTakesEffect(*control->autoModeId, finalValues.value(*control->autoModeId)))
            continue;
        writes.append(write);
    }
    return writes;
}
