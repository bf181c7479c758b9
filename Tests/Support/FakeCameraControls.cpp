// SPDX-License-Identifier: MIT
#include "FakeCameraControls.h"

#include "Camera/CameraControlCatalog.h"

#include <algorithm>

/// One open of a fake camera's controls.
class FakeCameraControls final : public CameraControls
{
public:
    // Shares ownership of the camera record, so an object opened before an unplug or replug keeps
    // the old record, marked as gone, and never sees the new one. The platform is held by plain
    // reference and must outlive this object for setValue to work.
    FakeCameraControls(FakeCameraControlsPlatform &platform, std::shared_ptr<FakeCameraControlsPlatform::Camera> camera)
        : m_platform(platform),
          m_camera(std::move(camera))
    {}

    QList<CameraControl> controls() override { return m_camera->present ? m_camera->controls : QList<CameraControl>{}; }

    CameraControlWriteResult setValue(quint32 id, qint64 value) override
    {
        return m_platform.write(*m_camera, id, value);
    }

    void announce(const CameraControl &control) { Q_EMIT changedElsewhere(control); }
    void announceDisconnected() { Q_EMIT disconnected(); }

private:
    FakeCameraControlsPlatform &m_platform;
    std::shared_ptr<FakeCameraControlsPlatform::Camera> m_camera;
};

namespace {

// Recomputes the inactive flag of each control that has an auto mode from that mode's present
// value. The flag is derived, so this must run again after a stored value changes.
void updateInactiveFlags(QList<CameraControl> &controls)
{
    for (CameraControl &control : controls) {
        if (!control.autoModeId)
            continue;
        const auto autoMode = std::find_if(controls.cbegin(), controls.cend(),
                                           [&control](const CameraControl &c) { return c.id == *control.autoModeId; });
        // The camera may lack the auto mode the control names; the flag then stays as it was
        // passed in.
        if (autoMode == controls.cend())
            continue;
        control.flags.setFlag(CameraControl::inactive,
                              !CameraControlCatalog::manualTakesEffect(autoMode->id, autoMode->value));
    }
}

} // namespace

FakeCameraControlsPlatform::FakeCameraControlsPlatform() = default;
FakeCameraControlsPlatform::~FakeCameraControlsPlatform() = default;

std::variant<std::unique_ptr<CameraControls>, CameraControlError>
FakeCameraControlsPlatform::open(const CameraControlsAddress &address)
{
    // A scripted failure comes before the camera lookup, so it also applies to a node with no
    // camera. It is used up here: the open after it takes the normal path.
    if (const auto failure = m_openFailures.constFind(address.node); failure != m_openFailures.cend()) {
        // Copied out first, since removing the entry destroys what the iterator points to.
        const CameraControlError error = *failure;
        m_openFailures.remove(address.node);
        return error;
    }
    const std::shared_ptr<Camera> camera = m_cameras.value(address.node);
    if (!camera || !camera->present)
        return CameraControlError{CameraControlError::Code::disconnected, QStringLiteral("No such device")};
    auto controls = std::make_unique<FakeCameraControls>(*this, camera);
    // The caller owns the object; the record keeps a QPointer, which turns null when the caller
    // deletes it. Null entries stay in the list, so its readers have to skip them.
    camera->opened.append(controls.get());
    return std::unique_ptr<CameraControls>(std::move(controls));
}

void FakeCameraControlsPlatform::addCamera(const QString &node, const QList<CameraControl> &controls)
{
    // Unplugs any earlier camera at the node first, so objects opened on it report disconnected
    // instead of silently moving to the new record.
    removeCamera(node);
    auto camera = std::make_shared<Camera>();
    for (const CameraControl &control : controls)
        camera->controls.append(CameraControlCatalog::described(control));
    // Runs once the list is complete, because an auto mode may stand after the manual controls
    // under it.
    updateInactiveFlags(camera->controls);
    m_cameras.insert(node, camera);
}

void FakeCameraControlsPlatform::removeCamera(const QString &node)
{
    // Leaves the table before anyone is told, so a listener that opens the node again at once gets
    // "No such device". The local pointer keeps the record alive through the loop.
    const std::shared_ptr<Camera> camera = m_cameras.take(node);
    if (!camera)
        return;
    // Set before the announcements, so a listener that reads or writes in its handler already
    // finds an empty list and a disconnected error.
    camera->present = false;
    // Each pointer is tested just before use, since a listener may delete another opened object
    // while the loop runs.
    for (const QPointer<FakeCameraControls> &opened : std::as_const(camera->opened)) {
        if (opened)
            opened->announceDisconnected();
    }
}

void FakeCameraControlsPlatform::failNextOpen(const QString &node, const CameraControlError &error)
{
    m_openFailures.insert(node, error);
}

