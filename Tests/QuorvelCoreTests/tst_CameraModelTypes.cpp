// SPDX-License-Identifier: MIT
#include "Camera/CameraDevice.h"
#include "Camera/CameraPermissionState.h"
#include "Camera/CameraSessionError.h"
#include "Camera/CameraSessionState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTest>

// Pins down the camera value types: equality, hashing and JSON for CameraDevice, and the names,
// texts and mappings of the permission, session and failure types. Nearly every check is a pair of
// slots, where the _data slot fills a table and its partner runs once per row, fetching the
// columns by name. The expected texts and raw values are written out in full, so changing a
// user-visible sentence or a raw value in the code makes a row fail. These declarations let the
// types travel through the table columns.
Q_DECLARE_METATYPE(CameraPermissionState)
Q_DECLARE_METATYPE(CameraAuthorizationStatus)
Q_DECLARE_METATYPE(CameraSessionError)
Q_DECLARE_METATYPE(CameraFailureCause)
Q_DECLARE_METATYPE(std::optional<CameraPermissionState>)

char *toString(const CameraDevice &device)
{
    // Both flags are printed because equality takes them into account; two devices that differ in
    // a flag alone would otherwise look the same in a failure message.
    return QTest::toString(QStringLiteral("CameraDevice(%1, %2, continuity %3, built-in %4)")
                               .arg(device.id, device.name,
                                    device.isContinuityCamera ? QStringLiteral("yes") : QStringLiteral("no"),
                                    device.isBuiltIn ? QStringLiteral("yes") : QStringLiteral("no")));
}

class TestCameraModelTypes final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cameraDeviceDefaults();
    void cameraDeviceEquality_data();
    void cameraDeviceEquality();
    void cameraDeviceJsonRoundTrip_data();
    void cameraDeviceJsonRoundTrip();
    void cameraDeviceFromJsonFails_data();
    void cameraDeviceFromJsonFails();

    void permissionStateFromRawValue_data();
    void permissionStateFromRawValue();
    void permissionStateTexts_data();
    void permissionStateTexts();
    void permissionStateFromStatus_data();
    void permissionStateFromStatus();

    void sessionStateIsActive_data();
    void sessionStateIsActive();
    void sessionStateEquality_data();
    void sessionStateEquality();

    void sessionErrorTexts_data();
    void sessionErrorTexts();
    void failureCausesSayWhatToDo_data();
    void failureCausesSayWhatToDo();
};

void TestCameraModelTypes::cameraDeviceDefaults()
{
    // The flags are left out on purpose: this form relies on both defaulting to false.
    const CameraDevice device{QStringLiteral("usb-1"), QStringLiteral("Desk Camera")};
    QCOMPARE(device.id, QStringLiteral("usb-1"));
    QCOMPARE(device.name, QStringLiteral("Desk Camera"));
    QCOMPARE(device.isContinuityCamera, false);
    QCOMPARE(device.isBuiltIn, false);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into further macro arguments.
    QCOMPARE(device, (CameraDevice{QStringLiteral("usb-1"), QStringLiteral("Desk Camera"), false, false}));
}

void TestCameraModelTypes::cameraDeviceEquality_data()
{
    QTest::addColumn<CameraDevice>("other");
    QTest::addColumn<bool>("equal");

    // The rows are variations on the device built in the test slot: cam, Camera, not continuity,
    // built in. Apart from this first row, each changes a single field, so a comparison that
    // skipped that field would fail exactly there.
    QTest::newRow("same fields") << CameraDevice{QStringLiteral("cam"), QStringLiteral("Camera"), false, true} << true;
    QTest::newRow("id differs") << CameraDevice{QStringLiteral("cam2"), QStringLiteral("Camera"), false, true} << false;
    QTest::newRow("id differs in case") << CameraDevice{QStringLiteral("Cam"), QStringLiteral("Camera"), false, true}
                                        << false;
    // The id alone does not make two devices equal, so a renamed camera counts as a different
    // value.
    QTest::newRow("same id, other name") << CameraDevice{QStringLiteral("cam"), QStringLiteral("Camera 2"), false, true}
                                         << false;
    QTest::newRow("continuity differs") << CameraDevice{QStringLiteral("cam"), QStringLiteral("Camera"), true, true}
                                        << false;
    QTest::newRow("built-in differs") << CameraDevice{QStringLiteral("cam"), QStringLiteral("Camera"), false, false}
                                      << false;
}

