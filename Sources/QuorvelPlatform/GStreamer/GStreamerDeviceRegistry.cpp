// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerDeviceRegistry.h"

#include "GStreamer/GStreamerRuntime.h"

#include <QHash>

#include <algorithm>
#include <chrono>

namespace {

/// Long enough for a slow PipeWire or V4L2 probe; a machine that takes longer is listed late
/// rather than hanging the caller.
constexpr auto firstListingTimeout = std::chrono::seconds(5);

} // namespace

GStreamerDeviceRegistry::GStreamerDeviceRegistry(std::function<void()> changed) : m_changed(std::move(changed))
{
    if (!GStreamerRuntime::ensureInitialized()) {
        m_firstListingDone = true;
        return;
    }
    m_monitor = gstAdoptFloating(gst_device_monitor_new());
    gst_device_monitor_add_filter(m_monitor.get(), "Video/Source", nullptr);
    gst_device_monitor_set_show_all_devices(m_monitor.get(), TRUE);
    const GstObjectPtr<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    gst_bus_set_sync_handler(bus.get(), &GStreamerDeviceRegistry::onBusMessage, this, nullptr);
    m_startThread = std::thread([this] { startMonitor(); });
}

GStreamerDeviceRegistry::~GStreamerDeviceRegistry()
{
    if (m_startThread.joinable())
        m_startThread.join();
    if (!m_monitor)
        return;
    gst_device_monitor_stop(m_monitor.get());
    const GstObjectPtr<GstBus> bus(gst_device_monitor_get_bus(m_monitor.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

void GStreamerDeviceRegistry::startMonitor()
{
    const bool started = gst_device_monitor_start(m_monitor.get());
    GList *devices = started ? gst_device_monitor_get_devices(m_monitor.get()) : nullptr;
    // The monitor lists its devices newest first; the application lists them in the order found.
    devices = g_list_reverse(devices);
    for (GList *item = devices; item; item = item->next)
        deviceAdded(GST_DEVICE(item->data));
    g_list_free_full(devices, gst_object_unref);
    {
        const std::lock_guard lock(m_mutex);
        m_firstListingDone = true;
    }
    m_listed.notify_all();
    m_changed();
}

GstBusSyncReply GStreamerDeviceRegistry::onBusMessage(GstBus *, GstMessage *message, gpointer self)
{
    auto *registry = static_cast<GStreamerDeviceRegistry *>(self);
    GstDevice *device = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(message, &device);
        registry->deviceAdded(device);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(message, &device);
        registry->deviceRemoved(device);
        break;
    case GST_MESSAGE_DEVICE_CHANGED: {
        GstDevice *previous = nullptr;
        gst_message_parse_device_changed(message, &device, &previous);
        registry->deviceRemoved(previous);
        registry->deviceAdded(device);
        if (previous)
            gst_object_unref(previous);
        break;
    }
    default:
        break;
    }
    if (device) {
        gst_object_unref(device);
        registry->m_changed();
    }
    // Nothing reads the monitor's bus otherwise, so messages are handled here and dropped.
    // A sync handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GStreamerDeviceRegistry::deviceAdded(GstDevice *device)
{
    if (!device)
        return;
    // Reading the camera's facts may touch sysfs; do it before taking the lock.
    std::optional<CameraDevice> camera = GStreamerDeviceInfo::cameraDevice(device);
    if (!camera)
        return;
    const bool viaPipeWire = GStreamerDeviceInfo::isPipeWire(device);
    const std::lock_guard lock(m_mutex);
    const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                   [&](const Entry &entry) { return entry.device.get() == device; });
    if (!known)
        m_entries.push_back({gstRef(device), std::move(*camera), viaPipeWire});
}

void GStreamerDeviceRegistry::deviceRemoved(GstDevice *device)
{
    if (!device)
        return;
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [&](const Entry &entry) { return entry.device.get() == device; });
}

void GStreamerDeviceRegistry::waitForFirstListing(std::unique_lock<std::mutex> &lock) const
{
    m_listed.wait_for(lock, firstListingTimeout, [this] { return m_firstListingDone; });
}

QList<const GStreamerDeviceRegistry::Entry *> GStreamerDeviceRegistry::visibleEntries() const
{
    QList<const Entry *> visible;
    QHash<QString, qsizetype> positionByID;
    for (const Entry &entry : m_entries) {
        const auto known = positionByID.constFind(entry.camera.id);
        if (known == positionByID.constEnd()) {
            positionByID.insert(entry.camera.id, visible.size());
            visible.append(&entry);
            continue;
        }
        const Entry *&kept = visible[*known];
        if (entry.viaPipeWire && !kept->viaPipeWire)
            kept = &entry;
    }
    return visible;
}

QList<CameraDevice> GStreamerDeviceRegistry::cameras() const
{
    std::unique_lock lock(m_mutex);
    waitForFirstListing(lock);
    QList<CameraDevice> result;
    for (const Entry *entry : visibleEntries())
        result.append(entry->camera);
    return result;
}

GstObjectPtr<GstDevice> GStreamerDeviceRegistry::gstDevice(const QString &deviceID) const
{
    std::unique_lock lock(m_mutex);
    waitForFirstListing(lock);
    for (const Entry *entry : visibleEntries()) {
        if (entry->camera.id == deviceID)
            return gstRef(entry->device.get());
    }
    return nullptr;
}
