// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

/// Product texts, names and panel dimensions that the whole application agrees on.
namespace AppConstants {

inline const QString appName = QStringLiteral("Quorvel");
/// Also the freedesktop application id: it names the .desktop file, the D-Bus name and the log categories.
inline const QString bundleIdentifier = QStringLiteral("app.quorvel.Quorvel");
inline const QString developerName = QStringLiteral("Quorvel Developers");
inline const QString tagline = QStringLiteral("Look ready before you join.");
inline const QString menuBarSymbolName = QStringLiteral("video.fill");
inline const QString supportEmail = QStringLiteral("support@quorvel.app");
/// Placeholders until the product has real addresses; the pages that open them refuse these.
inline const QString websiteURLString = QStringLiteral("[YOUR_WEBSITE_URL]");
inline const QString privacyPolicyURLString = QStringLiteral("[YOUR_PRIVACY_POLICY_URL]");
/// Opened by the website link while websiteURLString is not a usable address.
inline const QString websiteFallbackURLString = QStringLiteral("https://quorvel.app");

inline constexpr double defaultPanelWidth = 480.0;
inline constexpr double defaultPanelHeight = 360.0;
inline constexpr double minimumPanelWidth = 320.0;
inline constexpr double minimumPanelHeight = 240.0;

inline const QString cameraUsageDescription =
    QStringLiteral("Quorvel needs camera access to show you a private preview before video calls. "
                   "Nothing is recorded or uploaded.");

} // namespace AppConstants