void TestCameraModelTypes::cameraDeviceEquality()
{
    QFETCH(CameraDevice, other);
    QFETCH(bool, equal);

    // This must stay in step with the rows of the table, which are written as differences from it.
    const CameraDevice device{QStringLiteral("cam"), QStringLiteral("Camera"), false, true};
    // Equality is tried in both directions and through != as well, so an operator that treats its
    // two sides differently is noticed.
    QCOMPARE(device == other, equal);
    QCOMPARE(other == device, equal);
    QCOMPARE(device != other, !equal);
    // Only equal devices are bound to have equal hashes. Unequal ones may collide, so nothing is
    // asked of their hashes. The seed 7 is arbitrary but must be the same on both sides.
    if (equal)
        QCOMPARE(qHash(device, 7), qHash(other, 7));

    // A set uses hash and equality together: equal devices collapse into one entry, giving size 1,
    // while a difference in any one field gives size 2.
    const QSet<CameraDevice> set{device, other};
    QCOMPARE(set.size(), equal ? 1 : 2);
}

void TestCameraModelTypes::cameraDeviceJsonRoundTrip_data()
{
    QTest::addColumn<CameraDevice>("device");

    // The flags are left at their defaults here, and the next rows set them one by one and
    // together, so that swapping the two flags in the JSON would be noticed.
    QTest::newRow("external") << CameraDevice{QStringLiteral("usb-046d_0825-video-index0"), QStringLiteral("Webcam")};
    QTest::newRow("built-in") << CameraDevice{QStringLiteral("pci-0000:00:14.0-usb-0:5:1.0-video-index0"),
                                              QStringLiteral("Integrated Camera"), false, true};
    QTest::newRow("both flags") << CameraDevice{QStringLiteral("x"), QStringLiteral("X"), true, true};
    QTest::newRow("continuity only") << CameraDevice{QStringLiteral("y"), QStringLiteral("Y"), true, false};
    // Empty text is valid content. Reading refuses a member that is absent, not one that is empty.
    QTest::newRow("empty strings") << CameraDevice{};
    // The quote, the backslash and the newline must be escaped in JSON, and the accented letter,
    // dash and quotation marks lie outside ASCII.
    QTest::newRow("text needing escapes")
        << CameraDevice{QStringLiteral("a\"b\\c"), QStringLiteral("Cam\u00E9ra \u2014 \u00AB1\u00BB\n"), false, true};
}

void TestCameraModelTypes::cameraDeviceJsonRoundTrip()
{
    QFETCH(CameraDevice, device);

    const QByteArray json = device.toJson();
    // Parsed with Qt's own reader first, so an error made alike in toJson and fromJson cannot
    // cancel itself out.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QStringList members = object.keys();
    // Sorting makes the comparison independent of the order of the keys. The whole list is
    // compared, so a member added to the stored form fails here until it is listed.
    members.sort();
    QCOMPARE(members, (QStringList{QStringLiteral("id"), QStringLiteral("isBuiltIn"),
                                   QStringLiteral("isContinuityCamera"), QStringLiteral("name")}));
    QCOMPARE(object.value(QLatin1StringView("id")).toString(), device.id);
    QCOMPARE(object.value(QLatin1StringView("name")).toString(), device.name);
    QCOMPARE(object.value(QLatin1StringView("isContinuityCamera")).toBool(), device.isContinuityCamera);
    QCOMPARE(object.value(QLatin1StringView("isBuiltIn")).toBool(), device.isBuiltIn);

    // The second half of the trip goes through fromJson, whose result is empty when the text is
    // refused; hence the check before the dereference.
    const std::optional<CameraDevice> readBack = CameraDevice::fromJson(json);
    QVERIFY(readBack);
    QCOMPARE(*readBack, device);
}

