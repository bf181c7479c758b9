// SPDX-License-Identifier: MIT
#include "Desktop/DeviceNodeCameraAuthorization.h"

#include "CameraAuthorizationStatusPrinting.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gio/gio.h>

#include <memory>

namespace {

/// GNOME's privacy schema, cut down to the one key the application reads.
constexpr const char *privacySchema = R"(<?xml version="1.0" encoding="UTF-8"?>
<schemalist>
  <schema id="org.gnome.desktop.privacy" path="/org/gnome/desktop/privacy/">
    <key name="disable-camera" type="b">
      <default>false</default>
    </key>
  </schema>
</schemalist>
)";

// Lets a unique_ptr give back the reference that g_settings_new hands to its caller. unique_ptr
// skips the deleter for a null pointer, which g_object_unref would not accept.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Sets the camera switch through a GSettings object of its own; the code under test sees the
// change because the memory backend is shared within the process. It needs initTestCase to have
// run, since g_settings_new aborts the program when the schema is not installed.
void setDesktopDisablesCamera(bool disabled)
{
    const std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new("org.gnome.desktop.privacy"));
    g_settings_set_boolean(settings.get(), "disable-camera", disabled);
}

/// A directory standing for /dev, holding the named files, with an access check that opens exactly
/// the nodes it is told to (so that it does not matter who runs the test: root opens everything).
class DeviceDirectory
{
public:
    // Creates empty regular files, which is enough because the injected check decides what opens.
    // Failure is returned as a bool for the caller's QVERIFY, which cannot be used in a function
    // that returns a value. An empty list gives an empty directory and true.
    bool create(const QStringList &files)
    {
        if (!m_directory.isValid())
            return false;
        for (const QString &name : files) {
            QFile file(m_directory.filePath(name));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }

    QString path() const { return m_directory.path(); }
    // Stores the full path, since that is what the check is asked about: for "video0" it is the
    // temporary directory's path followed by /video0. The name is not checked against the files
    // created.
    void allowOpening(const QString &name) { m_openable->insert(m_directory.filePath(name)); }

    DeviceNodeCameraAuthorization::AccessCheck accessCheck() const
    {
        // The lambda holds the set itself and not a copy of its contents, so a later allowOpening
        // also changes the answers of an authorization built earlier. Sharing ownership also keeps
        // the set valid if the check outlives this object.
        return [openable = m_openable](const QString &path) { return openable->contains(path); };
    }

private:
    QTemporaryDir m_directory;
    std::shared_ptr<QSet<QString>> m_openable = std::make_shared<QSet<QString>>();
};

} // namespace

// Runs the authorization over a temporary directory in place of /dev and a privacy setting held in
// memory. Each test fills a DeviceDirectory, names the nodes that may open, sets the policy where
// it matters and then reads the status or requests access. initTestCase has to prepare the schema
// before the first use of GSettings, and cleanup switches the policy off again between rows.
class tst_DeviceNodeCameraAuthorization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void statusFromDeviceNodes_data();
    void statusFromDeviceNodes();
    void desktopPolicyRestricts_data();
    void desktopPolicyRestricts();
    void desktopPolicyIsReadEachTime();
    void requestAccessAnswersAtOnce_data();
    void requestAccessAnswersAtOnce();
    void requestAccessReadsTheStateAgain();
    void defaultCheckOpensAReadWriteNode();

private:
    // A member and not a local of initTestCase, because GLib first looks for the compiled schema
    // in a later step, when the directory must still exist.
    QTemporaryDir m_schemaDirectory;
};

void tst_DeviceNodeCameraAuthorization::initTestCase()
{
    QVERIFY(m_schemaDirectory.isValid());
    QFile schema(m_schemaDirectory.filePath(QStringLiteral("org.gnome.desktop.privacy.gschema.xml")));
    QVERIFY(schema.open(QIODevice::WriteOnly));
    QVERIFY(schema.write(privacySchema) > 0);
    // Closing writes out the buffered text, so that the compiler, a separate process, reads the
    // whole schema.
    schema.close();

    QProcess compiler;
    compiler.start(QStringLiteral("glib-compile-schemas"), {m_schemaDirectory.path()});
    // Also fails when the tool cannot be started, for instance because it is not on the PATH.
    QVERIFY2(compiler.waitForFinished(), "glib-compile-schemas did not run");
    // The exit code means something only after a normal exit, so the exit status is tested first.
    // The tool's own error output becomes the failure message.
    QVERIFY2(compiler.exitStatus() == QProcess::NormalExit && compiler.exitCode() == 0,
             compiler.readAllStandardError().constData());
    QVERIFY(QFile::exists(m_schemaDirectory.filePath(QStringLiteral("gschemas.compiled"))));

    // Before anything touches GSettings: GLib reads both once per process.
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(m_schemaDirectory.path()));
}

