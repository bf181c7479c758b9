// SPDX-License-Identifier: MIT
// The PipeWire daemon watch against real daemons on a runtime directory of the test's own.
#include "PipeWire/PipeWireDaemonWatch.h"
#include "PrivatePipeWireDaemon.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr int timeoutMs = 10000;

struct Counts {
    std::atomic<int> lost = 0;
    std::atomic<int> back = 0;
};

/// Whether condition holds throughout the next second.
bool holdsForASecond(const std::function<bool()> &condition)
{
    for (int step = 0; step < 20; ++step) {
        if (!condition())
            return false;
        QTest::qWait(50);
    }
    return condition();
}

} // namespace

class tst_PipeWireDaemonWatch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void followsTheDaemonGoingAndComing();
    void aDaemonThatAppearsLaterIsNews();
    void aStoppedDaemonIsNeitherLostNorBack();

private:
    std::unique_ptr<PipeWireDaemonWatch> watch();

    std::unique_ptr<PrivatePipeWireDaemon> m_daemon;
    Counts m_counts;
};

void tst_PipeWireDaemonWatch::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pipewire")).isEmpty(),
             "pipewire is not installed (tools/debian-packages.txt lists it)");
}

void tst_PipeWireDaemonWatch::init()
{
    m_daemon = std::make_unique<PrivatePipeWireDaemon>();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_daemon->runtimeDirectory()));
    qunsetenv("PIPEWIRE_REMOTE");
    m_counts.lost = 0;
    m_counts.back = 0;
}

void tst_PipeWireDaemonWatch::cleanup()
{
    m_daemon.reset();
}

std::unique_ptr<PipeWireDaemonWatch> tst_PipeWireDaemonWatch::watch()
{
    return std::make_unique<PipeWireDaemonWatch>(PipeWireDaemonWatch::Handlers{
        [this] { ++m_counts.lost; },
        [this] { ++m_counts.back; },
    });
}

void tst_PipeWireDaemonWatch::followsTheDaemonGoingAndComing()
{
    QVERIFY(m_daemon->start());
    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    // The daemon that was there from the start is no news.
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));

    for (int round = 1; round <= 2; ++round) {
        m_daemon->kill();
        QTRY_COMPARE_WITH_TIMEOUT(m_counts.lost.load(), round, timeoutMs);
        QCOMPARE(m_counts.back.load(), round - 1);
        QVERIFY(m_daemon->start());
        QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), round, timeoutMs);
        QCOMPARE(m_counts.lost.load(), round);
    }
}

void tst_PipeWireDaemonWatch::aDaemonThatAppearsLaterIsNews()
{
    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    QVERIFY(m_daemon->start());
    QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), 1, timeoutMs);
    QCOMPARE(m_counts.lost.load(), 0);
}

void tst_PipeWireDaemonWatch::aStoppedDaemonIsNeitherLostNorBack()
{
    QVERIFY(m_daemon->start());
    m_daemon->freeze(true);
    {
        // Built and gone while the daemon does not answer: neither waits on it.
        const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
        QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    }
    m_daemon->freeze(false);

    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    m_daemon->freeze(true);
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    // Once it dies and another one starts, that one is news, whether or not the stopped one had
    // answered before it stopped.
    m_daemon->kill();
    QVERIFY(m_daemon->start());
    QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), 1, timeoutMs);
}

QTEST_GUILESS_MAIN(tst_PipeWireDaemonWatch)
#include "tst_PipeWireDaemonWatch.moc"