void TestCameraModelTypes::cameraDeviceFromJsonFails_data()
{
    QTest::addColumn<QByteArray>("json");

    // Down to "isBuiltIn null", each row spoils one member and leaves the other three valid, so a
    // refusal can only come from that member. None of the four has a fallback value when it is
    // missing.
    QTest::newRow("id missing") << QByteArray(R"({"name":"Cam","isContinuityCamera":false,"isBuiltIn":true})");
    QTest::newRow("name missing") << QByteArray(R"({"id":"a","isContinuityCamera":false,"isBuiltIn":true})");
    QTest::newRow("isContinuityCamera missing") << QByteArray(R"({"id":"a","name":"Cam","isBuiltIn":true})");
    QTest::newRow("isBuiltIn missing") << QByteArray(R"({"id":"a","name":"Cam","isContinuityCamera":false})");
    QTest::newRow("id a number") << QByteArray(R"({"id":1,"name":"Cam","isContinuityCamera":false,"isBuiltIn":true})");
    QTest::newRow("id null") << QByteArray(R"({"id":null,"name":"Cam","isContinuityCamera":false,"isBuiltIn":true})");
    QTest::newRow("name a bool") << QByteArray(R"({"id":"a","name":true,"isContinuityCamera":false,"isBuiltIn":true})");
    // No conversion between types takes place: 0 does not stand for false here, nor does the text
    // "true" stand for true in the next row.
    QTest::newRow("isContinuityCamera a number")
        << QByteArray(R"({"id":"a","name":"Cam","isContinuityCamera":0,"isBuiltIn":true})");
    QTest::newRow("isBuiltIn a string") << QByteArray(
        R"({"id":"a","name":"Cam","isContinuityCamera":false,"isBuiltIn":"true"})");
    QTest::newRow("isBuiltIn null") << QByteArray(
        R"({"id":"a","name":"Cam","isContinuityCamera":false,"isBuiltIn":null})");
    // All four values are present and in order, but without member names they are not a device.
    QTest::newRow("an array") << QByteArray(R"(["a","Cam",false,true])");
    QTest::newRow("not JSON") << QByteArray("Camera");
    // No input at all is reported like malformed input, by an empty optional.
    QTest::newRow("no bytes") << QByteArray();
}

void TestCameraModelTypes::cameraDeviceFromJsonFails()
{
    QFETCH(QByteArray, json);

    QVERIFY(!CameraDevice::fromJson(json));
}

void TestCameraModelTypes::permissionStateFromRawValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<CameraPermissionState>>("expected");

    using State = std::optional<CameraPermissionState>;
    // Values are wrapped in State because the column holds an optional, and the streamed type must
    // match the column's type exactly.
    QTest::newRow("authorized") << QStringLiteral("authorized") << State(CameraPermissionState::authorized);
    QTest::newRow("notDetermined") << QStringLiteral("notDetermined") << State(CameraPermissionState::notDetermined);
    QTest::newRow("denied") << QStringLiteral("denied") << State(CameraPermissionState::denied);
    QTest::newRow("restricted") << QStringLiteral("restricted") << State(CameraPermissionState::restricted);
    // Matching is exact. A different case or a surrounding blank gives no value, and nothing is
    // trimmed or folded.
    QTest::newRow("capital first letter") << QStringLiteral("Authorized") << State();
    QTest::newRow("all lower case") << QStringLiteral("notdetermined") << State();
    QTest::newRow("surrounding blank") << QStringLiteral(" denied") << State();
    // Allowed is the display name of authorized, not its raw value, so shown text cannot be read
    // back as a state.
    QTest::newRow("display name") << QStringLiteral("Allowed") << State();
    QTest::newRow("empty") << QString() << State();
}

void TestCameraModelTypes::permissionStateFromRawValue()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<CameraPermissionState>, expected);

    // Optionals compare as a whole: two empty ones are equal, and an empty one differs from any
    // state.
    QCOMPARE(fromRawValue<CameraPermissionState>(raw), expected);
}

void TestCameraModelTypes::permissionStateTexts_data()
{
    QTest::addColumn<CameraPermissionState>("state");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("display");

    // Raw value and display name are separate texts. For authorized and notDetermined they differ
    // in wording, for the other two only in the capital letter.
    QTest::newRow("authorized") << CameraPermissionState::authorized << QStringLiteral("authorized")
                                << QStringLiteral("Allowed");
    QTest::newRow("notDetermined") << CameraPermissionState::notDetermined << QStringLiteral("notDetermined")
                                   << QStringLiteral("Not Requested");
    QTest::newRow("denied") << CameraPermissionState::denied << QStringLiteral("denied") << QStringLiteral("Denied");
    QTest::newRow("restricted") << CameraPermissionState::restricted << QStringLiteral("restricted")
                                << QStringLiteral("Restricted");
}

void TestCameraModelTypes::permissionStateTexts()
{
    QFETCH(CameraPermissionState, state);
    QFETCH(QString, raw);
    QFETCH(QString, display);

    QCOMPARE(rawValue(state), raw);
    QCOMPARE(displayName(state), display);
    // Every state must survive the way out and back, which ties rawValue and fromRawValue
    // together: renaming a raw value in one of them alone fails here.
    QCOMPARE(fromRawValue<CameraPermissionState>(rawValue(state)), std::optional(state));
}