void tst_DeviceNodeCameraAuthorization::cleanup()
{
    // Runs after every row, failed ones included. The memory backend keeps its value for the life
    // of the process, so a row that turns the policy on would otherwise make the following ones
    // restricted.
    setDesktopDisablesCamera(false);
}

void tst_DeviceNodeCameraAuthorization::statusFromDeviceNodes_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("openable");
    QTest::addColumn<CameraAuthorizationStatus>("expected");

    // With no video node there is nothing that refuses to open, so the status is authorized and
    // not denied.
    QTest::newRow("no nodes") << QStringList{} << QStringList{} << CameraAuthorizationStatus::authorized;
    // Two of these names begin with "v" as video nodes do, and none of them opens. If any were
    // counted as a camera, the status would become denied.
    QTest::newRow("only other devices") << QStringList{QStringLiteral("media0"), QStringLiteral("v4l-subdev0"),
                                                       QStringLiteral("vga_arbiter"), QStringLiteral("null")}
                                        << QStringList{} << CameraAuthorizationStatus::authorized;
    QTest::newRow("the one node opens") << QStringList{QStringLiteral("video0")}
                                        << QStringList{QStringLiteral("video0")}
                                        << CameraAuthorizationStatus::authorized;
    QTest::newRow("the one node does not open")
        << QStringList{QStringLiteral("video0")} << QStringList{} << CameraAuthorizationStatus::denied;
    QTest::newRow("none of several opens")
        << QStringList{QStringLiteral("video0"), QStringLiteral("video1"), QStringLiteral("video2")} << QStringList{}
        << CameraAuthorizationStatus::denied;
    // One node that opens is enough, wherever it stands: video0 and video1 fail here and video2
    // decides. Stopping at the first failure would give denied.
    QTest::newRow("the last of several opens")
        << QStringList{QStringLiteral("video0"), QStringLiteral("video1"), QStringLiteral("video2")}
        << QStringList{QStringLiteral("video2")} << CameraAuthorizationStatus::authorized;
    // The nodes that open are not video nodes, and video0, the only one that counts, does not
    // open. The result is therefore denied.
    QTest::newRow("an openable non-video device grants nothing")
        << QStringList{QStringLiteral("video0"), QStringLiteral("media0"), QStringLiteral("v4l-subdev0")}
        << QStringList{QStringLiteral("media0"), QStringLiteral("v4l-subdev0")} << CameraAuthorizationStatus::denied;
}

void tst_DeviceNodeCameraAuthorization::statusFromDeviceNodes()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, openable);
    QFETCH(CameraAuthorizationStatus, expected);

    DeviceDirectory devices;
    QVERIFY(devices.create(files));
    for (const QString &name : std::as_const(openable))
        devices.allowOpening(name);

    const DeviceNodeCameraAuthorization authorization(devices.path(), devices.accessCheck());
    QCOMPARE(authorization.authorizationStatus(), expected);
}

void tst_DeviceNodeCameraAuthorization::desktopPolicyRestricts_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("openable");
    QTest::addColumn<CameraAuthorizationStatus>("expected");

    const QStringList nodes{QStringLiteral("video0"), QStringLiteral("video1")};
    QTest::newRow("policy off, a node opens")
        << false << nodes << QStringList{QStringLiteral("video0")} << CameraAuthorizationStatus::authorized;
    QTest::newRow("policy off, no node opens") << false << nodes << QStringList{} << CameraAuthorizationStatus::denied;
    // The policy outranks the nodes: video0 opens, yet the status is restricted.
    QTest::newRow("policy on, a node opens")
        << true << nodes << QStringList{QStringLiteral("video0")} << CameraAuthorizationStatus::restricted;
    QTest::newRow("policy on, no node opens")
        << true << nodes << QStringList{} << CameraAuthorizationStatus::restricted;
    // Without the policy an empty directory gives authorized, so this row shows that the policy is
    // applied even when there is no node to look at.
    QTest::newRow("policy on, no nodes") << true << QStringList{} << QStringList{}
                                         << CameraAuthorizationStatus::restricted;
}

