// SPDX-License-Identifier: MIT
#include "V4l2/V4l2CameraControlsPlatform.h"

#include "Utilities/AppLogger.h"
#include "V4l2/V4l2CameraControls.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Serves both the failed open() and a later failure of the capability query or the control walk.
CameraControlError openError(int error)
{
    // A node that is not there is a camera unplugged since it was listed.
    if (error == ENOENT || error == ENODEV || error == ENXIO)
        return {CameraControlError::Code::disconnected, errorText(error)};
    if (error == EBUSY)
        return {CameraControlError::Code::busy, errorText(error)};
    return {CameraControlError::Code::failed, errorText(error)};
}

} // namespace

// The descriptor is closed here on every failure after the open; on success the returned object
// takes it over and closes it in its destructor.
std::variant<std::unique_ptr<CameraControls>, CameraControlError>
V4l2CameraControlsPlatform::open(const CameraControlsAddress &address)
{
    if (address.kind != CameraControlsAddress::Kind::v4l2Node || address.node.isEmpty())
        return CameraControlError{CameraControlError::Code::failed, QStringLiteral("not a V4L2 device node")};
    const QByteArray path = QFile::encodeName(address.node);
    int fd = -1;
    do {
        // Non-blocking matters later: draining control events ends when VIDIOC_DQEVENT reports
        // ENOENT on an empty queue, where a blocking descriptor would wait.
        fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Saved first, because the logging below may overwrite errno.
        const int error = errno;
        qCInfo(AppLogger::camera) << address.node << "cannot be opened for its controls:" << errorText(error);
        return openError(error);
    }

    int error = 0;
    v4l2_capability capability{};
    do {
        // Asked before the walk because readControls() takes ENOTTY for the end of the list: a
        // file that is no V4L2 device would otherwise pass as a camera with no controls.
        error = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 ? 0 : errno;
    } while (error == EINTR);
    if (error == 0) {
        auto controls = V4l2CameraControls::readControls(fd);
        // An empty list still counts as success.
        if (auto *list = std::get_if<QList<CameraControl>>(&controls))
            return std::make_unique<V4l2CameraControls>(fd, address.node, *list);
        error = std::get<int>(controls);
    }
    ::close(fd);
    qCInfo(AppLogger::camera) << address.node << "gives no controls:" << errorText(error);
    // Only the capability query can leave ENOTTY here, as the walk never returns it.
    if (error == ENOTTY)
        return CameraControlError{CameraControlError::Code::failed,
                                  QStringLiteral("%1 is not a V4L2 device").arg(address.node)};
    return openError(error);
}
