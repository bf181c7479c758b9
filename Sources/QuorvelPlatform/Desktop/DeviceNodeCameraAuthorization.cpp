// SPDX-License-Identifier: MIT
#include "Desktop/DeviceNodeCameraAuthorization.h"

#include <QDir>

#include <gio/gio.h>

#include <unistd.h>

#include <memory>

namespace {

struct SchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

} // namespace

DeviceNodeCameraAuthorization::DeviceNodeCameraAuthorization(const QString &deviceDirectory, AccessCheck canOpen)
    : m_deviceDirectory(deviceDirectory),
      m_canOpen(std::move(canOpen))
{
    if (!m_canOpen) {
        m_canOpen = [](const QString &path) { return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0; };
    }
}

bool DeviceNodeCameraAuthorization::desktopDisablesCamera()
{
    // Looking the schema up first: creating settings for a schema that is not installed aborts.
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    const std::unique_ptr<GSettingsSchema, SchemaUnref> schema(
        g_settings_schema_source_lookup(source, "org.gnome.desktop.privacy", TRUE));
    if (!schema || !g_settings_schema_has_key(schema.get(), "disable-camera"))
        return false;
    const std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new_full(schema.get(), nullptr, nullptr));
    return settings && g_settings_get_boolean(settings.get(), "disable-camera");
}

CameraAuthorizationStatus DeviceNodeCameraAuthorization::authorizationStatus() const
{
    if (desktopDisablesCamera())
        return CameraAuthorizationStatus::restricted;

    const QStringList nodes =
        QDir(m_deviceDirectory).entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoSymLinks);
    if (nodes.isEmpty())
        return CameraAuthorizationStatus::authorized;
    for (const QString &node : nodes) {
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
