// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerDeviceInfo.h"

#include "GStreamer/GStreamerCameraModes.h"
#include "GStreamer/GstHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace GStreamerDeviceInfo {

namespace {

QString stringProperty(const GstStructure *properties, const char *key)
{
    if (!properties)
        return QString();
    const char *value = gst_structure_get_string(properties, key);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

/// The first of the keys that is set. Providers spell the same fact differently: the V4L2 provider
/// "device.bus_path", PipeWire "device.bus-path".
QString firstProperty(const GstStructure *properties, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = stringProperty(properties, key);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.read(256)).trimmed();
}

/// The device node's directory in sysfs: from the provider's sysfs path, else from /dev/videoN.
QString sysfsDirectory(const GstStructure *properties, const SystemPaths &paths)
{
    const QString sysfs = stringProperty(properties, "sysfs.path");
    if (!sysfs.isEmpty())
        return sysfs;
    const QString node = firstProperty(properties, {"device.path", "api.v4l2.path"});
    static const QRegularExpression videoNode(QStringLiteral("^/dev/(video[0-9]+)$"));
    const QRegularExpressionMatch match = videoNode.match(node);
    if (!match.hasMatch())
        return QString();
    return paths.sysClassVideo4Linux + QLatin1Char('/') + match.captured(1);
}

/// The node's index within its camera (a UVC camera has a picture node and a metadata node), which
/// stays the same whichever /dev/videoN the node got.
QString videoIndex(const GstStructure *properties, const SystemPaths &paths)
{
    const QString directory = sysfsDirectory(properties, paths);
    const QString index = directory.isEmpty() ? QString() : readSmallFile(directory + QStringLiteral("/index"));
    return index.isEmpty() ? QStringLiteral("0") : index;
}

} // namespace

QString uniqueID(const GstStructure *properties, const SystemPaths &paths)
{
    const QString serial = stringProperty(properties, "device.serial");
    if (!serial.isEmpty())
        return serial + QStringLiteral("-video-index") + videoIndex(properties, paths);
    const QString busPath = firstProperty(properties, {"device.bus_path", "device.bus-path"});
    if (!busPath.isEmpty())
        return busPath + QStringLiteral("-video-index") + videoIndex(properties, paths);
    const QString libcamera = firstProperty(properties, {"api.libcamera.path", "api.libcamera.id"});
    if (!libcamera.isEmpty())
        return QStringLiteral("libcamera:") + libcamera;
    return firstProperty(properties, {"device.path", "api.v4l2.path", "object.path"});
}

bool isBuiltIn(const GstStructure *properties, const SystemPaths &paths)
{
    const QString location = stringProperty(properties, "api.libcamera.location");
    if (location == QLatin1StringView("front") || location == QLatin1StringView("back"))
        return true;

    const QString directory = sysfsDirectory(properties, paths);
    if (directory.isEmpty())
        return false;
    // The nearest ancestor with a "removable" attribute is the USB device (or port) the camera
    // hangs off; laptops mark their internal camera's port fixed.
    QString current = QFileInfo(directory).canonicalFilePath();
    while (!current.isEmpty() && current != QLatin1StringView("/") && current != QLatin1StringView("/sys")) {
        const QString removable = readSmallFile(current + QStringLiteral("/removable"));
        if (!removable.isEmpty())
            return removable == QLatin1StringView("fixed");
        current = QFileInfo(current).path();
    }
    return false;
}

bool isPipeWire(GstDevice *device)
{
    const GstStructurePtr properties(gst_device_get_properties(device));
    if (stringProperty(properties.get(), "device.api") == QLatin1StringView("pipewire"))
        return true;
    return QByteArray(G_OBJECT_TYPE_NAME(device)).contains("PipeWire");
}

std::optional<CameraDevice> cameraDevice(GstDevice *device, const SystemPaths &paths)
{
    if (!device)
        return std::nullopt;
    const GstCapsPtr caps(gst_device_get_caps(device));
    if (GStreamerCameraModes::modes(caps.get()).isEmpty())
        return std::nullopt;

    const GstStructurePtr properties(gst_device_get_properties(device));
    const GCharPtr displayName(gst_device_get_display_name(device));
    CameraDevice camera;
    camera.name = displayName ? QString::fromUtf8(displayName.get()) : QString();
    camera.id = uniqueID(properties.get(), paths);
    if (camera.id.isEmpty())
        camera.id = camera.name;
    camera.isBuiltIn = isBuiltIn(properties.get(), paths);
    camera.isContinuityCamera = false;
    return camera;
}

} // namespace GStreamerDeviceInfo
