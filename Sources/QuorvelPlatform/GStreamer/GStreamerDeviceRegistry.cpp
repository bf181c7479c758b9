// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerDeviceRegistry.h"

#include "GStreamer/GStreamerDeviceInfo.h"
#include "GStreamer/GStreamerRuntime.h"

#include <QHash>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// Long enough for a slow PipeWire or V4L2 probe; a provider that takes longer is listed late
/// rather than holding everyone up.
constexpr auto firstListingTimeout = std::chrono::seconds(5);
/// How long the registry's end waits for its providers to stop.
constexpr auto stopAllowance = std::chrono::milliseconds(500);

constexpr const char *cameraClasses = "Video/Source";
constexpr auto pipeWireProvider = QLatin1StringView("pipewiredeviceprovider");

struct Entry {
    GstObjectPtr<GstDevice> device;
    CameraDevice camera;
    bool viaPipeWire = false;
    /// The V4L2 node the camera is read from, whichever provider reports it; empty when unknown.
    QString nodePath;
};

std::optional<Entry> makeEntry(GstDevice *device)
{
    if (!device || !gst_device_has_classes(device, cameraClasses))
        return std::nullopt;
    // Reading the camera's facts may touch sysfs and udev; callers do it outside the lock.
    std::optional<CameraDevice> camera = GStreamerDeviceInfo::cameraDevice(device);
    if (!camera)
        return std::nullopt;
    return Entry{gstRef(device), std::move(*camera), GStreamerDeviceInfo::isPipeWire(device),
                 GStreamerDeviceInfo::nodePath(device)};
}

/// The bus of a provider is one per process, as the provider is; the registry that installed its
/// handler last owns it, and only the owner takes it away again.
std::mutex busOwnersMutex;
std::map<GstBus *, const void *> busOwners;

} // namespace

/// One provider and what it has said. Belongs to the registry's shared state; touched under its mutex
/// unless said otherwise.
struct ProviderSlot {
    GStreamerDeviceRegistry::Shared *shared = nullptr;
    QString factoryName;
    /// Set once, before the slot's thread starts.
    GstObjectPtr<GstDeviceProvider> provider;

    /// A (re)start has been asked for and not begun.
    bool startWanted = true;
    /// Started by this slot, and not stopped since.
    bool running = false;
    /// Has answered once since the registry began: started, or failed to.
    bool answered = false;
    /// While restarting, the cameras of the previous run stand in for the new ones.
    bool showingPrevious = false;
    /// The slot's thread has ended.
    bool finished = false;
    std::vector<Entry> entries;
    std::vector<Entry> previous;
    std::thread thread;

    const std::vector<Entry> &shown() const { return showingPrevious ? previous : entries; }
};

struct GStreamerDeviceRegistry::Shared {
    std::mutex mutex;
    /// Wakes the slots' threads for work or for the end, and the callers waiting for the first listing.
    std::condition_variable wake;
    std::function<void()> changed;
    bool closing = false;
    Clock::time_point listingDeadline;
    std::vector<std::unique_ptr<ProviderSlot>> slots;
    std::thread deadlineThread;

    bool everyProviderAnswered() const
    {
        return std::all_of(slots.cbegin(), slots.cend(), [](const auto &slot) { return slot->answered; });
    }
    bool firstListingOver() const { return everyProviderAnswered() || Clock::now() >= listingDeadline; }

    /// With mutex held. The callback only posts a notice, so it may run under the lock.
    void notifyChanged() const
    {
        if (changed)
            changed();
    }

    ProviderSlot *slotFor(const QString &factoryName) const
    {
        for (const auto &slot : slots) {
            if (slot->factoryName == factoryName)
                return slot.get();
        }
        return nullptr;
    }

    /// With mutex held: one entry per camera, in the providers' order. One camera reached through
    /// PipeWire and directly (the same id, or the same device node) is PipeWire's entry under the
    /// direct entry's id and name, which the settings know it by.
    struct Visible {
        const Entry *entry;
        CameraDevice camera;
    };
    QList<Visible> visibleEntries() const
    {
        QList<Visible> visible;
        QHash<QString, qsizetype> positionByID;
        QHash<QString, qsizetype> positionByNode;
        for (const auto &slot : slots) {
            for (const Entry &entry : slot->shown()) {
                std::optional<qsizetype> known;
                if (const auto byID = positionByID.constFind(entry.camera.id); byID != positionByID.constEnd())
                    known = *byID;
                else if (const auto byNode = positionByNode.constFind(entry.nodePath);
                         !entry.nodePath.isEmpty() && byNode != positionByNode.constEnd())
                    known = *byNode;
                if (!known) {
                    positionByID.insert(entry.camera.id, visible.size());
                    if (!entry.nodePath.isEmpty())
                        positionByNode.insert(entry.nodePath, visible.size());
                    visible.append({&entry, entry.camera});
                    continue;
                }
                Visible &kept = visible[*known];
                if (entry.viaPipeWire && !kept.entry->viaPipeWire) {
                    kept.entry = &entry;
                } else if (!entry.viaPipeWire && kept.entry->viaPipeWire) {
                    kept.camera = entry.camera;
                }
            }
        }
        return visible;
    }
};

