// SPDX-License-Identifier: MIT
#include "Camera/CameraAuthorizationPlatform.h"
#include "Camera/CameraAuthorizationService.h"

#include <QList>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// A platform whose answers the test scripts: the status it reports, the status it reports once the
/// user has answered the prompt, and when, where and how often it calls back.
class ScriptedAuthorizationPlatform final : public CameraAuthorizationPlatform
{
public:
    // Chosen with script() before the request is made. With held the status stays as it is until
    // answer(); in the other modes requestAccess sets the scripted status itself, before the first
    // callback.
    enum class Delivery {
        /// Keeps the callback until answer() is called.
        held,
        /// Calls back before requestAccess returns.
        immediately,
        /// Calls back once from a thread of its own.
        otherThread,
        /// Misbehaves: calls back twice in a row, with granted and then secondGranted.
        twice,
        /// Misbehaves: calls back from two threads at the same moment.
        twiceFromTwoThreads,
    };

    // The threads use this object's members, and destroying a std::thread that is still joinable
    // ends the process, so they are joined before any member goes.
    ~ScriptedAuthorizationPlatform() override { joinThreads(); }

    CameraAuthorizationStatus authorizationStatus() const override { return m_status.load(); }

    // Each mode that answers stores the new status before it calls back, so a service that reads
    // authorizationStatus() inside the callback sees the state after the answer, not the one
    // before.
    void requestAccess(std::function<void(bool granted)> callback) override
    {
        ++m_requestCount;
        switch (m_delivery) {
        case Delivery::held:
            m_heldCallback = std::move(callback);
            break;
        case Delivery::immediately:
            m_status = m_statusAfterAnswer;
            callback(m_granted);
            break;
        case Delivery::otherThread:
            // The lambda copies the callback because the parameter is gone once requestAccess
            // returns, which may be before the thread runs.
            m_threads.emplace_back([this, callback] {
                m_status = m_statusAfterAnswer;
                callback(m_granted);
            });
            break;
        case Delivery::twice:
            m_status = m_statusAfterAnswer;
            callback(m_granted);
            callback(m_secondGranted);
            break;
        case Delivery::twiceFromTwoThreads: {
            m_status = m_statusAfterAnswer;
            // Shared ownership, because requestAccess can return while a thread is still reading
            // the flag; a plain local would be gone by then.
            auto go = std::make_shared<std::atomic_bool>(false);
            for (int i = 0; i < 2; ++i) {
                m_threads.emplace_back([this, callback, go] {
                    // Both threads spin here until both exist, so that the time it takes to start
                    // the second gives the first no head start.
                    while (!go->load())
                        std::this_thread::yield();
                    callback(m_granted);
                });
            }
            go->store(true);
            break;
        }
        }
    }

    void setStatus(CameraAuthorizationStatus status) { m_status = status; }
    /// How the platform answers a request that it does not hold.
    void script(Delivery delivery, bool granted, CameraAuthorizationStatus statusAfterAnswer,
                bool secondGranted = false)
    {
        m_delivery = delivery;
        m_granted = granted;
        m_statusAfterAnswer = statusAfterAnswer;
        m_secondGranted = secondGranted;
    }

    /// Answers the held request as the user would: the status changes first, then the callback runs.
    void answer(bool granted, CameraAuthorizationStatus statusAfterAnswer)
    {
        // On failure QVERIFY returns from this function only; the calling test goes on to its own
        // next check.
        QVERIFY(m_heldCallback);
        m_status = statusAfterAnswer;
        // The member is emptied before the call, so one held request can be answered only once,
        // and a new request made from inside the callback would not be wiped out afterwards.
        const auto callback = std::exchange(m_heldCallback, {});
        callback(granted);
    }

    // May be called repeatedly: the list is cleared because joining a thread twice is an error,
    // and the destructor calls this again after a test has done so. Once it returns, everything
    // the threads wrote is visible to the caller.
    void joinThreads()
    {
        for (std::thread &thread : m_threads)
            thread.join();
        m_threads.clear();
    }

    int requestCount() const { return m_requestCount; }
    bool holdsRequest() const { return bool(m_heldCallback); }

private:
    // Atomic because the scripted threads write it while another thread may read it. The plain
    // fields below are set by script() before a thread starts and are only read after that.
    std::atomic<CameraAuthorizationStatus> m_status{CameraAuthorizationStatus::notDetermined};
    Delivery m_delivery = Delivery::held;
    bool m_granted = false;
    bool m_secondGranted = false;
    CameraAuthorizationStatus m_statusAfterAnswer = CameraAuthorizationStatus::notDetermined;
    std::function<void(bool)> m_heldCallback;
    std::vector<std::thread> m_threads;
    int m_requestCount = 0;
};

/// Collects every completion, from whichever thread it comes.
class CompletionRecorder final
{
public:
    // The returned function points back at this recorder, which therefore has to outlive every
    // callback that may still come.
    CameraAuthorizing::Completion completion()
    {
        return [this](CameraPermissionState state) {
            const std::lock_guard lock(m_mutex);
            m_results.append(state);
        };
    }

