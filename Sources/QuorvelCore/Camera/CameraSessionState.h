// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>

/// Where the camera manager's state machine stands. Only failed carries a value: its user-facing
/// message.
class CameraSessionState final
{
public:
    enum class Kind {
        idle,
        requestingPermission,
        permissionDenied,
        permissionRestricted,
        discoveringDevices,
        starting,
        running,
        switchingDevice,
        noDevice,
        stopping,
        failed,
    };

    /// Any case but failed; failed needs its message.
    CameraSessionState(Kind kind = Kind::idle) : m_kind(kind) {}
    static CameraSessionState failed(const QString &message);

    Kind kind() const { return m_kind; }
    /// The message of failed; empty for every other case.
    const QString &message() const { return m_message; }

    /// Starting, running or switching a device.
    bool isActive() const;

    friend bool operator==(const CameraSessionState &, const CameraSessionState &) = default;

private:
    Kind m_kind;
    QString m_message;
};

Q_DECLARE_METATYPE(CameraSessionState)
