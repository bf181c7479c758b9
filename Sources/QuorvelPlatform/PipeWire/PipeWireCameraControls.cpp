// SPDX-License-Identifier: MIT
#include "PipeWire/PipeWireCameraControls.h"

#include "Camera/CameraControlCatalog.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/result.h>

#include <QHash>
#include <QMap>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>

#include <unistd.h>

namespace {

/// How long a call waits for the daemon: a round trip is a few milliseconds, a camera's write
/// through the session manager's process a few more.
constexpr int64_t answerTimeoutNs = 3 * SPA_NSEC_PER_SEC;

/// The V4L2 ids (kernel ABI) of the controls PipeWire's V4L2 source gives a named property.
constexpr quint32 v4l2Exposure = CameraControlCatalog::userClassBase + 17;

// Gives 0 for a property without a fixed V4L2 counterpart, which parsePropInfo takes as a reason
// to drop it. SPA_PROP_exposure is left out on purpose of this table: its id depends on the node's
// other properties, and v4l2IdFor settles it.
quint32 v4l2IdForNamedProp(uint32_t propId)
{
    switch (propId) {
    case SPA_PROP_brightness:
        return CameraControlCatalog::brightness;
    case SPA_PROP_contrast:
        return CameraControlCatalog::contrast;
    case SPA_PROP_saturation:
        return CameraControlCatalog::saturation;
    case SPA_PROP_hue:
        return CameraControlCatalog::hue;
    case SPA_PROP_gamma:
        return CameraControlCatalog::gamma;
    case SPA_PROP_gain:
        return CameraControlCatalog::gain;
    case SPA_PROP_sharpness:
        return CameraControlCatalog::sharpness;
    default:
        return 0;
    }
}

// One property as the node describes it. propId is the key for values and writes, and boolValued
// tells setValue which pod type to send. The control's id and current value are filled in later,
// by describedLocked.
struct PropInfo {
    uint32_t propId = 0;
    bool boolValued = false;
    CameraControl control;
};

/// A control as PipeWire's V4L2 source describes it, or none for a property that is no control
/// (the device path and the like) or of a kind it does not publish.
std::optional<PropInfo> parsePropInfo(const spa_pod *param)
{
    // The cast to spa_pod_object below relies on this check.
    if (!spa_pod_is_object_type(param, SPA_TYPE_OBJECT_PropInfo))
        return std::nullopt;
    const auto *object = reinterpret_cast<const spa_pod_object *>(param);
    PropInfo info;
    const spa_pod_prop *idProp = spa_pod_object_find_prop(object, nullptr, SPA_PROP_INFO_id);
    if (!idProp || spa_pod_get_id(&idProp->value, &info.propId) < 0)
        return std::nullopt;
    // Below the custom range only properties with a V4L2 counterpart pass, plus exposure. Custom
    // ones all pass here and are sorted out by their type further down.
    if (info.propId < SPA_PROP_START_CUSTOM && !v4l2IdForNamedProp(info.propId) && info.propId != SPA_PROP_exposure)
        return std::nullopt;
    // The description is preferred and the name is the fallback: the first of the two that holds a
    // string wins. With neither, reportedName stays empty.
    for (const uint32_t key : {uint32_t(SPA_PROP_INFO_description), uint32_t(SPA_PROP_INFO_name)}) {
        const char *name = nullptr;
        const spa_pod_prop *nameProp = spa_pod_object_find_prop(object, nullptr, key);
        if (nameProp && spa_pod_get_string(&nameProp->value, &name) == 0 && name) {
            info.control.reportedName = QString::fromUtf8(name);
            break;
        }
    }
    const spa_pod_prop *typeProp = spa_pod_object_find_prop(object, nullptr, SPA_PROP_INFO_type);
    if (!typeProp)
        return std::nullopt;
    uint32_t valueCount = 0;
    uint32_t choice = SPA_CHOICE_None;
    // A plain value comes back as itself with a count of 1 and SPA_CHOICE_None, so the code below
    // handles plain values and choices alike.
    const spa_pod *values = spa_pod_get_values(&typeProp->value, &valueCount, &choice);
    if (valueCount == 0)
        return std::nullopt;
    // A choice's values are bodies of the child's size, one after the other.
    const auto intAt = [&](uint32_t index) -> qint64 {
        // An index past the end reads as 0 rather than beyond the pod, as when a choice carries
        // fewer values than its kind calls for. With 4-byte values, index 2 is read from byte 8 of
        // the body.
        if (index >= valueCount || values->size < sizeof(int32_t))
            return 0;
        int32_t value = 0;
        std::memcpy(&value, SPA_PTROFF(SPA_POD_BODY_CONST(values), index * values->size, const void), sizeof(value));
        return value;
    };
    CameraControl &control = info.control;
    if (spa_pod_is_bool(values)) {
        bool value = false;
        spa_pod_get_bool(values, &value);
        info.boolValued = true;
        control.type = CameraControlType::boolean;
        control.minimum = 0;
        control.maximum = 1;
        control.defaultValue = value ? 1 : 0;
    } else if (spa_pod_is_int(values)) {
        // The first value of a choice is its default. A range goes on with minimum and maximum,
        // and a step choice adds the step: 128, 0, 255, 5 means default 128, from 0 to 255 in
        // steps of 5.
        control.defaultValue = intAt(0);
        const spa_pod_prop *labels = spa_pod_object_find_prop(object, nullptr, SPA_PROP_INFO_labels);
        if (choice == SPA_CHOICE_Enum && labels && spa_pod_is_struct(&labels->value)) {
            control.type = CameraControlType::menu;
            spa_pod_parser parser;
            // The labels are a flat struct of integer and string in turn, such as 0, "Disabled",
            // 1, "50 Hz". The loop ends at the first pair that is incomplete or of other types.
            spa_pod_parser_pod(&parser, &labels->value);
            spa_pod_frame frame;
            spa_pod_parser_push_struct(&parser, &frame);
            int32_t index = 0;
            const char *label = nullptr;
            while (spa_pod_parser_get_int(&parser, &index) == 0 && spa_pod_parser_get_string(&parser, &label) == 0)
                control.menuItems.append({index, QString::fromUtf8(label)});
            if (!control.menuItems.isEmpty()) {
                // The bounds are the first and last entries in the order the node lists them; the
                // entries are not sorted here.
                control.minimum = control.menuItems.constFirst().index;
                control.maximum = control.menuItems.constLast().index;
            }
        } else {
            control.type = CameraControlType::integer;
            // A plain value without a choice leaves no room to move: minimum and maximum both
            // become the default.
            control.minimum = choice == SPA_CHOICE_None ? control.defaultValue : intAt(1);
            control.maximum = choice == SPA_CHOICE_None ? control.defaultValue : intAt(2);
            // A step of 0 or less is raised to 1.
            control.step = choice == SPA_CHOICE_Step ? std::max<qint64>(intAt(3), 1) : 1;
        }
    } else {
        return std::nullopt;
    }
    return info;
}

/// Whether a named property stands for V4L2's exposure or its absolute exposure time: PipeWire
/// 0.3's V4L2 source named the former, later ones the latter. The kernel names them "Exposure" and
/// "Exposure Time, Absolute"; a node that lists the absolute one as a custom property names the
/// other.
quint32 v4l2IdFor(const PropInfo &info, const std::set<uint32_t> &propIds)
{
    // Custom properties carry the V4L2 id as their offset from SPA_PROP_START_CUSTOM, so
    // subtracting the start gives it back.
    if (info.propId >= SPA_PROP_START_CUSTOM)
        return info.propId - SPA_PROP_START_CUSTOM;
    if (info.propId != SPA_PROP_exposure)
        return v4l2IdForNamedProp(info.propId);
    // The answer depends on the whole set of the node's properties, so onDone calls this only
    // after all of them have been collected.
    if (propIds.count(SPA_PROP_START_CUSTOM + CameraControlCatalog::exposureAbsolute) > 0 ||
        info.control.reportedName.compare(QLatin1String("Exposure"), Qt::CaseInsensitive) == 0)
        return v4l2Exposure;
    return CameraControlCatalog::exposureAbsolute;
}

/// The control values a Props param holds, by property id.
QHash<uint32_t, qint64> parseProps(const spa_pod *param)
{
    QHash<uint32_t, qint64> values;
    if (!spa_pod_is_object_type(param, SPA_TYPE_OBJECT_Props))
        return values;
    const auto *object = reinterpret_cast<const spa_pod_object *>(param);
    const spa_pod_prop *prop = nullptr;
    SPA_POD_OBJECT_FOREACH(object, prop)
    {
        // The types are tried in turn, and a property that is none of them, such as a string or a
        // struct, is passed over. Booleans become 1 or 0, and floats lose their fraction: 2.9 is
        // stored as 2.
        int32_t integer = 0;
        bool flag = false;
        float real = 0;
        if (spa_pod_get_int(&prop->value, &integer) == 0)
            values.insert(prop->key, integer);
        else if (spa_pod_get_bool(&prop->value, &flag) == 0)
            values.insert(prop->key, flag ? 1 : 0);
        else if (spa_pod_get_float(&prop->value, &real) == 0)
            values.insert(prop->key, qint64(real));
    }
    return values;
}

class PipeWireCameraControls;

} // namespace

