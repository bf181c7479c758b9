// SPDX-License-Identifier: MIT
#include "Camera/CameraControlsRouter.h"

#include <QTest>

namespace {

/// A backend that opens nothing and remembers what it was asked to open.
class RecordingBackend final : public CameraControlsPlatform
{
public:
    // The list is borrowed and the backend is handed to the router, so the list must outlive both;
    // the tests declare it before the router for that reason.
    explicit RecordingBackend(QStringList *opened, QString name) : m_opened(opened), m_name(std::move(name)) {}

    std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) override
    {
        // One list serves every backend and so keeps the order of calls: opening node 57 through
        // the backend named pipewire adds "pipewire:57".
        m_opened->append(m_name + QLatin1Char(':') + address.node);
        // Answering with an error spares the test a real CameraControls, and the name in the
        // detail tells which backend replied.
        return CameraControlError{CameraControlError::Code::busy, m_name};
    }

private:
    QStringList *m_opened;
    QString m_name;
};

} // namespace

// Registers recording backends by address kind, then checks both what they were asked to open and
// what the router hands back.
class TestCameraControlsRouter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensEachKindThroughItsBackend();
    void aKindWithoutABackendFails();
};

void TestCameraControlsRouter::opensEachKindThroughItsBackend()
{
    using Kind = CameraControlsAddress::Kind;
    QStringList opened;
    CameraControlsRouter router;
    router.setBackend(Kind::v4l2Node, std::make_unique<RecordingBackend>(&opened, QStringLiteral("v4l2")));
    router.setBackend(Kind::pipeWireNode, std::make_unique<RecordingBackend>(&opened, QStringLiteral("pipewire")));

    const auto v4l2 = router.open({Kind::v4l2Node, QStringLiteral("/dev/video2")});
    const auto pipeWire = router.open({Kind::pipeWireNode, QStringLiteral("57")});
    QCOMPARE(opened, (QStringList{QStringLiteral("v4l2:/dev/video2"), QStringLiteral("pipewire:57")}));
    // The backend's answer, unchanged.
    QCOMPARE(std::get<CameraControlError>(v4l2),
             (CameraControlError{CameraControlError::Code::busy, QStringLiteral("v4l2")}));
    QCOMPARE(std::get<CameraControlError>(pipeWire).detail, QStringLiteral("pipewire"));
}

void TestCameraControlsRouter::aKindWithoutABackendFails()
{
    using Kind = CameraControlsAddress::Kind;
    QStringList opened;
    CameraControlsRouter router;
    router.setBackend(Kind::v4l2Node, std::make_unique<RecordingBackend>(&opened, QStringLiteral("v4l2")));

    // A backend for the other kind is registered, so this also shows that the router does not fall
    // back to it.
    const auto result = router.open({Kind::pipeWireNode, QStringLiteral("57")});
    QVERIFY(opened.isEmpty());
    QVERIFY(std::holds_alternative<CameraControlError>(result));
    const CameraControlError error = std::get<CameraControlError>(result);
    // The recording backend answers busy, so failed can only come from the router itself.
    QCOMPARE(error.code, CameraControlError::Code::failed);
    // The detail has to name both the missing kind and the requested node.
    QVERIFY2(error.detail.contains(QStringLiteral("PipeWire")) && error.detail.contains(QStringLiteral("57")),
             qPrintable(error.detail));
}

QTEST_APPLESS_MAIN(TestCameraControlsRouter)
#include "tst_CameraControlsRouter.moc"
