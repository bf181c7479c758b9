// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"

#include <QString>

#include <gst/gst.h>

#include <functional>
#include <optional>

/// What the application knows of a GStreamer device: its stable id, its name, whether it is built
/// in, and whether it can show a picture at all.
namespace GStreamerDeviceInfo {

/// What udev knows of a V4L2 device node, as the V4L2 provider reports it (ID_SERIAL, ID_PATH).
struct NodeFacts {
    QString serial;
    QString busPath;
};

/// udev's facts of the node at path (/dev/videoN); empty when udev does not know it.
NodeFacts udevNodeFacts(const QString &path);

/// Where the machine's device tree is (so tests can give a made-up one).
struct SystemPaths {
    QString sysClassVideo4Linux = QStringLiteral("/sys/class/video4linux");
    std::function<NodeFacts(const QString &path)> nodeFacts = udevNodeFacts;
};

/// The camera a device stands for, or none when it cannot show a picture (no video modes, or
/// 8-bit grey only, like an infrared face-login camera).
std::optional<CameraDevice> cameraDevice(GstDevice *device, const SystemPaths &paths = {});

/// The id that names the same camera each time it is found, whichever provider reports it and
/// whichever /dev/videoN it got: the udev serial with the node's index within its camera; without a
/// serial, the udev bus path with the index; libcamera's own id; only then the device path. A camera
/// that PipeWire serves from a V4L2 node names only the node; its udev facts are looked up, so that
/// it gets the id the V4L2 provider gives the same camera.
QString uniqueID(const GstStructure *properties, const SystemPaths &paths = {});

/// True for a camera built into the machine: its USB device is marked fixed (not removable), or
/// libcamera places it at the front or back of the machine.
bool isBuiltIn(const GstStructure *properties, const SystemPaths &paths = {});

/// The V4L2 device node a device reads from, whichever provider reports it; empty when there is none.
QString nodePath(GstDevice *device);

/// Devices that PipeWire reports, which the application prefers to the same camera seen directly.
bool isPipeWire(GstDevice *device);

/// How PipeWire names the node of a device it reports: its object serial as a decimal number,
/// which no other node ever gets, else its node name; empty when it gives neither.
QString pipeWireNode(GstDevice *device);

} // namespace GStreamerDeviceInfo
