// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <optional>

/// What kind of value a camera control takes.
enum class CameraControlType { integer, boolean, menu, button };

/// One choice of a menu control: the value the camera takes for it and the camera's own label.
struct CameraControlMenuItem final {
    qint64 index = 0;
    QString label;

    friend bool operator==(const CameraControlMenuItem &, const CameraControlMenuItem &) = default;
};

/// One control as a camera reports it, with its value when it was read.
///
/// id is the camera's own number for the control (a V4L2 control id); key is the name it is stored
/// under, the same for every camera and every kernel (see CameraControlCatalog::keyFor).
struct CameraControl final {
    enum Flag {
        noFlags = 0,
        /// Has no effect now, because its auto mode is on; may still be written.
        inactive = 1 << 0,
        readOnly = 1 << 1,
        /// Changes by itself (an exposure value under auto exposure): the value read is a snapshot.
        volatileValue = 1 << 2,
        /// Taken by a running stream and cannot be written until it stops.
        grabbed = 1 << 3,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    quint32 id = 0;
    QString key;
    /// The name the camera gives it, shown when the catalog does not know the control.
    QString reportedName;
    CameraControlType type = CameraControlType::integer;
    qint64 minimum = 0;
    qint64 maximum = 0;
    qint64 step = 1;
    qint64 defaultValue = 0;
    qint64 value = 0;
    QList<CameraControlMenuItem> menuItems;
    Flags flags;
    /// The control whose auto mode overrides this one, if any.
    std::optional<quint32> autoModeId;

    bool isWritable() const;
    /// The value the camera can take closest to value: clamped to the range and snapped to the
    /// step counted from the minimum; a boolean becomes 0 or 1. None for a menu value that is not
    /// one of its items and for a button, which holds no value.
    std::optional<qint64> validated(qint64 value) const;

    friend bool operator==(const CameraControl &, const CameraControl &) = default;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CameraControl::Flags)
Q_DECLARE_METATYPE(CameraControl)

/// The values the person chose for one camera, by control key.
using CameraControlValues = QMap<QString, qint64>;

/// One write of a restore, in the order it is to be made.
struct CameraControlWrite final {
    quint32 id = 0;
    QString key;
    qint64 value = 0;

    friend bool operator==(const CameraControlWrite &, const CameraControlWrite &) = default;
};
