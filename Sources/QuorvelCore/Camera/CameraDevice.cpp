// SPDX-License-Identifier: MIT
#include "Camera/CameraDevice.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>

// Converts a camera to compact JSON and back, and hashes it. Reading is strict: text that does not
// parse, or lacks one of the four members in its expected type, gives no camera at all. The hash
// covers the same four fields as the defaulted comparison, so equal cameras hash alike.
QByteArray CameraDevice::toJson() const
{
    const QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("isContinuityCamera"), isContinuityCamera},
        {QStringLiteral("isBuiltIn"), isBuiltIn},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<CameraDevice> CameraDevice::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1StringView("id"));
    const QJsonValue name = object.value(QLatin1StringView("name"));
    const QJsonValue continuity = object.value(QLatin1StringView("isContinuityCamera"));
    const QJsonValue builtIn = object.value(QLatin1StringView("isBuiltIn"));
    // A missing member reads as an undefined value and fails here like a wrong type; without this
    // check, toBool would quietly make it false.
    if (!id.isString() || !name.isString() || !continuity.isBool() || !builtIn.isBool())
        return std::nullopt;
    return CameraDevice{id.toString(), name.toString(), continuity.toBool(), builtIn.toBool()};
}

size_t qHash(const CameraDevice &device, size_t seed)
{
    return qHashMulti(seed, device.id, device.name, device.isContinuityCamera, device.isBuiltIn);
}
