// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

/// One camera as the user sees it. Identified by id, the platform's stable unique identifier, which
/// the settings keep as the chosen camera.
struct CameraDevice final {
    QString id;
    QString name;
    bool isContinuityCamera = false;
    bool isBuiltIn = false;

    /// {"id", "name", "isContinuityCamera", "isBuiltIn"}.
    QByteArray toJson() const;
    /// Requires all four members with their types; fails otherwise.
    static std::optional<CameraDevice> fromJson(const QByteArray &json);

    friend bool operator==(const CameraDevice &, const CameraDevice &) = default;
};

size_t qHash(const CameraDevice &device, size_t seed = 0);

Q_DECLARE_METATYPE(CameraDevice)