/// The platform's PipeWire thread and connection, shared with the controls it opened so that they
/// outlive neither.
struct PipeWireCameraControlsPlatform::Connection {
    // Guards the making of the loop and context, when there is no loop lock yet to take.
    std::mutex startMutex;
    // Made once and kept with the context for the connection's life; after a loss only the core
    // and registry are replaced.
    pw_thread_loop *loop = nullptr;
    pw_context *context = nullptr;
    // Owned here until a core is made from it; -1 when there is none.
    int remoteFd = -1;

    // The rest belongs to the loop's thread, or to whoever holds the loop's lock.
    pw_core *core = nullptr;
    spa_hook coreListener{};
    pw_registry *registry = nullptr;
    spa_hook registryListener{};
    // Set by lose, and makes the next start connect anew instead of reusing the core.
    bool lost = false;
    // The sequence number of the sync that start waits for. coreDone compares it and sets
    // syncDone.
    int pendingSync = -1;
    bool syncDone = false;
    struct Global {
        QString serial;
        QString name;
    };
    // By registry id, which is only good for the connection that announced it.
    QMap<uint32_t, Global> nodes;
    /// The values this platform last wrote, by node name and property, for a node whose Props do
    /// not say.
    QHash<QString, QHash<uint32_t, qint64>> written;
    // Not owned. bind adds an object and its destructor removes it, both under the loop's lock, so
    // that the callbacks can walk the set without meeting a dead one.
    std::set<PipeWireCameraControls *> open;

