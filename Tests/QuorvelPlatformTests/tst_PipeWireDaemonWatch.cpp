// SPDX-License-Identifier: MIT
// The PipeWire daemon watch against real daemons on a runtime directory of the test's own.
#include "PipeWire/PipeWireDaemonWatch.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

#include <signal.h>

namespace {

constexpr int timeoutMs = 10000;

/// A daemon with only what a client's connection needs.
constexpr char daemonConfig[] = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
}
context.spa-libs = {
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
]
)";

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
    void startDaemon();
    void killDaemon();
    std::unique_ptr<PipeWireDaemonWatch> watch();

    QString m_pipewire;
    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<QProcess> m_daemon;
    Counts m_counts;
};

void tst_PipeWireDaemonWatch::initTestCase()
{
    m_pipewire = QStandardPaths::findExecutable(QStringLiteral("pipewire"));
    QVERIFY2(!m_pipewire.isEmpty(), "pipewire is not installed (tools/debian-packages.txt lists it)");
}

void tst_PipeWireDaemonWatch::init()
{
    m_runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(m_runtime->isValid());
    QFile config(m_runtime->filePath(QStringLiteral("daemon.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(daemonConfig);
    config.close();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    qunsetenv("PIPEWIRE_REMOTE");
    m_counts.lost = 0;
    m_counts.back = 0;
}

void tst_PipeWireDaemonWatch::cleanup()
{
    if (m_daemon)
        killDaemon();
    m_runtime.reset();
}

void tst_PipeWireDaemonWatch::startDaemon()
{
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->start(m_pipewire, {QStringLiteral("-c"), m_runtime->filePath(QStringLiteral("daemon.conf"))});
    QVERIFY2(m_daemon->waitForStarted(), qPrintable(m_daemon->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_runtime->filePath(QStringLiteral("pipewire-0"))), timeoutMs);
}

void tst_PipeWireDaemonWatch::killDaemon()
{
    ::kill(pid_t(m_daemon->processId()), SIGCONT);
    m_daemon->kill();
    m_daemon->waitForFinished();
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
    startDaemon();
    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    // The daemon that was there from the start is no news.
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));

    for (int round = 1; round <= 2; ++round) {
        killDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(m_counts.lost.load(), round, timeoutMs);
        QCOMPARE(m_counts.back.load(), round - 1);
        startDaemon();
        QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), round, timeoutMs);
        QCOMPARE(m_counts.lost.load(), round);
    }
}

void tst_PipeWireDaemonWatch::aDaemonThatAppearsLaterIsNews()
{
    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    startDaemon();
    QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), 1, timeoutMs);
    QCOMPARE(m_counts.lost.load(), 0);
}

void tst_PipeWireDaemonWatch::aStoppedDaemonIsNeitherLostNorBack()
{
    startDaemon();
    ::kill(pid_t(m_daemon->processId()), SIGSTOP);
    {
        // Built and gone while the daemon does not answer: neither waits on it.
        const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
        QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    }
    ::kill(pid_t(m_daemon->processId()), SIGCONT);

    const std::unique_ptr<PipeWireDaemonWatch> watching = watch();
    ::kill(pid_t(m_daemon->processId()), SIGSTOP);
    QVERIFY(holdsForASecond([this] { return m_counts.lost == 0 && m_counts.back == 0; }));
    // Once it dies and another one starts, that one is news, whether or not the stopped one had
    // answered before it stopped.
    killDaemon();
    startDaemon();
    QTRY_COMPARE_WITH_TIMEOUT(m_counts.back.load(), 1, timeoutMs);
}

QTEST_GUILESS_MAIN(tst_PipeWireDaemonWatch)
#include "tst_PipeWireDaemonWatch.moc"
