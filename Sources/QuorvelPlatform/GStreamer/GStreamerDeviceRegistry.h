// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"
#include "GStreamer/GstHandle.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

/// The cameras GStreamer's device providers see ("Video/Source"): V4L2, PipeWire, libcamera.
///
/// Each provider is started on a thread of its own, because starting one probes what it serves
/// (opening V4L2 nodes, connecting to PipeWire) and may take a while or never end (a PipeWire daemon
/// that stopped answering): one provider that hangs keeps neither the others' cameras nor the caller
/// waiting. Providers report cameras coming and going on their own threads; the list is updated
/// there and the change callback is called there too.
///
/// Every provider is shown, even those PipeWire would hide, so that a camera PipeWire has not found
/// does not vanish; one camera seen through PipeWire and directly is listed once, as PipeWire's,
/// since PipeWire may keep the device node open for itself.
class GStreamerDeviceRegistry final
{
public:
    /// changed is called on a provider's thread after every change of the list, and once when the
    /// first listing is over.
    explicit GStreamerDeviceRegistry(std::function<void()> changed);
    /// Returns within about half a second whatever the providers do: a provider stuck starting is
    /// left to its thread, which stops it if it ever comes back.
    ~GStreamerDeviceRegistry();
    GStreamerDeviceRegistry(const GStreamerDeviceRegistry &) = delete;
    GStreamerDeviceRegistry &operator=(const GStreamerDeviceRegistry &) = delete;

    /// The cameras present, each once: in the providers' order, and within one provider in the order
    /// found. Waits for the first listing (a few seconds at most); immediate afterwards. Any thread.
    QList<CameraDevice> cameras() const;
    /// Whether the first listing is over: every provider has answered, or the time it was given has
    /// run out. Never waits.
    bool hasListed() const;

    /// The GStreamer device behind a camera id, or null when no such camera is present now.
    GstObjectPtr<GstDevice> gstDevice(const QString &deviceID) const;
    /// The same, from what the providers have listed so far: never waits for the first listing.
    GstObjectPtr<GstDevice> listedGstDevice(const QString &deviceID) const;

    /// Asks every provider for its cameras afresh, in the background: each is stopped and started
    /// again, and its cameras stay listed until it has answered. A provider still starting is asked
    /// again once it has answered.
    void rescan();
    /// The service behind the provider of that factory is gone (the PipeWire daemon quit): its
    /// cameras are dropped at once, since it can no longer tell that they went.
    void forgetProvider(const QString &factoryName);
    /// Starts the provider of that factory again (its service is back), in the background.
    void restartProvider(const QString &factoryName);
    /// From now on PipeWire's provider, and the sources its cameras make, reach PipeWire through
    /// the connected socket fd (the camera portal's remote) instead of the session's daemon. The
    /// provider is started again on it. fd must stay open while cameras are in use; GStreamer
    /// duplicates it.
    void usePipeWireRemote(int fd);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