    ~Connection();
    /// Starts the thread and connects; with the loop locked on success. Empty, or why not.
    QString start();
    // Needs the loop's lock, which it lets go of while it sleeps, and must not run on the loop's
    // thread: the callbacks it waits for run there. False when the time ran out first.
    bool waitFor(const std::function<bool()> &done);
    void lose();
};

namespace {

// The controls of one node, used from two threads. Callers lock the loop, send a request and sleep
// in waitFor. The loop's thread gathers the answers in the incoming members, moves them to
// m_controls and m_values when the matching sync is done, and wakes the caller. What a caller read
// before a wait may have changed after it.
class PipeWireCameraControls final : public CameraControls
{
public:
    using Connection = PipeWireCameraControlsPlatform::Connection;

    // Only stores its arguments. bind must succeed before the other methods are of use.
    PipeWireCameraControls(std::shared_ptr<Connection> connection, uint32_t nodeId, QString nodeName);
    ~PipeWireCameraControls() override;

    /// With the loop locked: binds the node and reads its controls. Empty, or why not.
    QString bind();

    QList<CameraControl> controls() override;
    CameraControlWriteResult setValue(quint32 id, qint64 value) override;

    // The loop thread's side.
    void onInfo(const pw_node_info *info);
    void onParam(int seq, uint32_t id, const spa_pod *param);
    void onDone(int seq);
    void onGone();

private:
    // A property with its V4L2 id, which is worked out once the full list is known.
    struct Control {
        PropInfo info;
        quint32 v4l2Id = 0;
    };

    /// With the loop locked: asks for PropInfo or Props, answered when the core's sync comes back.
    void request(uint32_t paramId);
    void finishProps();
    QList<CameraControl> describedLocked() const;
    qint64 valueOf(const Control &control) const;
    // Points into m_controls, so it holds only until that list is rebuilt; null when no control
    // has the id.
    const Control *controlFor(quint32 v4l2Id) const;
    void notify(std::function<void(PipeWireCameraControls *)> emitter);

    std::shared_ptr<Connection> m_connection;
    uint32_t m_nodeId = 0;
    QString m_nodeName;
    pw_node *m_node = nullptr;
    spa_hook m_nodeListener{};
    spa_hook m_proxyListener{};

    // Under the loop's lock.
    bool m_gone = false;
    QList<Control> m_controls;
    // Gathers PropInfo answers until their sync is done, when onDone turns them into m_controls.
    QList<PropInfo> m_incomingInfo;
    // By PipeWire property id, not V4L2 id, and only for properties that are in m_controls.
    QHash<uint32_t, qint64> m_values;
    QHash<uint32_t, qint64> m_incomingValues;
    int m_paramSeq = 0;
    /// Each request's own sequence numbers: the param's and the sync's after it.
    QHash<int, uint32_t> m_syncs;
    // The serial flag last seen for Props; -1 until the node's first info arrives.
    int m_infoSerial = -1;
    /// How many times the node said its Props changed, and the count when the last Props read began
    /// and ended.
    quint64 m_propsChanges = 0;
    quint64 m_propsReadAt = 0;
    quint64 m_propsDoneAt = 0;
    // A Props read is under way. The answers gather in one place, m_incomingValues, so onInfo,
    // controls and finishProps do not start a second read before the first is done.
    bool m_propsRequested = false;
    bool m_infoDone = false;
    // Counts finished reads. A waiter notes the count and waits for it to grow, which tells a new
    // read from one already finished.
    quint64 m_propsReads = 0;
    /// Writes of ours not yet seen in the node's Props, by property.
    QHash<uint32_t, qint64> m_ownWrites;
};

// The C callbacks get the object back through data, the pointer given when the listener was added.
// They run on the loop's thread with its lock held.
void nodeInfo(void *data, const pw_node_info *info)
{
    static_cast<PipeWireCameraControls *>(data)->onInfo(info);
}

void nodeParam(void *data, int seq, uint32_t id, uint32_t, uint32_t, const spa_pod *param)
{
    static_cast<PipeWireCameraControls *>(data)->onParam(seq, id, param);
}

// The listener keeps a pointer to this table rather than a copy, so the table has to outlive it,
// hence the namespace scope. Callbacks left null are skipped.
const pw_node_events nodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = nodeInfo;
    events.param = nodeParam;
    return events;
}();

void proxyRemoved(void *data)
{
    static_cast<PipeWireCameraControls *>(data)->onGone();
}

