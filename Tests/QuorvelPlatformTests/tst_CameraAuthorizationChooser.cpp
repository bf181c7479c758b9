// SPDX-License-Identifier: MIT
// Which camera authorization a run gets: over a sandbox marker, a device directory and a bus daemon
// of the test's own, with the fake camera portal on it or not.
#include "Portal/CameraAuthorizationChooser.h"
#include "Portal/PortalCameraAuthorization.h"

#include "FakeCameraPortalProcess.h"
#include "PrivateBusDaemon.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using Choice = CameraAuthorizationChooser::Choice;

Q_DECLARE_METATYPE(CameraAuthorizationChooser::Choice)

namespace {

using namespace std::chrono_literals;

/// The bus as a row has it.
enum class Portal { none, withCamera, withoutCamera };

} // namespace

Q_DECLARE_METATYPE(Portal)

class tst_CameraAuthorizationChooser final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void choosesByTheSandboxTheNodesAndTheBus_data();
    void choosesByTheSandboxTheNodesAndTheBus();

private:
    std::unique_ptr<PrivateBusDaemon> m_bus;
};

void tst_CameraAuthorizationChooser::initTestCase()
{
    // The portal's authorization reads GNOME's camera switch; none here.
    qputenv("GSETTINGS_BACKEND", "memory");
    m_bus = std::make_unique<PrivateBusDaemon>();
    QVERIFY(m_bus->isConnected());
}

void tst_CameraAuthorizationChooser::cleanup()
{
    QDBusConnectionInterface *bus = m_bus->connection().interface();
    QTRY_VERIFY(!bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value());
}

void tst_CameraAuthorizationChooser::choosesByTheSandboxTheNodesAndTheBus_data()
{
    QTest::addColumn<bool>("sandboxed");
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QStringList>("openable");
    QTest::addColumn<Portal>("portal");
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<bool>("asksTheBus");

    const QStringList none;
    const QStringList video0{QStringLiteral("video0")};
    const QStringList two{QStringLiteral("video0"), QStringLiteral("video1")};
    // In a sandbox the nodes say nothing about the camera, and a missing portal is the portal's
    // authorization to explain.
    QTest::newRow("sandbox with cameras and a portal")
        << true << video0 << video0 << Portal::withCamera << Choice::portal << false;
    QTest::newRow("sandbox without a portal") << true << none << none << Portal::none << Choice::portal << false;
    // Outside, a node that opens is the camera; the bus is not asked.
    QTest::newRow("a node opens") << false << video0 << video0 << Portal::withCamera << Choice::deviceNodes << false;
    QTest::newRow("one of two nodes opens")
        << false << two << QStringList{QStringLiteral("video1")} << Portal::withCamera << Choice::deviceNodes << false;
    // Where none opens, cameras that only PipeWire shows come through the portal, if it has any.
    QTest::newRow("no node, a camera portal") << false << none << none << Portal::withCamera << Choice::portal << true;
    QTest::newRow("nodes that do not open, a camera portal")
        << false << two << none << Portal::withCamera << Choice::portal << true;
    QTest::newRow("no node, a portal without cameras")
        << false << none << none << Portal::withoutCamera << Choice::deviceNodes << true;
    QTest::newRow("nodes that do not open, no portal")
        << false << two << none << Portal::none << Choice::deviceNodes << true;
}

void tst_CameraAuthorizationChooser::choosesByTheSandboxTheNodesAndTheBus()
{
    QFETCH(bool, sandboxed);
    QFETCH(QStringList, nodes);
    QFETCH(QStringList, openable);
    QFETCH(Portal, portal);
    QFETCH(Choice, choice);
    QFETCH(bool, asksTheBus);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString marker = root.filePath(QStringLiteral(".flatpak-info"));
    if (sandboxed) {
        QFile file(marker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("dev")));
    const QString devices = root.filePath(QStringLiteral("dev"));
    QSet<QString> mayOpen;
    for (const QString &node : nodes) {
        QFile file(devices + QLatin1Char('/') + node);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (openable.contains(node))
            mayOpen.insert(file.fileName());
    }

    std::optional<FakeCameraPortalProcess> fake;
    if (portal != Portal::none) {
        const QStringList arguments =
            portal == Portal::withoutCamera ? QStringList{QStringLiteral("--without-camera")} : QStringList();
        fake.emplace(*m_bus, arguments);
        QVERIFY(fake->waitUntilReady());
    }
    // The portal's authorization, where chosen, says so when it finds no portal.
    if (choice == Choice::portal && portal == Portal::none)
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("xdg-desktop-portal")));

    std::optional<CameraAuthorizationChooser> chooser;
    chooser.emplace(CameraAuthorizationChooser::Environment{
        marker, devices, [mayOpen](const QString &path) { return mayOpen.contains(path); },
        PrivateBusDaemon::connectionName(), 30s, 60s});

    QCOMPARE(chooser->choice(), choice);
    QCOMPARE(chooser->portal() != nullptr, choice == Choice::portal);
    QCOMPARE(&chooser->platform() == static_cast<CameraAuthorizationPlatform *>(chooser->portal()),
             choice == Choice::portal);
    if (choice == Choice::portal && portal == Portal::none) {
        QTRY_COMPARE(int(chooser->platform().authorizationStatus()), int(CameraAuthorizationStatus::restricted));
    } else if (choice == Choice::deviceNodes && fake) {
        // Asked by the chooser alone, and only where no node opens.
        QCOMPARE(fake->count(QStringLiteral("Get")), asksTheBus ? 1 : 0);
    }
    chooser.reset();
}

QTEST_GUILESS_MAIN(tst_CameraAuthorizationChooser)

#include "tst_CameraAuthorizationChooser.moc"
