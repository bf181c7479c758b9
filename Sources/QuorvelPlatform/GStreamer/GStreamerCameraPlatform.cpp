// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerCameraPlatform.h"

#include "GStreamer/GStreamerCameraSession.h"
#include "GStreamer/GStreamerDeviceRegistry.h"

GStreamerCameraPlatform::GStreamerCameraPlatform(QObject *parent) : QObject(parent)
{
    m_registry = std::make_unique<GStreamerDeviceRegistry>([this] {
        // Called on a provider's thread; the handler belongs to the GUI thread. Posted calls to a
        // platform that is gone are dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_changeHandler)
                    m_changeHandler();
            },
            Qt::QueuedConnection);
    });
}

GStreamerCameraPlatform::~GStreamerCameraPlatform() = default;

QList<CameraDevice> GStreamerCameraPlatform::discoverDevices() const
{
    return m_registry->cameras();
}

std::optional<CameraDevice> GStreamerCameraPlatform::defaultDevice() const
{
    const QList<CameraDevice> cameras = m_registry->cameras();
    if (cameras.isEmpty())
        return std::nullopt;
    return cameras.first();
}

void GStreamerCameraPlatform::setDeviceChangeHandler(std::function<void()> handler)
{
    m_changeHandler = std::move(handler);
}

std::unique_ptr<CameraSession> GStreamerCameraPlatform::createSession()
{
    return std::make_unique<GStreamerCameraSession>(*m_registry);
}