namespace {

void addEntry(std::vector<Entry> &entries, Entry entry)
{
    const bool known = std::any_of(entries.cbegin(), entries.cend(),
                                   [&](const Entry &existing) { return existing.device == entry.device; });
    if (!known)
        entries.push_back(std::move(entry));
}

void removeEntry(std::vector<Entry> &entries, GstDevice *device)
{
    std::erase_if(entries, [&](const Entry &entry) { return entry.device.get() == device; });
}

GstBusSyncReply onProviderMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *slot = static_cast<ProviderSlot *>(data);
    GstDevice *added = nullptr;
    GstDevice *removed = nullptr;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
        gst_message_parse_device_added(message, &added);
        break;
    case GST_MESSAGE_DEVICE_REMOVED:
        gst_message_parse_device_removed(message, &removed);
        break;
    case GST_MESSAGE_DEVICE_CHANGED:
        gst_message_parse_device_changed(message, &added, &removed);
        break;
    default:
        break;
    }
    if (added || removed) {
        std::optional<Entry> entry = makeEntry(added);
        {
            const std::lock_guard lock(slot->shared->mutex);
            if (removed)
                removeEntry(slot->entries, removed);
            if (entry)
                addEntry(slot->entries, std::move(*entry));
            if (!slot->showingPrevious)
                slot->shared->notifyChanged();
        }
        if (added)
            gst_object_unref(added);
        if (removed)
            gst_object_unref(removed);
    }
    // Nothing reads a provider's bus otherwise, so messages are handled here and dropped. A sync
    // handler that drops a message owns it.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void installBusHandler(ProviderSlot &slot)
{
    const GstObjectPtr<GstBus> bus(gst_device_provider_get_bus(slot.provider.get()));
    const std::lock_guard lock(busOwnersMutex);
    busOwners[bus.get()] = &slot;
    gst_bus_set_sync_handler(bus.get(), &onProviderMessage, &slot, nullptr);
}

void removeBusHandler(ProviderSlot &slot)
{
    const GstObjectPtr<GstBus> bus(gst_device_provider_get_bus(slot.provider.get()));
    const std::lock_guard lock(busOwnersMutex);
    const auto owner = busOwners.find(bus.get());
    if (owner == busOwners.end() || owner->second != &slot)
        return;
    busOwners.erase(owner);
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

/// A slot's thread: starts its provider, and again whenever asked, until the registry ends. Holds
/// the shared state, so a provider that never comes back keeps nothing it uses from being freed.
void runSlot(std::shared_ptr<GStreamerDeviceRegistry::Shared> shared, ProviderSlot *slot)
{
    installBusHandler(*slot);
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->closing || slot->startWanted; });
        if (shared->closing)
            break;
        slot->startWanted = false;
        const bool restarting = slot->running;
        if (restarting) {
            slot->previous = std::move(slot->entries);
            slot->entries.clear();
            slot->showingPrevious = true;
            slot->running = false;
        }
        lock.unlock();

        // Only a provider's last user stops it for real, and only a real start probes anew.
        if (restarting)
            gst_device_provider_stop(slot->provider.get());
        const bool started = gst_device_provider_start(slot->provider.get());
        std::vector<Entry> found;
        if (started) {
            GList *devices = gst_device_provider_get_devices(slot->provider.get());
            for (GList *item = devices; item; item = item->next) {
                if (std::optional<Entry> entry = makeEntry(GST_DEVICE(item->data)))
                    found.push_back(std::move(*entry));
            }
            g_list_free_full(devices, gst_object_unref);
        }

        lock.lock();
        slot->running = started;
        for (Entry &entry : found)
            addEntry(slot->entries, std::move(entry));
        slot->previous.clear();
        slot->showingPrevious = false;
        slot->answered = true;
        shared->notifyChanged();
        shared->wake.notify_all();
    }
    // PipeWire's provider (0.3.65) may free its registry proxy a second time when it is stopped for
    // good, after sources have shared its connection or after that connection broke; it is left
    // started for the rest of the process instead, as every provider is at the end of the run.
    const bool running = std::exchange(slot->running, false) && slot->factoryName != pipeWireProvider;
    lock.unlock();

    if (running)
        gst_device_provider_stop(slot->provider.get());
    removeBusHandler(*slot);

    lock.lock();
    slot->finished = true;
    shared->wake.notify_all();
}

/// The factories of the providers that list cameras, best ranked first.
std::vector<GstObjectPtr<GstDeviceProvider>> cameraProviders()
{
    std::vector<GstObjectPtr<GstDeviceProvider>> providers;
    GList *factories = gst_device_provider_factory_list_get_device_providers(GstRank(1));
    for (GList *item = factories; item; item = item->next) {
        auto *factory = GST_DEVICE_PROVIDER_FACTORY(item->data);
        if (!gst_device_provider_factory_has_classes(factory, cameraClasses))
            continue;
        if (GstDeviceProvider *provider = gst_device_provider_factory_get(factory))
            providers.emplace_back(provider);
    }
    gst_plugin_feature_list_free(factories);
    return providers;
}

} // namespace