void TestCameraModelTypes::permissionStateFromStatus_data()
{
    QTest::addColumn<CameraAuthorizationStatus>("status");
    QTest::addColumn<CameraPermissionState>("expected");

    // The row names carry the number of each status. The states share the names of the statuses,
    // so the first four rows are a mapping by name.
    QTest::newRow("0 not determined") << CameraAuthorizationStatus::notDetermined
                                      << CameraPermissionState::notDetermined;
    QTest::newRow("1 restricted") << CameraAuthorizationStatus::restricted << CameraPermissionState::restricted;
    QTest::newRow("2 denied") << CameraAuthorizationStatus::denied << CameraPermissionState::denied;
    QTest::newRow("3 authorized") << CameraAuthorizationStatus::authorized << CameraPermissionState::authorized;
    // A status without a name of its own maps to restricted, so a number the code does not know
    // can never pass for permission. The rows try one just past the known range, one below zero
    // and one far away.
    QTest::newRow("4 unknown") << CameraAuthorizationStatus(4) << CameraPermissionState::restricted;
    QTest::newRow("-1 unknown") << CameraAuthorizationStatus(-1) << CameraPermissionState::restricted;
    QTest::newRow("large unknown") << CameraAuthorizationStatus(1000) << CameraPermissionState::restricted;
}

void TestCameraModelTypes::permissionStateFromStatus()
{
    QFETCH(CameraAuthorizationStatus, status);
    QFETCH(CameraPermissionState, expected);

    QCOMPARE(permissionState(status), expected);
}

void TestCameraModelTypes::sessionStateIsActive_data()
{
    using Kind = CameraSessionState::Kind;
    QTest::addColumn<CameraSessionState>("state");
    QTest::addColumn<bool>("active");

    // Three kinds count as active: starting, running and switchingDevice. The other kinds in the
    // table do not, and stopping is among them although the session has been running until then.
    QTest::newRow("idle") << CameraSessionState(Kind::idle) << false;
    QTest::newRow("requestingPermission") << CameraSessionState(Kind::requestingPermission) << false;
    QTest::newRow("permissionDenied") << CameraSessionState(Kind::permissionDenied) << false;
    QTest::newRow("permissionRestricted") << CameraSessionState(Kind::permissionRestricted) << false;
    QTest::newRow("discoveringDevices") << CameraSessionState(Kind::discoveringDevices) << false;
    QTest::newRow("starting") << CameraSessionState(Kind::starting) << true;
    QTest::newRow("running") << CameraSessionState(Kind::running) << true;
    QTest::newRow("switchingDevice") << CameraSessionState(Kind::switchingDevice) << true;
    QTest::newRow("noDevice") << CameraSessionState(Kind::noDevice) << false;
    QTest::newRow("stopping") << CameraSessionState(Kind::stopping) << false;
    // A failure is made through its own factory since it carries a message; the other kinds are
    // built from the kind alone.
    QTest::newRow("failed") << CameraSessionState::failed(QStringLiteral("Quorvel could not start the camera preview."))
                            << false;
    // A state built without arguments is idle, as the equality table below confirms, and so it is
    // not active.
    QTest::newRow("default") << CameraSessionState() << false;
}

void TestCameraModelTypes::sessionStateIsActive()
{
    QFETCH(CameraSessionState, state);
    QFETCH(bool, active);

    QCOMPARE(state.isActive(), active);
}

void TestCameraModelTypes::sessionStateEquality_data()
{
    using Kind = CameraSessionState::Kind;
    QTest::addColumn<CameraSessionState>("a");
    QTest::addColumn<CameraSessionState>("b");
    QTest::addColumn<bool>("equal");

    const QString message = QStringLiteral("Quorvel could not start the camera preview.");
    // Two failures are equal when their messages are, so the message is part of the value and not
    // merely decoration.
    QTest::newRow("failed, equal messages")
        << CameraSessionState::failed(message) << CameraSessionState::failed(QString(message)) << true;
    QTest::newRow("failed, different messages")
        << CameraSessionState::failed(message) << CameraSessionState::failed(QStringLiteral("Other")) << false;
    QTest::newRow("failed, messages differ in case") << CameraSessionState::failed(QStringLiteral("Failed"))
                                                     << CameraSessionState::failed(QStringLiteral("failed")) << false;
    // The kind is compared as well as the message: a failure with nothing to say still differs
    // from idle.
    QTest::newRow("failed without a message is not idle")
        << CameraSessionState::failed(QString()) << CameraSessionState(Kind::idle) << false;
    QTest::newRow("same case") << CameraSessionState(Kind::running) << CameraSessionState(Kind::running) << true;
    QTest::newRow("different cases") << CameraSessionState(Kind::running) << CameraSessionState(Kind::starting)
                                     << false;
    QTest::newRow("default is idle") << CameraSessionState() << CameraSessionState(Kind::idle) << true;
}