const pw_proxy_events proxyEvents = [] {
    pw_proxy_events events{};
    events.version = PW_VERSION_PROXY_EVENTS;
    events.removed = proxyRemoved;
    return events;
}();

// Ends a round trip. The number is offered to each open object, and onDone ignores those it did
// not ask for, so one core serves them all. Walking the set directly works because onDone neither
// adds to it nor removes from it.
void coreDone(void *data, uint32_t id, int seq)
{
    auto *connection = static_cast<PipeWireCameraControlsPlatform::Connection *>(data);
    if (id != PW_ID_CORE)
        return;
    if (seq == connection->pendingSync)
        connection->syncDone = true;
    for (PipeWireCameraControls *controls : connection->open)
        controls->onDone(seq);
    // Wakes all waiters, since they share one signal; each then looks at its own condition again.
    // False means the loop does not wait for them to take notice.
    pw_thread_loop_signal(connection->loop, false);
}

void coreError(void *data, uint32_t id, int, int result, const char *)
{
    auto *connection = static_cast<PipeWireCameraControlsPlatform::Connection *>(data);
    // A broken pipe on the core means the connection itself is gone. Errors of other objects, or
    // of other kinds, leave it in use.
    if (id == PW_ID_CORE && result == -EPIPE)
        connection->lose();
}

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = coreDone;
    events.error = coreError;
    return events;
}();

// Called for each object the daemon has or gains; only nodes are kept. A missing serial or name is
// stored as an empty string.
void registryGlobal(void *data, uint32_t id, uint32_t, const char *type, uint32_t, const spa_dict *props)
{
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
        return;
    auto *connection = static_cast<PipeWireCameraControlsPlatform::Connection *>(data);
    const char *serial = spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL);
    const char *name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    connection->nodes.insert(id, {QString::fromUtf8(serial ? serial : ""), QString::fromUtf8(name ? name : "")});
}

void registryGlobalRemove(void *data, uint32_t id)
{
    auto *connection = static_cast<PipeWireCameraControlsPlatform::Connection *>(data);
    // Also called for objects that are no nodes, whose ids are not in the map; removing those does
    // nothing.
    connection->nodes.remove(id);
}

const pw_registry_events registryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = registryGlobal;
    events.global_remove = registryGlobalRemove;
    return events;
}();

} // namespace

// Runs once the platform and the last controls have let go. The pieces are taken down in the
// reverse of their making, and each is checked because a start may never have happened or may have
// stopped halfway.
PipeWireCameraControlsPlatform::Connection::~Connection()
{
    if (loop) {
        pw_thread_loop_lock(loop);
        if (registry) {
            // The listeners go before their proxies, so that taking the proxies down calls nothing
            // back into this object.
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
        }
        if (core) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
        }
        // Unlocked before the stop, which waits for the thread: the thread needs the lock to
        // finish its turn.
        pw_thread_loop_unlock(loop);
        pw_thread_loop_stop(loop);
    }
    // Only after the thread has stopped, as it works with the context, and before the loop, which
    // the context is built on.
    if (context)
        pw_context_destroy(context);
    if (loop)
        pw_thread_loop_destroy(loop);
    if (remoteFd >= 0)
        ::close(remoteFd);
}