GStreamerDeviceRegistry::GStreamerDeviceRegistry(std::function<void()> changed) : m_shared(std::make_shared<Shared>())
{
    m_shared->changed = std::move(changed);
    m_shared->listingDeadline = Clock::now() + firstListingTimeout;
    if (!GStreamerRuntime::ensureInitialized())
        return;
    for (GstObjectPtr<GstDeviceProvider> &provider : cameraProviders()) {
        auto slot = std::make_unique<ProviderSlot>();
        slot->shared = m_shared.get();
        slot->factoryName = QString::fromUtf8(GST_OBJECT_NAME(gst_device_provider_get_factory(provider.get())));
        slot->provider = std::move(provider);
        m_shared->slots.push_back(std::move(slot));
    }
    // The slots are complete before any thread looks at them.
    for (const auto &slot : m_shared->slots)
        slot->thread = std::thread(runSlot, m_shared, slot.get());

    // When a provider is still starting as the first listing's time runs out, the others' cameras are
    // what there is: that ends the first listing too, and is worth a notice.
    m_shared->deadlineThread = std::thread([shared = m_shared.get()] {
        std::unique_lock lock(shared->mutex);
        const bool ended = shared->wake.wait_until(
            lock, shared->listingDeadline, [shared] { return shared->closing || shared->everyProviderAnswered(); });
        if (!ended)
            shared->notifyChanged();
    });
}

GStreamerDeviceRegistry::~GStreamerDeviceRegistry()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->closing = true;
        m_shared->changed = nullptr;
    }
    m_shared->wake.notify_all();
    if (m_shared->deadlineThread.joinable())
        m_shared->deadlineThread.join();

    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait_for(lock, stopAllowance, [this] {
        return std::all_of(m_shared->slots.cbegin(), m_shared->slots.cend(),
                           [](const auto &slot) { return slot->finished; });
    });
    for (const auto &slot : m_shared->slots) {
        if (!slot->thread.joinable())
            continue;
        if (slot->finished) {
            // Finished threads only have their last unlock left.
            lock.unlock();
            slot->thread.join();
            lock.lock();
        } else {
            slot->thread.detach();
        }
    }
}

bool GStreamerDeviceRegistry::hasListed() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->firstListingOver();
}

QList<CameraDevice> GStreamerDeviceRegistry::cameras() const
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait_until(lock, m_shared->listingDeadline, [this] { return m_shared->everyProviderAnswered(); });
    QList<CameraDevice> result;
    for (const Shared::Visible &visible : m_shared->visibleEntries())
        result.append(visible.camera);
    return result;
}

GstObjectPtr<GstDevice> GStreamerDeviceRegistry::gstDevice(const QString &deviceID) const
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->wake.wait_until(lock, m_shared->listingDeadline, [this] { return m_shared->everyProviderAnswered(); });
    for (const Shared::Visible &visible : m_shared->visibleEntries()) {
        if (visible.camera.id == deviceID)
            return gstRef(visible.entry->device.get());
    }
    return nullptr;
}

GstObjectPtr<GstDevice> GStreamerDeviceRegistry::listedGstDevice(const QString &deviceID) const
{
    const std::lock_guard lock(m_shared->mutex);
    for (const Shared::Visible &visible : m_shared->visibleEntries()) {
        if (visible.camera.id == deviceID)
            return gstRef(visible.entry->device.get());
    }
    return nullptr;
}

void GStreamerDeviceRegistry::rescan()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        for (const auto &slot : m_shared->slots)
            slot->startWanted = true;
    }
    m_shared->wake.notify_all();
}

void GStreamerDeviceRegistry::forgetProvider(const QString &factoryName)
{
    const std::lock_guard lock(m_shared->mutex);
    ProviderSlot *slot = m_shared->slotFor(factoryName);
    if (!slot || (slot->entries.empty() && slot->previous.empty()))
        return;
    slot->entries.clear();
    slot->previous.clear();
    m_shared->notifyChanged();
}

void GStreamerDeviceRegistry::restartProvider(const QString &factoryName)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        ProviderSlot *slot = m_shared->slotFor(factoryName);
        if (!slot)
            return;
        slot->startWanted = true;
    }
    m_shared->wake.notify_all();
}

void GStreamerDeviceRegistry::usePipeWireRemote(int fd)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        ProviderSlot *slot = m_shared->slotFor(pipeWireProvider);
        if (!slot)
            return;
        // Read at the provider's next start, and handed to every device it makes from then on.
        g_object_set(slot->provider.get(), "fd", fd, nullptr);
        slot->startWanted = true;
    }
    m_shared->wake.notify_all();
}