void TestCameraModelTypes::sessionStateEquality()
{
    QFETCH(CameraSessionState, a);
    QFETCH(CameraSessionState, b);
    QFETCH(bool, equal);

    // Checked from both sides and through != too, since a row that holds in one direction only
    // would point to a lopsided comparison.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
}

void TestCameraModelTypes::sessionErrorTexts_data()
{
    QTest::addColumn<CameraSessionError>("error");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("name");

    // The last three errors share this sentence. The user sees the same text for each of them, and
    // only the case name tells them apart.
    const QString couldNotStart = QStringLiteral("Quorvel could not start the camera preview.");
    // Each row lists the sentence for the user first and the name of the case second, in the order
    // of the columns above.
    QTest::newRow("permissionDenied") << CameraSessionError::permissionDenied
                                      << QStringLiteral("Camera access is turned off for Quorvel.")
                                      << QStringLiteral("permissionDenied");
    QTest::newRow("permissionRestricted")
        << CameraSessionError::permissionRestricted
        << QStringLiteral("Camera access is restricted by the system or an administrator.")
        << QStringLiteral("permissionRestricted");
    QTest::newRow("noCameraAvailable") << CameraSessionError::noCameraAvailable
                                       << QStringLiteral("No camera is connected.")
                                       << QStringLiteral("noCameraAvailable");
    QTest::newRow("deviceUnavailable") << CameraSessionError::deviceUnavailable
                                       << QStringLiteral("The selected camera is unavailable.")
                                       << QStringLiteral("deviceUnavailable");
    QTest::newRow("cannotCreateInput") << CameraSessionError::cannotCreateInput << couldNotStart
                                       << QStringLiteral("cannotCreateInput");
    QTest::newRow("cannotAddInput") << CameraSessionError::cannotAddInput << couldNotStart
                                    << QStringLiteral("cannotAddInput");
    QTest::newRow("configurationFailed") << CameraSessionError::configurationFailed << couldNotStart
                                         << QStringLiteral("configurationFailed");
}

void TestCameraModelTypes::sessionErrorTexts()
{
    QFETCH(CameraSessionError, error);
    QFETCH(QString, description);
    QFETCH(QString, name);

    QCOMPARE(errorDescription(error), description);
    // The case name has to match the enumerator's spelling, which matters most for the errors
    // whose descriptions are identical.
    QCOMPARE(caseName(error), name);
}

void TestCameraModelTypes::failureCausesSayWhatToDo_data()
{
    QTest::addColumn<CameraFailureCause>("cause");
    QTest::addColumn<QString>("advice");
    QTest::addColumn<QString>("name");

    // Apart from unknown, each cause comes with a sentence that says what went wrong and what the
    // user can do next.
    QTest::newRow("inUse") << CameraFailureCause::inUse
                           << QStringLiteral("Another application is using the camera. Close it, then try again.")
                           << QStringLiteral("inUse");
    QTest::newRow("disconnected") << CameraFailureCause::disconnected
                                  << QStringLiteral(
                                         "The camera was unplugged. Plug it in again or choose another camera.")
                                  << QStringLiteral("disconnected");
    QTest::newRow("noUsableFormat")
        << CameraFailureCause::noUsableFormat
        << QStringLiteral("The camera offers no picture format Quorvel can show. Choose another camera.")
        << QStringLiteral("noUsableFormat");
    // The two literals are joined into one string, so the blank at the end of the first is what
    // separates "that" from "your".
    QTest::newRow("accessDenied") << CameraFailureCause::accessDenied
                                  << QStringLiteral("The system does not let Quorvel open the camera. Check that "
                                                    "your account may use cameras, then try again.")
                                  << QStringLiteral("accessDenied");
    // Where nothing is known, the general line that the failed state has always carried.
    QTest::newRow("unknown") << CameraFailureCause::unknown
                             << QStringLiteral("Quorvel could not start the camera preview.")
                             << QStringLiteral("unknown");
}

void TestCameraModelTypes::failureCausesSayWhatToDo()
{
    QFETCH(CameraFailureCause, cause);
    QFETCH(QString, advice);
    QFETCH(QString, name);

    // Advice and name come from two separate functions, so a new cause needs an entry in both and
    // a row here.
    QCOMPARE(failureAdvice(cause), advice);
    QCOMPARE(caseName(cause), name);
}

// The tests run without an application object, so the types checked here must work without one.
QTEST_APPLESS_MAIN(TestCameraModelTypes)

#include "tst_CameraModelTypes.moc"