void FakeCameraControlsPlatform::changeElsewhere(const QString &node, quint32 id, qint64 value)
{
    const std::shared_ptr<Camera> camera = m_cameras.value(node);
    Q_ASSERT(camera);
    const auto control = std::find_if(camera->controls.begin(), camera->controls.end(),
                                      [id](const CameraControl &c) { return c.id == id; });
    Q_ASSERT(control != camera->controls.end());
    // A value the control cannot take leaves the old one in place, and the control is announced
    // all the same.
    control->value = control->validated(value).value_or(control->value);
    updateInactiveFlags(camera->controls);
    // Copied after the flags are updated, so every listener gets the same finished state even if
    // one of them writes to the camera in its handler. Only the control that was set is announced;
    // flags that changed on others show up through controls().
    const CameraControl changed = *control;
    for (const QPointer<FakeCameraControls> &opened : std::as_const(camera->opened)) {
        if (opened)
            opened->announce(changed);
    }
}

// The node must have a camera and the camera this control; both are asserted, not reported.
CameraControl FakeCameraControlsPlatform::control(const QString &node, quint32 id) const
{
    const std::shared_ptr<Camera> camera = m_cameras.value(node);
    Q_ASSERT(camera);
    const auto found = std::find_if(camera->controls.cbegin(), camera->controls.cend(),
                                    [id](const CameraControl &c) { return c.id == id; });
    Q_ASSERT(found != camera->controls.cend());
    return *found;
}

QStringList FakeCameraControlsPlatform::writes(const QString &node) const
{
    const std::shared_ptr<Camera> camera = m_cameras.value(node);
    return camera ? camera->writes : QStringList{};
}

int FakeCameraControlsPlatform::openCount(const QString &node) const
{
    const std::shared_ptr<Camera> camera = m_cameras.value(node);
    if (!camera)
        return 0;
    return int(std::count_if(camera->opened.cbegin(), camera->opened.cend(),
                             [](const QPointer<FakeCameraControls> &opened) { return !opened.isNull(); }));
}

CameraControl FakeCameraControlsPlatform::makeControl(quint32 id, CameraControlType type, qint64 minimum,
                                                      qint64 maximum, qint64 step, qint64 defaultValue,
                                                      CameraControl::Flags flags)
{
    CameraControl control;
    control.id = id;
    // The id is padded to eight hex digits: 255 gives "Control 0x000000ff".
    control.reportedName = QStringLiteral("Control 0x%1").arg(id, 8, 16, QLatin1Char('0'));
    control.type = type;
    control.minimum = minimum;
    control.maximum = maximum;
    control.step = step;
    control.defaultValue = defaultValue;
    control.value = defaultValue;
    control.flags = flags;
    if (type == CameraControlType::menu) {
        // Both ends are included, so a menu from 1 to 3 gets Item 1, Item 2 and Item 3. The step
        // plays no part.
        for (qint64 index = minimum; index <= maximum; ++index)
            control.menuItems.append({index, QStringLiteral("Item %1").arg(index)});
    }
    return CameraControlCatalog::described(control);
}

// Carries out setValue for an opened object. The checks run in order: camera gone, unknown id,
// read-only, grabbed. A write stopped by one of them leaves no entry in the record of writes.
// Nothing is announced, as changedElsewhere is for changes made through changeElsewhere.
CameraControlWriteResult FakeCameraControlsPlatform::write(Camera &camera, quint32 id, qint64 value)
{
    if (!camera.present)
        return CameraControlError{CameraControlError::Code::disconnected, QStringLiteral("No such device")};
    const auto control = std::find_if(camera.controls.begin(), camera.controls.end(),
                                      [id](const CameraControl &c) { return c.id == id; });
    if (control == camera.controls.end())
        return CameraControlError{CameraControlError::Code::unknownControl, QStringLiteral("Invalid argument")};
    if (control->flags.testFlag(CameraControl::readOnly))
        return CameraControlError{CameraControlError::Code::notWritable, QStringLiteral("Permission denied")};
    if (control->flags.testFlag(CameraControl::grabbed))
        return CameraControlError{CameraControlError::Code::busy, QStringLiteral("Device or resource busy")};
    // Records the value asked for, before validation, so a test sees 300 for a write of 300 even
    // where the control keeps 255, and also sees a write that validation then rejects.
    camera.writes.append(QStringLiteral("%1=%2").arg(control->key).arg(value));
    // Pressing a button stores nothing: the press shows only in the writes, and the result is the
    // value the control already had.
    if (control->type == CameraControlType::button)
        return control->value;
    const std::optional<qint64> kept = control->validated(value);
    if (!kept)
        return CameraControlError{CameraControlError::Code::failed, QStringLiteral("Invalid argument")};
    control->value = *kept;
    updateInactiveFlags(camera.controls);
    // Returns the value as kept, which may differ from the one requested after clamping and
    // snapping.
    return *kept;
}
