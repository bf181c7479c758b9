// SPDX-License-Identifier: MIT
#include "Camera/CameraDeviceSelector.h"

#include <QList>
#include <QTest>

#include <optional>

// Checks how CameraDeviceSelector::preferredDevice picks one camera from a list. Each row gives
// the devices, an optional selected id, the reopen flag and the device that must come back; the
// test slot calls the selector once per row and compares. Together the rows fix an order of
// choice: the selected id when reopening, else the first built-in camera, else the first in the
// list, else nothing.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<CameraDevice>)

char *toString(const CameraDevice &device)
{
    // QCOMPARE finds this overload through the type of its arguments and frees the returned text
    // itself, so it must be a fresh allocation, as QTest::toString gives.
    return QTest::toString(QStringLiteral("%1 (%2)").arg(device.id, device.name));
}

namespace {

CameraDevice external(const QString &id, const QString &name = QString())
{
    // An empty name falls back to the id, so rows that do not care about names stay short. The
    // last two values are isContinuityCamera and isBuiltIn, in that order.
    return CameraDevice{id, name.isEmpty() ? id : name, false, false};
}

CameraDevice builtIn(const QString &id, const QString &name = QString())
{
    return CameraDevice{id, name.isEmpty() ? id : name, false, true};
}

// The two flags are independent, so a continuity camera can also count as built in.
CameraDevice continuity(const QString &id, bool isBuiltIn = false)
{
    return CameraDevice{id, id, true, isBuiltIn};
}

} // namespace

class TestCameraDeviceSelector final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs a slot with the one of the same name plus _data, so both must be renamed
    // together.
    void preferredDevice_data();
    void preferredDevice();
};

void TestCameraDeviceSelector::preferredDevice_data()
{
    // Every row must stream its values in this order and with exactly these types, which is why
    // the rows wrap them in Id and Device.
    QTest::addColumn<QList<CameraDevice>>("devices");
    QTest::addColumn<std::optional<QString>>("selectedID");
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<std::optional<CameraDevice>>("expected");

    using Id = std::optional<QString>;
    using Device = std::optional<CameraDevice>;
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString c = QStringLiteral("C");
    const QString d = QStringLiteral("D");
    // An external camera first, then two built-in ones.
    const QList<CameraDevice> mixed{external(a), builtIn(b), builtIn(c)};
    const QList<CameraDevice> externalOnly{external(a), external(d)};

    QTest::newRow("selected external, reopen") << mixed << Id(a) << true << Device(external(a));
    // Without reopen the selected id has no say: A is in the list, yet the first built-in camera,
    // B, wins.
    QTest::newRow("selected external, no reopen") << mixed << Id(a) << false << Device(builtIn(b));
    QTest::newRow("selected second built-in, reopen") << mixed << Id(c) << true << Device(builtIn(c));
    QTest::newRow("selected second built-in, no reopen") << mixed << Id(c) << false << Device(builtIn(b));
    QTest::newRow("nothing selected, reopen") << mixed << Id() << true << Device(builtIn(b));
    QTest::newRow("unknown selected id") << mixed << Id(QStringLiteral("Z")) << true << Device(builtIn(b));
    QTest::newRow("unknown selected id, no built-in")
        << externalOnly << Id(QStringLiteral("Z")) << true << Device(external(a));
    // D is selected but reopen is off and nothing is built in, so the first device, A, is the
    // answer.
    QTest::newRow("no built-in, no reopen") << externalOnly << Id(d) << false << Device(external(a));
    QTest::newRow("no built-in, selected second") << externalOnly << Id(d) << true << Device(external(d));
    QTest::newRow("ids compare case-sensitively")
        << QList<CameraDevice>{builtIn(b), external(QStringLiteral("usb-cam")), external(QStringLiteral("usb-Cam"))}
        << Id(QStringLiteral("usb-Cam")) << true << Device(external(QStringLiteral("usb-Cam")));
    QTest::newRow("id differing in case only is not selected")
        << QList<CameraDevice>{external(QStringLiteral("a")), builtIn(b)} << Id(a) << true << Device(builtIn(b));
    QTest::newRow("selected id is not a prefix match")
        << QList<CameraDevice>{external(QStringLiteral("AB")), builtIn(b)} << Id(a) << true << Device(builtIn(b));
    // The two devices share an id and differ in name only, so the expected name shows which one
    // was taken.
    QTest::newRow("duplicate selected id gives the earlier")
        << QList<CameraDevice>{builtIn(b), external(a, QStringLiteral("First")), external(a, QStringLiteral("Second"))}
        << Id(a) << true << Device(external(a, QStringLiteral("First")));
    QTest::newRow("duplicate built-in id gives the earlier")
        << QList<CameraDevice>{external(a), builtIn(b, QStringLiteral("First")), builtIn(b, QStringLiteral("Second"))}
        << Id() << false << Device(builtIn(b, QStringLiteral("First")));
    QTest::newRow("empty list, reopen with id") << QList<CameraDevice>() << Id(a) << true << Device();
    QTest::newRow("empty list, no reopen") << QList<CameraDevice>() << Id(a) << false << Device();
    QTest::newRow("empty list, nothing selected") << QList<CameraDevice>() << Id() << true << Device();
    // Being a continuity camera earns no preference: A comes first in the list, but the built-in B
    // is chosen.
    QTest::newRow("continuity camera is not preferred")
        << QList<CameraDevice>{continuity(a), builtIn(b)} << Id() << true << Device(builtIn(b));
    QTest::newRow("continuity camera counts as first")
        << QList<CameraDevice>{continuity(a), external(d)} << Id() << true << Device(continuity(a));
    // The built-in flag alone decides here; C precedes B in the list, so C is returned although it
    // is a continuity camera.
    QTest::newRow("continuity camera that is built in")
        << QList<CameraDevice>{external(a), continuity(c, true), builtIn(b)} << Id() << false
        << Device(continuity(c, true));
    QTest::newRow("selected continuity camera")
        << QList<CameraDevice>{builtIn(b), continuity(a)} << Id(a) << true << Device(continuity(a));
}

void TestCameraDeviceSelector::preferredDevice()
{
    QFETCH(QList<CameraDevice>, devices);
    QFETCH(std::optional<QString>, selectedID);
    QFETCH(bool, reopen);
    QFETCH(std::optional<CameraDevice>, expected);

    const std::optional<CameraDevice> chosen = CameraDeviceSelector::preferredDevice(devices, selectedID, reopen);
    // A failing QCOMPARE leaves the slot, so past this line both optionals hold a value or neither
    // does, and the dereference below is valid.
    QCOMPARE(chosen.has_value(), expected.has_value());
    if (expected)
        QCOMPARE(*chosen, *expected);
}

QTEST_APPLESS_MAIN(TestCameraDeviceSelector)

#include "tst_CameraDeviceSelector.moc"
