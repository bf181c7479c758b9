// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraPermissionState.h"

#include <QMetaType>
#include <QTest>

Q_DECLARE_METATYPE(CameraAuthorizationStatus)

/// How QCOMPARE prints a platform's authorization status: by the name of the state it stands for.
inline char *toString(CameraAuthorizationStatus status)
{
    return QTest::toString(rawValue(permissionState(status)));
}
