// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerCameraPlatform.h"

#include "GStreamer/GStreamerCameraSession.h"
#include "GStreamer/GStreamerDeviceInfo.h"
#include "GStreamer/GStreamerDeviceRegistry.h"
#include "GStreamer/GStreamerRuntime.h"
#include "PipeWire/PipeWireDaemonWatch.h"

namespace {

constexpr auto pipeWireProvider = "pipewiredeviceprovider";

bool hasDeviceProvider(const char *name)
{
    if (!GStreamerRuntime::ensureInitialized())
        return false;
    GstDeviceProviderFactory *factory = gst_device_provider_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

} // namespace

GStreamerCameraPlatform::GStreamerCameraPlatform(QObject *parent) : CameraPlatform(parent)
{
    m_registry = std::make_unique<GStreamerDeviceRegistry>([this] {
        // Called on a provider's thread; the notice belongs to the GUI thread. Posted calls to a
        // platform that is gone are dropped with it.
        QMetaObject::invokeMethod(this, &CameraPlatform::devicesChanged, Qt::QueuedConnection);
    });
    if (hasDeviceProvider(pipeWireProvider)) {
        GStreamerDeviceRegistry *registry = m_registry.get();
        m_pipeWireWatch = std::make_unique<PipeWireDaemonWatch>(PipeWireDaemonWatch::Handlers{
            [registry] { registry->forgetProvider(QLatin1StringView(pipeWireProvider)); },
            [registry] { registry->restartProvider(QLatin1StringView(pipeWireProvider)); },
        });
    }
}

GStreamerCameraPlatform::~GStreamerCameraPlatform()
{
    // The watch calls into the registry, so it goes first.
    m_pipeWireWatch.reset();
    m_registry.reset();
}

QList<CameraDevice> GStreamerCameraPlatform::discoverDevices() const
{
    return m_registry->cameras();
}

bool GStreamerCameraPlatform::hasListedDevices() const
{
    return m_registry->hasListed();
}

void GStreamerCameraPlatform::rescanDevices()
{
    m_registry->rescan();
}

std::optional<CameraDevice> GStreamerCameraPlatform::defaultDevice() const
{
    const QList<CameraDevice> cameras = m_registry->cameras();
    if (cameras.isEmpty())
        return std::nullopt;
    return cameras.first();
}

void GStreamerCameraPlatform::usePipeWireRemote(int fd)
{
    if (fd < 0)
        return;
    // The session's daemon is not the portal's way to PipeWire, and a second connection on the
    // portal's socket would garble the first.
    m_pipeWireWatch.reset();
    m_registry->usePipeWireRemote(fd);
}

QList<CameraControlsAddress> GStreamerCameraPlatform::controlsAddresses(const QString &deviceID) const
{
    const GstObjectPtr<GstDevice> device = m_registry->listedGstDevice(deviceID);
    if (!device)
        return {};
    QList<CameraControlsAddress> addresses;
    if (const QString node = GStreamerDeviceInfo::nodePath(device.get()); !node.isEmpty())
        addresses.append({CameraControlsAddress::Kind::v4l2Node, node});
    if (GStreamerDeviceInfo::isPipeWire(device.get())) {
        if (const QString node = GStreamerDeviceInfo::pipeWireNode(device.get()); !node.isEmpty())
            addresses.append({CameraControlsAddress::Kind::pipeWireNode, node});
    }
    return addresses;
}

std::unique_ptr<CameraSession> GStreamerCameraPlatform::createSession()
{
    return std::make_unique<GStreamerCameraSession>(*m_registry);
}
