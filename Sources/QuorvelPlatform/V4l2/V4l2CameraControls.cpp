// SPDX-License-Identifier: MIT
#include "V4l2/V4l2CameraControls.h"

#include "Camera/CameraControlCatalog.h"
#include "Utilities/AppLogger.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

/// An ioctl's errno, 0 on success; a call interrupted by a signal is made again.
int call(int fd, unsigned long request, void *argument)
{
    int result = 0;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<CameraControlType> shownType(quint32 type)
{
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        return CameraControlType::integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
        return CameraControlType::boolean;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        return CameraControlType::menu;
    case V4L2_CTRL_TYPE_BUTTON:
        return CameraControlType::button;
    default:
        // Class headings, 64-bit integers, strings, bitmasks and compound (array) controls.
        return std::nullopt;
    }
}

CameraControl::Flags flagsOf(quint32 v4l2Flags)
{
    CameraControl::Flags flags;
    flags.setFlag(CameraControl::inactive, v4l2Flags & V4L2_CTRL_FLAG_INACTIVE);
    flags.setFlag(CameraControl::readOnly, v4l2Flags & V4L2_CTRL_FLAG_READ_ONLY);
    flags.setFlag(CameraControl::volatileValue, v4l2Flags & V4L2_CTRL_FLAG_VOLATILE);
    flags.setFlag(CameraControl::grabbed, v4l2Flags & V4L2_CTRL_FLAG_GRABBED);
    return flags;
}

bool isShown(const v4l2_query_ext_ctrl &query)
{
    if (!shownType(query.type) || (query.flags & V4L2_CTRL_FLAG_DISABLED) || query.nr_of_dims > 0 ||
        (query.flags & V4L2_CTRL_FLAG_HAS_PAYLOAD))
        return false;
    // A write-only value (a relative pan or zoom step) holds nothing to show; a button has no value anyway.
    return query.type == V4L2_CTRL_TYPE_BUTTON || !(query.flags & V4L2_CTRL_FLAG_WRITE_ONLY);
}

/// The most indexes of one menu asked for: a real menu has a handful, and a range a driver got
/// wrong (up to the whole of qint64) must not keep the worker asking for billions.
constexpr qint64 menuIndexLimit = 256;

/// The driver's items over the menu's range; the indexes it refuses are the ones it skips.
QList<CameraControlMenuItem> menuItems(int fd, const v4l2_query_ext_ctrl &query)
{
    QList<CameraControlMenuItem> items;
    // Menu indexes are unsigned 32-bit numbers.
    const qint64 first = std::max<qint64>(query.minimum, 0);
    if (query.maximum < first || first > qint64(UINT32_MAX))
        return items;
    const qint64 last = std::min<qint64>({query.maximum, qint64(UINT32_MAX), first + (menuIndexLimit - 1)});
    for (qint64 index = first; index <= last; ++index) {
        v4l2_querymenu menu{};
        menu.id = query.id;
        menu.index = quint32(index);
        if (call(fd, VIDIOC_QUERYMENU, &menu) != 0)
            continue;
        const QString label =
            query.type == V4L2_CTRL_TYPE_INTEGER_MENU
                ? QString::number(menu.value)
                : QString::fromUtf8(reinterpret_cast<const char *>(menu.name),
                                    qsizetype(strnlen(reinterpret_cast<const char *>(menu.name), sizeof(menu.name))));
        items.append({index, label});
    }
    return items;
}

/// The control's current value, or the errno.
int readValue(int fd, quint32 id, qint64 *value)
{
    v4l2_ext_control control{};
    control.id = id;
    v4l2_ext_controls controls{};
    controls.which = V4L2_CTRL_WHICH_CUR_VAL;
    controls.count = 1;
    controls.controls = &control;
    const int error = call(fd, VIDIOC_G_EXT_CTRLS, &controls);
    if (error == 0)
        *value = control.value;
    return error;
}

bool isGone(int error)
{
    return error == ENODEV || error == ENXIO;
}

/// Whether the node went away: after an EIO, which a USB transfer cut short by the unplug gives,
/// a question every node answers tells.
bool nodeIsGone(int fd, int error)
{
    if (isGone(error))
        return true;
    if (error != EIO)
        return false;
    v4l2_capability capability{};
    return isGone(call(fd, VIDIOC_QUERYCAP, &capability));
}

} // namespace

