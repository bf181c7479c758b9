// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerDeviceInfo.h"

#include "GStreamer/GStreamerCameraModes.h"
#include "GStreamer/GstHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libudev.h>

#include <memory>

namespace GStreamerDeviceInfo {

namespace {

// Turns the properties GStreamer reports for a device into the facts the application keeps about a
// camera. cameraDevice drops devices without usable modes, then has uniqueID and isBuiltIn work
// from one and the same property structure. The text helpers trim what they read and return an
// empty string for anything missing, so each fallback is a plain isEmpty test and a null structure
// acts like one without properties. Sysfs and udev are read anew on each call, so callers should
// expect file access and hold no contended lock meanwhile.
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
    // Sysfs ends its attributes with a newline; trimming turns "0\n" into "0", fit for comparing
    // or for use in an id. An unreadable file and an empty one look the same to callers.
    return QString::fromUtf8(file.read(256)).trimmed();
}

/// The device node's directory in sysfs: from the provider's sysfs path, else from /dev/videoN.
QString sysfsDirectory(const GstStructure *properties, const SystemPaths &paths)
{
    const QString sysfs = stringProperty(properties, "sysfs.path");
    if (!sysfs.isEmpty())
        return sysfs;
    const QString node = firstProperty(properties, {"device.path", "api.v4l2.path"});
    // Anchored at both ends so that only a plain node name is put into the sysfs path:
    // "/dev/video2" yields "video2", while a path such as "/dev/v4l/by-id/x" yields no directory
    // at all.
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
    // An unknown index counts as 0, so an id built from a serial or bus path has the same form
    // whether or not sysfs could be read.
    return index.isEmpty() ? QStringLiteral("0") : index;
}

struct UdevUnref {
    void operator()(udev *context) const { udev_unref(context); }
};
struct UdevDeviceUnref {
    void operator()(udev_device *device) const { udev_device_unref(device); }
};

QString udevProperty(udev_device *device, const char *key)
{
    const char *value = udev_device_get_property_value(device, key);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

} // namespace

NodeFacts udevNodeFacts(const QString &path)
{
    static const QRegularExpression videoNode(QStringLiteral("^/dev/(video[0-9]+)$"));
    const QRegularExpressionMatch match = videoNode.match(path);
    if (!match.hasMatch())
        return {};
    // Declared before the device, so the context is released after it on every return.
    const std::unique_ptr<udev, UdevUnref> context(udev_new());
    if (!context)
        return {};
    // udev looks the node up by its kernel name, "video2", not by its path, hence the captured
    // part of the match.
    const std::unique_ptr<udev_device, UdevDeviceUnref> device(
        udev_device_new_from_subsystem_sysname(context.get(), "video4linux", match.captured(1).toUtf8().constData()));
    if (!device)
        return {};
    // As the V4L2 provider reads them: the bus path falls back to the sysfs path.
    NodeFacts facts;
    facts.serial = udevProperty(device.get(), "ID_SERIAL");
    facts.busPath = udevProperty(device.get(), "ID_PATH");
    if (facts.busPath.isEmpty()) {
        const char *sysfs = udev_device_get_syspath(device.get());
        facts.busPath = sysfs ? QString::fromUtf8(sysfs) : QString();
    }
    return facts;
}

QString uniqueID(const GstStructure *properties, const SystemPaths &paths)
{
    QString serial = stringProperty(properties, "device.serial");
    QString busPath = firstProperty(properties, {"device.bus_path", "device.bus-path"});
    const QString pipeWireNode = stringProperty(properties, "api.v4l2.path");
    // The lookup runs only when the provider gave neither fact; a serial or a bus path alone is
    // enough for an id. Testing nodeFacts matters because calling an empty std::function throws.
    if (serial.isEmpty() && busPath.isEmpty() && !pipeWireNode.isEmpty() && paths.nodeFacts) {
        const NodeFacts facts = paths.nodeFacts(pipeWireNode);
        serial = facts.serial;
        busPath = facts.busPath;
    }
    // The registry merges entries with equal ids, so the format must not depend on the provider.
    // Serial "CAM12" at index 0 gives "CAM12-video-index0"; the index keeps apart two nodes of one
    // device that share a serial.
    if (!serial.isEmpty())
        return serial + QStringLiteral("-video-index") + videoIndex(properties, paths);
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
        // The first ancestor with a value decides, and the walk goes no higher: "removable" and
        // "unknown" both mean not built in.
        if (!removable.isEmpty())
            return removable == QLatin1StringView("fixed");
        current = QFileInfo(current).path();
    }
    return false;
}

QString nodePath(GstDevice *device)
{
    const GstStructurePtr properties(gst_device_get_properties(device));
    return firstProperty(properties.get(), {"device.path", "api.v4l2.path"});
}

bool isPipeWire(GstDevice *device)
{
    const GstStructurePtr properties(gst_device_get_properties(device));
    if (stringProperty(properties.get(), "device.api") == QLatin1StringView("pipewire"))
        return true;
    // Devices that don't name their API are recognised by their GObject type name instead.
    return QByteArray(G_OBJECT_TYPE_NAME(device)).contains("PipeWire");
}

QString pipeWireNode(GstDevice *device)
{
    const GstStructurePtr properties(gst_device_get_properties(device));
    if (!properties)
        return QString();
    // Given as a string or a number, depending on the PipeWire version.
    if (const GValue *serial = gst_structure_get_value(properties.get(), "object.serial")) {
        GValue text = G_VALUE_INIT;
        g_value_init(&text, G_TYPE_STRING);
        QString result;
        // The transform accepts a string or an integer value alike. The text is copied into result
        // before the GValue that owns it is unset.
        if (g_value_transform(serial, &text) && g_value_get_string(&text))
            result = QString::fromUtf8(g_value_get_string(&text)).trimmed();
        g_value_unset(&text);
        bool isNumber = false;
        result.toULongLong(&isNumber);
        // Only a serial that parses as an unsigned number is used: "57" is returned, while "abc"
        // or a failed transform falls through to the node name.
        if (isNumber)
            return result;
    }
    return stringProperty(properties.get(), "node.name");
}

std::optional<CameraDevice> cameraDevice(GstDevice *device, const SystemPaths &paths)
{
    if (!device)
        return std::nullopt;
    const GstCapsPtr caps(gst_device_get_caps(device));
    // Checked first, so a device that can't show a picture costs no sysfs or udev reads.
    if (GStreamerCameraModes::modes(caps.get()).isEmpty())
        return std::nullopt;

    const GstStructurePtr properties(gst_device_get_properties(device));
    const GCharPtr displayName(gst_device_get_display_name(device));
    CameraDevice camera;
    camera.name = displayName ? QString::fromUtf8(displayName.get()) : QString();
    camera.id = uniqueID(properties.get(), paths);
    // The display name is the last resort when no property identifies the device; without a name
    // either, the id stays empty.
    if (camera.id.isEmpty())
        camera.id = camera.name;
    camera.isBuiltIn = isBuiltIn(properties.get(), paths);
    camera.isContinuityCamera = false;
    return camera;
}

} // namespace GStreamerDeviceInfo