void tst_DeviceNodeCameraAuthorization::desktopPolicyRestricts()
{
    QFETCH(bool, disabled);
    QFETCH(QStringList, files);
    QFETCH(QStringList, openable);
    QFETCH(CameraAuthorizationStatus, expected);

    DeviceDirectory devices;
    QVERIFY(devices.create(files));
    for (const QString &name : std::as_const(openable))
        devices.allowOpening(name);
    setDesktopDisablesCamera(disabled);

    // Checked before the status, so that a setting read wrongly is told apart from a setting
    // combined wrongly with the nodes.
    QCOMPARE(DeviceNodeCameraAuthorization::desktopDisablesCamera(), disabled);
    const DeviceNodeCameraAuthorization authorization(devices.path(), devices.accessCheck());
    QCOMPARE(authorization.authorizationStatus(), expected);
}

void tst_DeviceNodeCameraAuthorization::desktopPolicyIsReadEachTime()
{
    DeviceDirectory devices;
    QVERIFY(devices.create({QStringLiteral("video0")}));
    devices.allowOpening(QStringLiteral("video0"));
    // One object serves all three readings below. A policy remembered from construction or from
    // the first reading would fail at the second.
    const DeviceNodeCameraAuthorization authorization(devices.path(), devices.accessCheck());

    QCOMPARE(authorization.authorizationStatus(), CameraAuthorizationStatus::authorized);
    setDesktopDisablesCamera(true);
    QCOMPARE(authorization.authorizationStatus(), CameraAuthorizationStatus::restricted);
    setDesktopDisablesCamera(false);
    QCOMPARE(authorization.authorizationStatus(), CameraAuthorizationStatus::authorized);
}

void tst_DeviceNodeCameraAuthorization::requestAccessAnswersAtOnce_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QStringList>("openable");
    QTest::addColumn<bool>("granted");

    QTest::newRow("authorized") << false << QStringList{QStringLiteral("video0")} << true;
    QTest::newRow("denied") << false << QStringList{} << false;
    QTest::newRow("restricted") << true << QStringList{QStringLiteral("video0")} << false;
}

void tst_DeviceNodeCameraAuthorization::requestAccessAnswersAtOnce()
{
    QFETCH(bool, disabled);
    QFETCH(QStringList, openable);
    QFETCH(bool, granted);

    DeviceDirectory devices;
    QVERIFY(devices.create({QStringLiteral("video0")}));
    for (const QString &name : std::as_const(openable))
        devices.allowOpening(name);
    setDesktopDisablesCamera(disabled);

    DeviceNodeCameraAuthorization authorization(devices.path(), devices.accessCheck());
    int answers = 0;
    // Starts as the opposite of the expected answer, so that the comparison below cannot pass on
    // the initial value. For the "authorized" row it starts as false and only the callback can
    // make it true.
    bool answer = !granted;
    authorization.requestAccess([&](bool accessGranted) {
        ++answers;
        answer = accessGranted;
    });
    // Answered before requestAccess returned, exactly once.
    QCOMPARE(answers, 1);
    QCOMPARE(answer, granted);
    // Ties the answer to the status read afterwards: denied and restricted both have to come out
    // as a refusal.
    QCOMPARE(answer, authorization.authorizationStatus() == CameraAuthorizationStatus::authorized);
}

void tst_DeviceNodeCameraAuthorization::requestAccessReadsTheStateAgain()
{
    DeviceDirectory devices;
    QVERIFY(devices.create({QStringLiteral("video0")}));
    DeviceNodeCameraAuthorization authorization(devices.path(), devices.accessCheck());

    QList<bool> answers;
    const auto record = [&](bool granted) { answers.append(granted); };
    // The set of openable nodes is still empty, so the one node is refused and the first answer is
    // false. The same object must answer true once the set has changed.
    authorization.requestAccess(record);
    // The user is added to the video group, say.
    devices.allowOpening(QStringLiteral("video0"));
    authorization.requestAccess(record);
    QCOMPARE(answers, (QList<bool>{false, true}));
}

void tst_DeviceNodeCameraAuthorization::defaultCheckOpensAReadWriteNode()
{
    // Without an injected check the node's own permissions decide: a file of one's own that is
    // readable and writable opens for whoever runs the test, root included.
    DeviceDirectory devices;
    QVERIFY(devices.create({QStringLiteral("video0")}));
    // Sets the permissions outright, so that the process's umask has no say in whether the owner
    // can read and write the file.
    QVERIFY(QFile::setPermissions(QDir(devices.path()).filePath(QStringLiteral("video0")),
                                  QFile::ReadOwner | QFile::WriteOwner));

    // Only the directory is passed, so the authorization uses its own access check and not the one
    // DeviceDirectory offers.
    const DeviceNodeCameraAuthorization authorization(devices.path());
    QCOMPARE(authorization.authorizationStatus(), CameraAuthorizationStatus::authorized);
}

QTEST_GUILESS_MAIN(tst_DeviceNodeCameraAuthorization)
#include "tst_DeviceNodeCameraAuthorization.moc"