std::variant<QList<CameraControl>, int> V4l2CameraControls::readControls(int fd, const QList<CameraControl> &known)
{
    QList<CameraControl> result;
    v4l2_query_ext_ctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    for (;;) {
        const int error = call(fd, VIDIOC_QUERY_EXT_CTRL, &query);
        // The end of the list; a node without any control (a metadata node) knows no such request.
        if (error == EINVAL || error == ENOTTY)
            break;
        if (error != 0)
            return error;
        if (isShown(query)) {
            CameraControl control;
            control.id = query.id;
            control.reportedName =
                QString::fromUtf8(query.name, qsizetype(strnlen(query.name, sizeof(query.name)))).trimmed();
            control.type = *shownType(query.type);
            control.minimum = query.minimum;
            control.maximum = query.maximum;
            control.step = qint64(std::max<quint64>(query.step, 1));
            control.defaultValue = query.default_value;
            control.flags = flagsOf(query.flags);
            control = CameraControlCatalog::described(control);
            bool keep = true;
            if (control.type == CameraControlType::menu) {
                const auto same = std::find_if(known.cbegin(), known.cend(), [&control](const CameraControl &c) {
                    return c.id == control.id && c.minimum == control.minimum && c.maximum == control.maximum;
                });
                control.menuItems = same != known.cend() ? same->menuItems : menuItems(fd, query);
                // A menu without one item the driver names offers nothing to choose.
                keep = !control.menuItems.isEmpty();
            }
            if (control.type != CameraControlType::button) {
                const int readError = readValue(fd, control.id, &control.value);
                if (nodeIsGone(fd, readError))
                    return ENODEV;
                if (readError != 0)
                    control.value = control.defaultValue;
            }
            if (keep)
                result.append(control);
        }
        const quint32 id = query.id;
        query = v4l2_query_ext_ctrl{};
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    }
    return result;
}

V4l2CameraControls::V4l2CameraControls(int fd, const QString &node, const QList<CameraControl> &controls)
    : m_fd(fd),
      m_node(node),
      m_controls(controls)
{
    // Without V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK: this descriptor's own writes raise no event on it,
    // so every event is a change made elsewhere.
    for (const CameraControl &control : controls) {
        v4l2_event_subscription subscription{};
        subscription.type = V4L2_EVENT_CTRL;
        subscription.id = control.id;
        if (const int error = call(m_fd, VIDIOC_SUBSCRIBE_EVENT, &subscription); error != 0)
            qCWarning(AppLogger::camera) << m_node << "gives no events for control" << control.key << errorText(error);
    }
    // Posted, so that it runs on the thread the object is moved to.
    QMetaObject::invokeMethod(this, &V4l2CameraControls::startWatching, Qt::QueuedConnection);
}

V4l2CameraControls::~V4l2CameraControls()
{
    delete m_notifier.data();
    ::close(m_fd);
}

void V4l2CameraControls::startWatching()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_disconnected)
            return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &V4l2CameraControls::onEventsPending);
}

void V4l2CameraControls::onEventsPending()
{
    QList<CameraControl> changed;
    bool gone = false;
    for (;;) {
        v4l2_event event{};
        const int error = call(m_fd, VIDIOC_DQEVENT, &event);
        if (error == ENOENT)
            break;
        if (error != 0) {
            gone = nodeIsGone(m_fd, error);
            if (!gone) {
                qCWarning(AppLogger::camera) << m_node << "control events cannot be read:" << errorText(error);
                m_notifier->setEnabled(false);
            }
            break;
        }
        if (event.type != V4L2_EVENT_CTRL)
            continue;
        const v4l2_event_ctrl &change = event.u.ctrl;
        if (!(change.changes & (V4L2_EVENT_CTRL_CH_VALUE | V4L2_EVENT_CTRL_CH_FLAGS | V4L2_EVENT_CTRL_CH_RANGE)))
            continue;
        const std::lock_guard lock(m_mutex);
        const auto control = std::find_if(m_controls.begin(), m_controls.end(),
                                          [&event](const CameraControl &c) { return c.id == event.id; });
        if (control == m_controls.end())
            continue;
        if (change.changes & V4L2_EVENT_CTRL_CH_VALUE)
            control->value = change.value;
        if (change.changes & V4L2_EVENT_CTRL_CH_FLAGS)
            control->flags = flagsOf(change.flags);
        if (change.changes & V4L2_EVENT_CTRL_CH_RANGE && control->type == CameraControlType::integer) {
            control->minimum = change.minimum;
            control->maximum = change.maximum;
            control->step = std::max<qint64>(change.step, 1);
            control->defaultValue = change.default_value;
        }
        changed.erase(std::remove_if(changed.begin(), changed.end(),
                                     [&event](const CameraControl &c) { return c.id == event.id; }),
                      changed.end());
        changed.append(*control);
    }
    for (const CameraControl &control : std::as_const(changed))
        Q_EMIT changedElsewhere(control);
    if (gone)
        markDisconnected();
}

void V4l2CameraControls::markDisconnected()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_disconnected)
            return;
        m_disconnected = true;
    }
    qCInfo(AppLogger::camera) << m_node << "went away; its controls are closed";
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A node that is gone reports POLLERR for good.
            if (m_notifier)
                m_notifier->setEnabled(false);
            Q_EMIT disconnected();
        },
        Qt::QueuedConnection);
}

