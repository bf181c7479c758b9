// SPDX-License-Identifier: MIT
#include "Desktop/DeviceNodeCameraAuthorization.h"

#include "Utilities/GSettingsSchemaLookup.h"

#include <QDir>

#include <unistd.h>

// Works out camera permission from the desktop's privacy setting first and the device nodes
// second. Each query reads both afresh, so a changed setting or permission shows at the next call.
// An empty canOpen is replaced here, so authorizationStatus() can call it unchecked.
DeviceNodeCameraAuthorization::DeviceNodeCameraAuthorization(const QString &deviceDirectory, AccessCheck canOpen)
    : m_deviceDirectory(deviceDirectory),
      m_canOpen(std::move(canOpen))
{
    if (!m_canOpen) {
        // access() tests the permissions without opening the camera.
        m_canOpen = [](const QString &path) { return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0; };
    }
}

bool DeviceNodeCameraAuthorization::desktopDisablesCamera()
{
    const GLibHandle::SettingsSchemaPtr schema =
        GSettingsSchemaLookup::find("org.gnome.desktop.privacy", {"disable-camera"});
    if (!schema)
        return false;
    const GLibHandle::ObjectPtr<GSettings> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    return settings && g_settings_get_boolean(settings.get(), "disable-camera");
}

CameraAuthorizationStatus DeviceNodeCameraAuthorization::authorizationStatus() const
{
    if (desktopDisablesCamera())
        return CameraAuthorizationStatus::restricted;

    // QDir::System is what lets device nodes into the listing; symbolic links to them are left
    // out.
    const QStringList nodes =
        QDir(m_deviceDirectory).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoSymLinks);
    if (nodes.isEmpty())
        return CameraAuthorizationStatus::authorized;
    for (const QString &node : nodes) {
        // One usable node is enough: if video0 is refused and video1 opens, the answer is
        // authorized.
        if (m_canOpen(m_deviceDirectory + QLatin1Char('/') + node))
            return CameraAuthorizationStatus::authorized;
    }
    return CameraAuthorizationStatus::denied;
}

void DeviceNodeCameraAuthorization::requestAccess(std::function<void(bool granted)> granted)
{
    if (granted)
        granted(authorizationStatus() == CameraAuthorizationStatus::authorized);
}