    QList<CameraPermissionState> results() const
    {
        // The copy is made while the lock is held, so the caller gets a list that no later
        // completion changes.
        const std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    mutable std::mutex m_mutex;
    QList<CameraPermissionState> m_results;
};

} // namespace

// Data columns and QFETCH carry their values through Qt's meta-type system, which has to know
// these types. The macro belongs at global scope, outside the namespace above.
Q_DECLARE_METATYPE(CameraAuthorizationStatus)
Q_DECLARE_METATYPE(CameraPermissionState)
Q_DECLARE_METATYPE(ScriptedAuthorizationPlatform::Delivery)

class TestCameraAuthorizationService final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot once for each row that its _data partner adds; the last slot has no
    // partner and runs once.
    void currentState_data();
    void currentState();
    void requestAccess_data();
    void requestAccess();
    void requestAccessCompletesExactlyOnce_data();
    void requestAccessCompletesExactlyOnce();
    void answerAfterTheServiceIsGone();
};

void TestCameraAuthorizationService::currentState_data()
{
    QTest::addColumn<CameraAuthorizationStatus>("status");
    QTest::addColumn<CameraPermissionState>("expected");

    QTest::newRow("not determined") << CameraAuthorizationStatus::notDetermined << CameraPermissionState::notDetermined;
    QTest::newRow("restricted") << CameraAuthorizationStatus::restricted << CameraPermissionState::restricted;
    QTest::newRow("denied") << CameraAuthorizationStatus::denied << CameraPermissionState::denied;
    QTest::newRow("authorized") << CameraAuthorizationStatus::authorized << CameraPermissionState::authorized;
    // Numbers cast into the enum stand for a status the service does not know. It has to read as
    // restricted, not as permission and not as a question still open.
    QTest::newRow("unknown 4") << CameraAuthorizationStatus(4) << CameraPermissionState::restricted;
    QTest::newRow("unknown -1") << CameraAuthorizationStatus(-1) << CameraPermissionState::restricted;
}

void TestCameraAuthorizationService::currentState()
{
    QFETCH(CameraAuthorizationStatus, status);
    QFETCH(CameraPermissionState, expected);

    ScriptedAuthorizationPlatform platform;
    // A service that remembered this first status would answer authorized and fail every row but
    // the one that expects it.
    platform.setStatus(CameraAuthorizationStatus::authorized);
    CameraAuthorizationService service(platform);
    // Read at the moment of asking, not when the service was made.
    platform.setStatus(status);
    QCOMPARE(service.currentState(), expected);
    // Reading the state must not put a prompt in front of the user.
    QCOMPARE(platform.requestCount(), 0);
}

// A grant gives authorized whatever the status says; a refusal gives the state that matches the
// status read after the answer. So a refusal with the status still notDetermined yields
// notDetermined, not denied.
void TestCameraAuthorizationService::requestAccess_data()
{
    QTest::addColumn<CameraAuthorizationStatus>("statusBefore");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<CameraAuthorizationStatus>("statusAfter");
    QTest::addColumn<CameraPermissionState>("expected");

    QTest::newRow("refused, status now denied") << CameraAuthorizationStatus::notDetermined << false
                                                << CameraAuthorizationStatus::denied << CameraPermissionState::denied;
    QTest::newRow("granted, status still not determined")
        << CameraAuthorizationStatus::notDetermined << true << CameraAuthorizationStatus::notDetermined
        << CameraPermissionState::authorized;
    QTest::newRow("granted, status reads denied")
        << CameraAuthorizationStatus::denied << true << CameraAuthorizationStatus::denied
        << CameraPermissionState::authorized;
    QTest::newRow("refused, status still not determined")
        << CameraAuthorizationStatus::notDetermined << false << CameraAuthorizationStatus::notDetermined
        << CameraPermissionState::notDetermined;
    QTest::newRow("refused, status now restricted")
        << CameraAuthorizationStatus::notDetermined << false << CameraAuthorizationStatus::restricted
        << CameraPermissionState::restricted;
    // Tells the two moments of reading apart: the status before asking would give authorized, the
    // one after the answer gives denied.
    QTest::newRow("refused, status was authorized before asking")
        << CameraAuthorizationStatus::authorized << false << CameraAuthorizationStatus::denied
        << CameraPermissionState::denied;
    QTest::newRow("refused, unknown status") << CameraAuthorizationStatus::notDetermined << false
                                             << CameraAuthorizationStatus(7) << CameraPermissionState::restricted;
}

