// SPDX-License-Identifier: MIT
// Cameras reached through a PipeWire remote handed over as a socket, as the camera portal hands
// one to a sandboxed application: a real daemon and a real camera node, on a runtime directory the
// application's own connection cannot find.
#include "GStreamer/GStreamerCameraPlatform.h"
#include "PrivatePipeWireDaemon.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int timeoutMs = 10000;

QStringList names(const QList<CameraDevice> &devices)
{
    QStringList result;
    for (const CameraDevice &device : devices)
        result.append(device.name);
    return result;
}

/// A socket connected to the daemon's, as the portal's OpenPipeWireRemote returns; -1 on failure.
int connectTo(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || size_t(encoded.size()) >= sizeof(address.sun_path))
        return -1;
    std::copy(encoded.cbegin(), encoded.cend(), address.sun_path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

class tst_GStreamerPipeWireRemote final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void camerasComeThroughTheRemote();
};

void tst_GStreamerPipeWireRemote::camerasComeThroughTheRemote()
{
    const QString launch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    QVERIFY2(!launch.isEmpty(), "gst-launch-1.0 is listed in tools/debian-packages.txt");
    PrivatePipeWireDaemon daemon;
    QVERIFY2(daemon.start(), "the private PipeWire daemon did not start (tools/debian-packages.txt lists pipewire)");
    QTemporaryDir ownRuntime;

    QProcess camera;
    camera.setProcessEnvironment(daemon.clientEnvironment());

    camera.setStandardOutputFile(QProcess::nullDevice());
    camera.setStandardErrorFile(QProcess::nullDevice());
    camera.start(launch,
                 {QStringLiteral("videotestsrc"), QStringLiteral("is-live=true"), QStringLiteral("!"),
                  QStringLiteral("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1"), QStringLiteral("!"),
                  QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
                  QStringLiteral("stream-properties=props,media.class=Video/Source,node.description=PortalCam")});
    QVERIFY(camera.waitForStarted());
    const auto stopCamera = qScopeGuard([&] { stop(camera); });

    // The application's own way to PipeWire leads nowhere, as in a sandbox.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(ownRuntime.path()));
    qunsetenv("PIPEWIRE_REMOTE");
    GStreamerCameraPlatform platform;
    QTRY_VERIFY_WITH_TIMEOUT(platform.hasListedDevices(), timeoutMs);
    QVERIFY(!names(platform.discoverDevices()).contains(QStringLiteral("PortalCam")));

    const int remote = connectTo(daemon.socketPath());
    QVERIFY(remote >= 0);
    platform.usePipeWireRemote(remote);
    QTRY_VERIFY_WITH_TIMEOUT(names(platform.discoverDevices()).contains(QStringLiteral("PortalCam")), timeoutMs);
    // One camera, once, whatever else the providers see.
    QCOMPARE(names(platform.discoverDevices()).count(QStringLiteral("PortalCam")), 1);

    stop(camera);
    QTRY_VERIFY_WITH_TIMEOUT(!names(platform.discoverDevices()).contains(QStringLiteral("PortalCam")), timeoutMs);
    ::close(remote);
}

QTEST_GUILESS_MAIN(tst_GStreamerPipeWireRemote)
#include "tst_GStreamerPipeWireRemote.moc"