// Works in two stages: the thread and context are made once under startMutex, then the core is
// made or replaced under the loop's lock. An empty result leaves that lock held for the caller to
// release; a failure returns with it released or never taken.
QString PipeWireCameraControlsPlatform::Connection::start()
{
    {
        const std::lock_guard guard(startMutex);
        if (!loop) {
            pw_init(nullptr, nullptr);
            loop = pw_thread_loop_new("quorvel-pipewire-controls", nullptr);
            if (!loop)
                return QStringLiteral("cannot make a PipeWire thread: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
            if (!context || pw_thread_loop_start(loop) < 0) {
                // Copied before the clean-up below, whose calls may change errno.
                const QString reason = QString::fromLocal8Bit(strerror(errno));
                // Undone, so that the next open starts afresh rather than using half a start.
                if (context)
                    pw_context_destroy(context);
                context = nullptr;
                pw_thread_loop_destroy(loop);
                // Null again, as this is what the next call looks at to decide whether to make the
                // thread.
                loop = nullptr;
                return QStringLiteral("cannot start PipeWire: %1").arg(reason);
            }
        }
    }
    pw_thread_loop_lock(loop);
    // The usual case from the second open on. It returns with the lock held, as the caller
    // expects.
    if (core && !lost)
        return {};
    // Taken down as in the destructor, but the thread and context stay. The node ids die with the
    // old connection, while the written values are kept, since they go by node name.
    if (core) {
        // The daemon went: a new connection, to the daemon answering now.
        if (registry) {
            spa_hook_remove(&registryListener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
            registry = nullptr;
        }
        spa_hook_remove(&coreListener);
        pw_core_disconnect(core);
        core = nullptr;
        nodes.clear();
    }
    // Reset before connecting, so that the wait below reacts to a loss of the new connection and
    // not to the old one.
    lost = false;
    if (remoteFd >= 0) {
        core = pw_context_connect_fd(context, remoteFd, nullptr, 0);
        remoteFd = -1; // The core owns it now, also on failure.
    } else {
        core = pw_context_connect(context, nullptr, 0);
    }
    if (!core) {
        const QString reason = QString::fromLocal8Bit(strerror(errno));
        pw_thread_loop_unlock(loop);
        return QStringLiteral("cannot connect to the PipeWire daemon: %1").arg(reason);
    }
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    // Every node there is has been announced once the daemon answers this.
    syncDone = false;
    // The lock is held from here into the wait, so the answer cannot be handled before pendingSync
    // has its number.
    pendingSync = pw_core_sync(core, PW_ID_CORE, 0);
    // The predicate also looks at lost, so a connection that breaks ends the wait at once instead
    // of using up the time limit.
    if (!waitFor([this] { return syncDone || lost; }) || lost) {
        pw_thread_loop_unlock(loop);
        return QStringLiteral("the PipeWire daemon did not answer");
    }
    return {};
}

bool PipeWireCameraControlsPlatform::Connection::waitFor(const std::function<bool()> &done)
{
    // One fixed deadline for the whole wait. Signals meant for others wake it too, and with a
    // fresh limit for each turn it could go on far longer than answerTimeoutNs.
    timespec deadline{};
    pw_thread_loop_get_time(loop, &deadline, answerTimeoutNs);
    while (!done()) {
        // The condition is checked once more on a timeout, as it may have come true just as the
        // time ran out.
        if (pw_thread_loop_timed_wait_full(loop, &deadline) == -ETIMEDOUT)
            return done();
    }
    return true;
}

// Called from coreError on the loop's thread. The open objects are marked as gone for good: a
// later start connects anew but does not revive them, so their owner has to open the node again.
void PipeWireCameraControlsPlatform::Connection::lose()
{
    lost = true;
    for (PipeWireCameraControls *controls : std::set(open))
        controls->onGone();
    pw_thread_loop_signal(loop, false);
}

PipeWireCameraControls::PipeWireCameraControls(std::shared_ptr<Connection> connection, uint32_t nodeId,
                                               QString nodeName)
    : m_connection(std::move(connection)),
      m_nodeId(nodeId),
      m_nodeName(std::move(nodeName))
{}

// Under the lock no callback is running, and once the object is out of the set and its hooks are
// removed none can reach it.
PipeWireCameraControls::~PipeWireCameraControls()
{
    pw_thread_loop_lock(m_connection->loop);
    m_connection->open.erase(this);
    if (m_node) {
        spa_hook_remove(&m_nodeListener);
        spa_hook_remove(&m_proxyListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy *>(m_node));
    }
    pw_thread_loop_unlock(m_connection->loop);
}

QString PipeWireCameraControls::bind()
{
    // Returns a local proxy at once; the daemon's answer, or the news that the node is gone, comes
    // later through the listeners.
    m_node = static_cast<pw_node *>(
        pw_registry_bind(m_connection->registry, m_nodeId, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
    if (!m_node)
        return QStringLiteral("cannot bind the PipeWire node %1").arg(m_nodeId);
    // Done before the wait, since coreDone passes sync answers only to the objects in this set. No
    // event is missed before the listeners are added, because the loop's thread cannot run while
    // the lock is held here.
    m_connection->open.insert(this);
    pw_proxy_add_listener(reinterpret_cast<pw_proxy *>(m_node), &m_proxyListener, &proxyEvents, this);
    pw_node_add_listener(m_node, &m_nodeListener, &nodeEvents, this);
    // The node's info comes first on binding; then what it says it has.
    request(SPA_PARAM_PropInfo);
    // Props is asked for after PropInfo, and the order matters: finishProps keeps only the values
    // of properties in m_controls, which the PropInfo answer fills.
    m_propsReadAt = m_propsChanges;
    request(SPA_PARAM_Props);
    const quint64 reads = m_propsReads;
    // Waits for both answers. It also ends when the node goes away, which the check after it tells
    // apart from success.
    if (!m_connection->waitFor([&] { return m_gone || (m_infoDone && m_propsReads > reads); }))
        return QStringLiteral("the PipeWire node %1 did not answer within %2 s")
            .arg(m_nodeId)
            .arg(answerTimeoutNs / SPA_NSEC_PER_SEC);
    if (m_gone)
        return QStringLiteral("the PipeWire node %1 went away").arg(m_nodeId);
    return {};
}

// The params come back through onParam one by one with no mark on the last. The core's sync sent
// right after them serves as that mark: when it is done, onDone takes the answer as complete.
void PipeWireCameraControls::request(uint32_t paramId)
{
    if (!m_node || m_gone)
        return;
    // Whatever an earlier read gathered is dropped, so that a property the node no longer lists
    // does not linger.
    if (paramId == SPA_PARAM_PropInfo) {
        m_incomingInfo.clear();
        m_infoDone = false;
    } else {
        m_incomingValues.clear();
        m_propsRequested = true;
    }
    const int seq = ++m_paramSeq;
    pw_node_enum_params(m_node, seq, paramId, 0, UINT32_MAX, nullptr);
    // Remembers which kind of read the sync closes. The lock keeps its answer from being handled
    // before the number is stored.
    m_syncs.insert(pw_core_sync(m_connection->core, PW_ID_CORE, 0), paramId);
    Q_UNUSED(seq);
}

// Turns the node's notices into counted changes. The info only says that Props changed, not to
// what, so each change leads to a new read.
void PipeWireCameraControls::onInfo(const pw_node_info *info)
{
    if (!(info->change_mask & PW_NODE_CHANGE_MASK_PARAMS))
        return;
    for (uint32_t index = 0; index < info->n_params; ++index) {
        const spa_param_info &param = info->params[index];
        if (param.id != SPA_PARAM_Props)
            continue;
        // The node flips this flag with each change of the param, so a value different from the
        // last one seen is the news.
        const int serial = int(param.flags & SPA_PARAM_INFO_SERIAL);
        if (serial == m_infoSerial)
            continue;
        // The first info sets the starting point and counts as no change; bind reads the values
        // itself.
        const bool first = m_infoSerial < 0;
        m_infoSerial = serial;
        if (first)
            continue;
        ++m_propsChanges;
        // Read again, unless a read already asked for is still under way: then once more after it.
        if (!m_propsRequested) {
            m_propsReadAt = m_propsChanges;
            request(SPA_PARAM_Props);
        }
    }
}

void PipeWireCameraControls::onParam(int, uint32_t id, const spa_pod *param)
{
    if (id == SPA_PARAM_PropInfo) {
        if (std::optional<PropInfo> info = parsePropInfo(param))
            m_incomingInfo.append(*info);
    } else if (id == SPA_PARAM_Props) {
        const QHash<uint32_t, qint64> values = parseProps(param);
        // One read may bring several Props params. They are merged, and a later one wins where
        // both hold a property.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            m_incomingValues.insert(it.key(), it.value());
    }
}

void PipeWireCameraControls::onDone(int seq)
{
    // A number not found belongs to another object or to the connection's own sync.
    const auto found = m_syncs.constFind(seq);
    if (found == m_syncs.cend())
        return;
    const uint32_t paramId = found.value();
    m_syncs.erase(found);
    if (paramId == SPA_PARAM_PropInfo) {
        // All ids are collected before the first control is built, since v4l2IdFor has to know
        // whether the absolute exposure time is listed anywhere, even further down.
        std::set<uint32_t> propIds;
        for (const PropInfo &info : std::as_const(m_incomingInfo))
            propIds.insert(info.propId);
        m_controls.clear();
        for (const PropInfo &info : std::as_const(m_incomingInfo))
            m_controls.append({info, v4l2IdFor(info, propIds)});
        m_infoDone = true;
        return;
    }
    finishProps();
}

// Takes over the values of a finished read, works out which were changed by someone else, and
// reads again if the node announced a change in the meantime. It runs within onDone, so the signal
// coreDone sends afterwards wakes the waiters to the new state.
void PipeWireCameraControls::finishProps()
{
    m_propsRequested = false;
    const QHash<uint32_t, qint64> previous = m_values;
    QHash<uint32_t, qint64> incoming;
    // Props also hold values that are no controls; only properties from m_controls are taken over.
    for (const Control &control : std::as_const(m_controls)) {
        const auto value = m_incomingValues.constFind(control.info.propId);
        if (value != m_incomingValues.cend())
            incoming.insert(control.info.propId, value.value());
    }
    m_values = incoming;
    // The count from when the read began, not the present one, because a change announced during
    // the read may be missing from it.
    m_propsDoneAt = m_propsReadAt;
    ++m_propsReads;
    QList<quint32> changed;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        // A value that follows from setValue is not reported as changed elsewhere, and its entry
        // is used up by the first read that holds the property.
        const auto own = m_ownWrites.constFind(it.key());
        if (own != m_ownWrites.cend()) {
            // A write of ours shows here; the camera may have kept another value than it asked.
            m_ownWrites.erase(own);
            continue;
        }
        // A property seen for the first time is no change, so the read made by bind announces
        // nothing.
        if (previous.contains(it.key()) && previous.value(it.key()) != it.value()) {
            for (const Control &control : std::as_const(m_controls))
                if (control.info.propId == it.key())
                    changed.append(control.v4l2Id);
        }
    }
    // If a read began at count 4 and a change made it 5 meanwhile, 5 is more than 4 and another
    // read starts, now marked with 5. It ends when no change came during the last read.
    if (m_propsChanges > m_propsDoneAt) {
        m_propsReadAt = m_propsChanges;
        request(SPA_PARAM_Props);
    }
    if (!changed.isEmpty()) {
        // Described afresh rather than patched, so that the value and the inactive flag sent along
        // match the new state.
        const QList<CameraControl> now = describedLocked();
        for (const CameraControl &control : now) {
            if (changed.contains(control.id))
                notify([control](PipeWireCameraControls *self) { Q_EMIT self->changedElsewhere(control); });
        }
    }
}

void PipeWireCameraControls::onGone()
{
    // Both the node's removal and the loss of the connection lead here, and one may follow the
    // other; disconnected is sent only for the first.
    if (m_gone)
        return;
    m_gone = true;
    notify([](PipeWireCameraControls *self) { Q_EMIT self->disconnected(); });
    // Ends the waits of bind, controls and setValue, whose conditions all look at m_gone.
    pw_thread_loop_signal(m_connection->loop, false);
}

// The emitter runs later and without the loop's lock, so it has to carry its data by value, as the
// copied control in finishProps does, and not look into the members the lock guards.
void PipeWireCameraControls::notify(std::function<void(PipeWireCameraControls *)> emitter)
{
    // Queued to the object, so that it is emitted on its own thread; dropped with the object.
    QMetaObject::invokeMethod(
        this, [this, emitter = std::move(emitter)] { emitter(this); }, Qt::QueuedConnection);
}

// Takes the value of the last read if there is one, else what was last written to a node of this
// name, which also covers an earlier opening of it, else the default. The loop's lock must be
// held.
qint64 PipeWireCameraControls::valueOf(const Control &control) const
{
    const auto value = m_values.constFind(control.info.propId);
    if (value != m_values.cend())
        return value.value();
    const QHash<uint32_t, qint64> written = m_connection->written.value(m_nodeName);
    return written.value(control.info.propId, control.info.control.defaultValue);
}

const PipeWireCameraControls::Control *PipeWireCameraControls::controlFor(quint32 v4l2Id) const
{
    for (const Control &control : m_controls)
        if (control.v4l2Id == v4l2Id)
            return &control;
    return nullptr;
}

QList<CameraControl> PipeWireCameraControls::describedLocked() const
{
    QList<CameraControl> result;
    // All values are collected first, since a control's automatic mode may come later in the list
    // than the control itself.
    QHash<quint32, qint64> byV4l2Id;
    for (const Control &control : m_controls)
        byV4l2Id.insert(control.v4l2Id, valueOf(control));
    for (const Control &control : m_controls) {
        CameraControl described = control.info.control;
        described.id = control.v4l2Id;
        described.value = valueOf(control);
        described = CameraControlCatalog::described(described);
        // While the automatic mode is in charge, setting the manual control has no effect, and it
        // is marked inactive. Without such a mode on this node it stays as it is.
        if (described.autoModeId && byV4l2Id.contains(*described.autoModeId) &&
            !CameraControlCatalog::manualTakesEffect(*described.autoModeId, byV4l2Id.value(*described.autoModeId)))
            described.flags |= CameraControl::inactive;
        result.append(described);
    }
    return result;
}

QList<CameraControl> PipeWireCameraControls::controls()
{
    pw_thread_loop_lock(m_connection->loop);
    if (!m_gone) {
        // Fresh values: the last read may be older than a change the node did not announce.
        const quint64 reads = m_propsReads;
        // When a read is already under way, that one is waited for instead of starting another.
        if (!m_propsRequested) {
            m_propsReadAt = m_propsChanges;
            request(SPA_PARAM_Props);
        }
        // The result is not looked at: after a timeout the list is made from the values known so
        // far.
        m_connection->waitFor([&] { return m_gone || m_propsReads > reads; });
    }
    // Looked at again because the node may have gone during the wait. A node that is gone gives an
    // empty list.
    QList<CameraControl> result = m_gone ? QList<CameraControl>() : describedLocked();
    pw_thread_loop_unlock(m_connection->loop);
    return result;
}

// Writes one property and returns the value the camera ended up with, which need not be the one
// asked for. It takes a write as done only after the node has announced a change and a read begun
// after that has finished.
CameraControlWriteResult PipeWireCameraControls::setValue(quint32 id, qint64 value)
{
    pw_thread_loop_lock(m_connection->loop);
    // Every return below goes through this, so that none leaves the loop locked. The result is
    // built before the lock is released.
    const auto unlocked = [this](CameraControlWriteResult result) {
        pw_thread_loop_unlock(m_connection->loop);
        return result;
    };
    if (m_gone)
        return unlocked(CameraControlError{CameraControlError::Code::disconnected,
                                           QStringLiteral("the PipeWire node %1 is gone").arg(m_nodeId)});
    const Control *control = controlFor(id);
    if (!control)
        return unlocked(CameraControlError{
            CameraControlError::Code::unknownControl,
            QStringLiteral("the PipeWire node has no control 0x%1").arg(id, 8, 16, QLatin1Char('0'))});
    // Refused here, before anything is sent, if the control's description does not allow the
    // value. What validated returns is what gets written.
    const std::optional<qint64> valid = control->info.control.validated(value);
    if (!valid)
        return unlocked(CameraControlError{
            CameraControlError::Code::failed,
            QStringLiteral("%1 is not a value of %2").arg(value).arg(control->info.control.reportedName)});
    const uint32_t propId = control->info.propId;
    // Ample for one property: the object's headers take 16 bytes, the property's key and flags 8,
    // and the value with its header and padding 16, which makes 40.
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_pod_frame frame;
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&builder, propId, 0);
    // Sent in the type the node declared for the property.
    if (control->info.boolValued)
        spa_pod_builder_bool(&builder, *valid != 0);
    else
        spa_pod_builder_int(&builder, int32_t(*valid));
    const auto *pod = static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &frame));
    // Noted before the write goes out, so that the read that shows the new value takes it for
    // ours. Each failure path that leaves the object in use has to remove it again.
    m_ownWrites.insert(propId, *valid);
    // With 4 here, the node's notice makes the count 5, and the wait ends when a read begun at 5
    // is done. A read already under way since 4 ends with m_propsDoneAt at 4, which is not enough;
    // the one that follows it is.
    const quint64 changesBefore = m_propsChanges;
    // Only a negative result is a failure at this point. Whether the camera took the value shows
    // in the wait below.
    const int result = pw_node_set_param(m_node, SPA_PARAM_Props, 0, pod);
    if (result < 0) {
        m_ownWrites.remove(propId);
        return unlocked(
            CameraControlError{CameraControlError::Code::failed, QString::fromLocal8Bit(spa_strerror(result))});
    }
    // The node says its Props changed once it has taken the write; a read after that tells what it kept.
    const bool answered = m_connection->waitFor(
        [&] { return m_gone || (m_propsChanges > changesBefore && m_propsDoneAt > changesBefore); });
    if (m_gone)
        return unlocked(CameraControlError{CameraControlError::Code::disconnected,
                                           QStringLiteral("the PipeWire node %1 went away").arg(m_nodeId)});
    // The write may still arrive late. With its entry removed, a value that then turns up in a
    // read is announced as a change made elsewhere.
    if (!answered) {
        m_ownWrites.remove(propId);
        return unlocked(CameraControlError{CameraControlError::Code::failed,
                                           QStringLiteral("the PipeWire node %1 did not confirm the write within %2 s")
                                               .arg(m_nodeId)
                                               .arg(answerTimeoutNs / SPA_NSEC_PER_SEC)});
    }
    // Still there if the node's Props do not list the property, as finishProps removes only what
    // it sees.
    m_ownWrites.remove(propId);
    qint64 kept = *valid;
    // The node's word counts: a camera asked for 130 that kept 128 makes this 128. If its Props do
    // not hold the property, the requested value is returned and remembered for valueOf.
    const auto reported = m_values.constFind(propId);
    if (reported != m_values.cend())
        kept = reported.value();
    else
        m_connection->written[m_nodeName].insert(propId, kept);
    return unlocked(kept);
}