void TestCameraAuthorizationService::requestAccess()
{
    QFETCH(CameraAuthorizationStatus, statusBefore);
    QFETCH(bool, granted);
    QFETCH(CameraAuthorizationStatus, statusAfter);
    QFETCH(CameraPermissionState, expected);

    ScriptedAuthorizationPlatform platform;
    platform.setStatus(statusBefore);
    CameraAuthorizationService service(platform);
    CompletionRecorder recorder;

    service.requestAccess(recorder.completion());
    // Holds for the rows that start as denied or authorized too: the service passes the request on
    // instead of answering from the status it already has.
    QCOMPARE(platform.requestCount(), 1);
    QVERIFY(platform.holdsRequest());
    QVERIFY(recorder.results().isEmpty());

    platform.answer(granted, statusAfter);
    QCOMPARE(recorder.results(), QList<CameraPermissionState>{expected});
}

// The first answer decides and later ones are dropped. secondGranted matters only to the delivery
// that calls twice in a row.
void TestCameraAuthorizationService::requestAccessCompletesExactlyOnce_data()
{
    using Delivery = ScriptedAuthorizationPlatform::Delivery;
    QTest::addColumn<Delivery>("delivery");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("secondGranted");
    QTest::addColumn<CameraAuthorizationStatus>("statusAfter");
    QTest::addColumn<CameraPermissionState>("expected");

    QTest::newRow("answer before requestAccess returns")
        << Delivery::immediately << true << false << CameraAuthorizationStatus::authorized
        << CameraPermissionState::authorized;
    QTest::newRow("granted on another thread")
        << Delivery::otherThread << true << false << CameraAuthorizationStatus::notDetermined
        << CameraPermissionState::authorized;
    QTest::newRow("refused on another thread") << Delivery::otherThread << false << false
                                               << CameraAuthorizationStatus::denied << CameraPermissionState::denied;
    QTest::newRow("called twice, refusal first")
        << Delivery::twice << false << true << CameraAuthorizationStatus::denied << CameraPermissionState::denied;
    // The dropped refusal would have given denied, as the status reads, so the expected authorized
    // can come only from the first answer.
    QTest::newRow("called twice, grant first")
        << Delivery::twice << true << false << CameraAuthorizationStatus::denied << CameraPermissionState::authorized;
    // Both threads bring the same answer, so the result does not depend on which wins; only the
    // number of completions can go wrong.
    QTest::newRow("called from two threads at once")
        << Delivery::twiceFromTwoThreads << false << false << CameraAuthorizationStatus::restricted
        << CameraPermissionState::restricted;
}

void TestCameraAuthorizationService::requestAccessCompletesExactlyOnce()
{
    QFETCH(ScriptedAuthorizationPlatform::Delivery, delivery);
    QFETCH(bool, granted);
    QFETCH(bool, secondGranted);
    QFETCH(CameraAuthorizationStatus, statusAfter);
    QFETCH(CameraPermissionState, expected);

    // Repeated, so that a race between two answers has its chances to show.
    for (int round = 0; round < 50; ++round) {
        ScriptedAuthorizationPlatform platform;
        platform.script(delivery, granted, statusAfter, secondGranted);
        CameraAuthorizationService service(platform);
        CompletionRecorder recorder;

        service.requestAccess(recorder.completion());
        // The recorder is declared after the platform and so destroyed before it. Joining here,
        // not just in the platform's destructor, keeps late callbacks off a dead recorder and
        // makes the results final before they are compared.
        platform.joinThreads();

        QCOMPARE(platform.requestCount(), 1);
        // Comparing with a list of one checks the count as well as the value: a second completion
        // would make two entries, a lost one none.
        QCOMPARE(recorder.results(), QList<CameraPermissionState>{expected});
    }
}

void TestCameraAuthorizationService::answerAfterTheServiceIsGone()
{
    // The service holds nothing but its platform, so a short-lived one is as good as a long-lived
    // one: a caller may make a fresh service for one request and let it go before the user answers.
    ScriptedAuthorizationPlatform asked;
    asked.setStatus(CameraAuthorizationStatus::notDetermined);
    ScriptedAuthorizationPlatform other;
    other.setStatus(CameraAuthorizationStatus::authorized);
    CompletionRecorder recorder;

    // An optional keeps its value in its own storage, so the second emplace builds the new service
    // at the address of the first. A callback that still used the old service's address would then
    // reach the platform called other.
    std::optional<CameraAuthorizationService> service;
    service.emplace(asked);
    service->requestAccess(recorder.completion());
    service.reset();
    // Another service takes the place the first one had.
    service.emplace(other);

    // A refusal, because only then does the result depend on the status. Read from asked it gives
    // denied; read from other it would give authorized. A grant would give authorized either way
    // and show nothing.
    asked.answer(false, CameraAuthorizationStatus::denied);
    QCOMPARE(recorder.results(), QList<CameraPermissionState>{CameraPermissionState::denied});
}

// No application object and no event loop: completions have to arrive by direct call, since
// nothing here would deliver a queued one.
QTEST_APPLESS_MAIN(TestCameraAuthorizationService)

#include "tst_CameraAuthorizationService.moc"
