// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraDevice.h"
#include "GStreamer/GStreamerDeviceInfo.h"
#include "GStreamer/GstHandle.h"

#include <QList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// The cameras a GStreamer device monitor for "Video/Source" sees.
///
/// The monitor starts on a thread of its own, because starting it probes every provider (opening
/// V4L2 nodes, connecting to PipeWire) and can take a while; reading the list waits for that first
/// listing once and is immediate afterwards. Providers report cameras coming and going on their own
/// threads; the list is updated there and the change callback is called there too.
///
/// Every provider is shown, even those PipeWire would hide, so that a camera PipeWire has not found
/// does not vanish; one camera seen through PipeWire and directly is listed once, as PipeWire's.
class GStreamerDeviceRegistry final
{
public:
    /// changed is called on a provider's thread after every change of the list.
    explicit GStreamerDeviceRegistry(std::function<void()> changed);
    ~GStreamerDeviceRegistry();
    GStreamerDeviceRegistry(const GStreamerDeviceRegistry &) = delete;
    GStreamerDeviceRegistry &operator=(const GStreamerDeviceRegistry &) = delete;

    /// The cameras present, each once, in the order they were found. Safe on any thread.
    QList<CameraDevice> cameras() const;

    /// The GStreamer device behind a camera id, or null when no such camera is present now.
    GstObjectPtr<GstDevice> gstDevice(const QString &deviceID) const;

private:
    struct Entry {
        GstObjectPtr<GstDevice> device;
        CameraDevice camera;
        bool viaPipeWire = false;
    };

    void startMonitor();
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    void deviceAdded(GstDevice *device);
    void deviceRemoved(GstDevice *device);
    /// Waits for the first listing; returns with m_mutex held through lock.
    void waitForFirstListing(std::unique_lock<std::mutex> &lock) const;
    /// The entries as the application sees them: one per camera, PipeWire's preferred.
    QList<const Entry *> visibleEntries() const;
    std::function<void()> m_changed;
    GstObjectPtr<GstDeviceMonitor> m_monitor;
    std::thread m_startThread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_listed;
    bool m_firstListingDone = false;
    std::vector<Entry> m_entries;
};
