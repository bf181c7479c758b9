// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariantMap>

/// The running build's information values, compiled in from the project version and build number.
/// Readers look values up by key with a fallback, so a map without a value, or with a value that is
/// not a string, still gives a sensible text.
namespace BundleInfo {

inline const QString shortVersionKey = QStringLiteral("CFBundleShortVersionString");
inline const QString versionKey = QStringLiteral("CFBundleVersion");

/// The values of this build: the version under shortVersionKey, the build number under versionKey.
QVariantMap current();

/// The string stored under key, or fallback when the key is missing or its value is not a string.
QString stringValue(const QVariantMap &info, const QString &key, const QString &fallback);

} // namespace BundleInfo