// Nothing is started here; the thread and the connection come with the first open.
PipeWireCameraControlsPlatform::PipeWireCameraControlsPlatform() : m_connection(std::make_shared<Connection>()) {}

// Controls still open keep the connection alive through their own shared_ptr.
PipeWireCameraControlsPlatform::~PipeWireCameraControlsPlatform() = default;

// Takes ownership of fd and closes one set earlier that was not used yet. It takes effect the next
// time start connects; while a connection is up, start returns before it looks at the descriptor.
void PipeWireCameraControlsPlatform::useRemote(int fd)
{
    if (m_connection->remoteFd >= 0)
        ::close(m_connection->remoteFd);
    m_connection->remoteFd = fd;
}

// Connects if need be, finds the node by its serial or name, and binds it, all under the lock that
// start leaves held, so the node list cannot change between the search and the bind except while
// bind waits.
std::variant<std::unique_ptr<CameraControls>, CameraControlError>
PipeWireCameraControlsPlatform::open(const CameraControlsAddress &address)
{
    if (address.kind != CameraControlsAddress::Kind::pipeWireNode)
        return CameraControlError{CameraControlError::Code::failed, QStringLiteral("not a PipeWire node")};
    const QString problem = m_connection->start();
    if (!problem.isEmpty())
        return CameraControlError{CameraControlError::Code::disconnected, problem};
    // Locked from here on.
    std::optional<uint32_t> nodeId;
    QString nodeName;
    for (auto it = m_connection->nodes.cbegin(); it != m_connection->nodes.cend(); ++it) {
        // The map is in order of id, so when several nodes match, the one with the lowest id is
        // taken.
        if (it->serial == address.node || it->name == address.node) {
            nodeId = it.key();
            // The name under which written values are remembered. The serial stands in for a
            // missing one, so that nameless nodes do not share their values.
            nodeName = it->name.isEmpty() ? it->serial : it->name;
            break;
        }
    }
    if (!nodeId) {
        pw_thread_loop_unlock(m_connection->loop);
        return CameraControlError{CameraControlError::Code::disconnected,
                                  QStringLiteral("no PipeWire node has the serial or name \"%1\"").arg(address.node)};
    }
    auto controls = std::make_unique<PipeWireCameraControls>(m_connection, *nodeId, nodeName);
    const QString failure = controls->bind();
    // Released on success and failure alike. After a failed bind the object is destroyed on
    // return, and its destructor takes the lock itself to leave the open set and drop the proxy.
    pw_thread_loop_unlock(m_connection->loop);
    if (!failure.isEmpty())
        return CameraControlError{CameraControlError::Code::disconnected, failure};
    return std::unique_ptr<CameraControls>(std::move(controls));
}