CameraControlError V4l2CameraControls::errorFor(int error, const CameraControl &control)
{
    if (nodeIsGone(m_fd, error)) {
        markDisconnected();
        return {CameraControlError::Code::disconnected, errorText(error)};
    }
    switch (error) {
    case EBUSY:
        return {CameraControlError::Code::busy, errorText(error)};
    case EACCES:
    case EPERM:
        return {CameraControlError::Code::notWritable, errorText(error)};
    case EINVAL:
        // A menu value the driver refuses; otherwise the driver does not know the id.
        if (control.type == CameraControlType::menu)
            return {CameraControlError::Code::failed, errorText(error)};
        return {CameraControlError::Code::unknownControl, errorText(error)};
    default:
        return {CameraControlError::Code::failed, errorText(error)};
    }
}

QList<CameraControl> V4l2CameraControls::controls()
{
    QList<CameraControl> known;
    {
        const std::lock_guard lock(m_mutex);
        if (m_disconnected)
            return {};
        known = m_controls;
    }
    auto read = readControls(m_fd, known);
    if (const int *error = std::get_if<int>(&read)) {
        if (nodeIsGone(m_fd, *error))
            markDisconnected();
        else
            qCWarning(AppLogger::camera) << m_node << "controls cannot be read:" << errorText(*error);
        return {};
    }
    QList<CameraControl> controls = std::get<QList<CameraControl>>(std::move(read));
    // Only the controls subscribed to are kept up to date by events; a control that appeared
    // since (a driver that adds some later) is shown but not followed.
    const std::lock_guard lock(m_mutex);
    for (const CameraControl &control : std::as_const(controls)) {
        const auto cached = std::find_if(m_controls.begin(), m_controls.end(),
                                         [&control](const CameraControl &c) { return c.id == control.id; });
        if (cached != m_controls.end())
            *cached = control;
    }
    return controls;
}

CameraControlWriteResult V4l2CameraControls::setValue(quint32 id, qint64 value)
{
    CameraControl control;
    {
        const std::lock_guard lock(m_mutex);
        if (m_disconnected)
            return CameraControlError{CameraControlError::Code::disconnected, QStringLiteral("the camera is gone")};
        const auto found =
            std::find_if(m_controls.cbegin(), m_controls.cend(), [id](const CameraControl &c) { return c.id == id; });
        if (found == m_controls.cend())
            return CameraControlError{CameraControlError::Code::unknownControl,
                                      QStringLiteral("no control 0x%1").arg(id, 8, 16, QLatin1Char('0'))};
        control = *found;
    }
    if (control.flags.testFlag(CameraControl::readOnly))
        return CameraControlError{CameraControlError::Code::notWritable, QStringLiteral("the control is read-only")};
    qint64 written = 0;
    if (control.type != CameraControlType::button) {
        const std::optional<qint64> valid = control.validated(value);
        if (!valid)
            return CameraControlError{CameraControlError::Code::failed,
                                      QStringLiteral("%1 is not a value of %2").arg(value).arg(control.key)};
        written = *valid;
    }

    v4l2_ext_control entry{};
    entry.id = id;
    entry.value = qint32(written);
    v4l2_ext_controls request{};
    request.which = V4L2_CTRL_WHICH_CUR_VAL;
    request.count = 1;
    request.controls = &entry;
    if (const int error = call(m_fd, VIDIOC_S_EXT_CTRLS, &request); error != 0)
        return errorFor(error, control);
    if (control.type == CameraControlType::button)
        return qint64(0);

    qint64 kept = written;
    if (const int error = readValue(m_fd, id, &kept); error != 0)
        return errorFor(error, control);

    // This descriptor hears of no change it made itself, not even of the controls a new auto mode
    // turns on or off, so their flags are asked for here.
    QList<std::pair<quint32, quint32>> flagsNow;
    {
        const std::lock_guard lock(m_mutex);
        for (const CameraControl &other : std::as_const(m_controls)) {
            if (other.id == id || other.autoModeId == id)
                flagsNow.append({other.id, 0});
        }
    }
    for (auto &[otherId, flags] : flagsNow) {
        v4l2_query_ext_ctrl query{};
        query.id = otherId;
        flags = call(m_fd, VIDIOC_QUERY_EXT_CTRL, &query) == 0 ? query.flags : quint32(~0U);
    }
    const std::lock_guard lock(m_mutex);
    for (CameraControl &cached : m_controls) {
        if (cached.id == id)
            cached.value = kept;
        for (const auto &[otherId, flags] : std::as_const(flagsNow)) {
            if (cached.id == otherId && flags != quint32(~0U))
                cached.flags = flagsOf(flags);
        }
    }
    return kept;
}
