// SPDX-License-Identifier: MIT
#include "App/QuitSignalHandler.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

bool hasDefaultAction(int signalNumber)
{
    struct sigaction current {
    };
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_DFL;
}

bool isIgnored(int signalNumber)
{
    struct sigaction current {
    };
    return sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

/// The signal numbers of the quit requests recorded so far.
QList<int> requested(const QSignalSpy &spy)
{
    QList<int> numbers;
    for (const QList<QVariant> &arguments : spy)
        numbers.append(arguments.at(0).toInt());
    return numbers;
}

} // namespace

class tst_QuitSignalHandler final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalRequestsAQuit_data();
    void signalRequestsAQuit();
    void hangUpIgnoredFromTheStartStaysIgnored();
};

void tst_QuitSignalHandler::signalRequestsAQuit_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    // The terminal or the session going away.
    QTest::newRow("SIGHUP") << SIGHUP;
    // Ctrl+\ in a terminal; its default action would even dump core.
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

void tst_QuitSignalHandler::signalRequestsAQuit()
{
    QFETCH(int, signalNumber);
    // A run under nohup hands the test an ignored SIGHUP, which the handler would leave so.
    if (isIgnored(signalNumber))
        std::signal(signalNumber, SIG_DFL);
    {
        QuitSignalHandler handler;
        QSignalSpy quits(&handler, &QuitSignalHandler::quitRequested);

        // Unhandled, the signal ends this test process here.
        QCOMPARE(::raise(signalNumber), 0);

        QTRY_COMPARE(requested(quits), QList<int>{signalNumber});
        // A second signal is a request of its own.
        QCOMPARE(::raise(signalNumber), 0);
        QTRY_COMPARE(requested(quits), (QList<int>{signalNumber, signalNumber}));
    }
    // Gone with the handler, so that a signal after the quit sequence ends the process at once.
    QVERIFY(hasDefaultAction(signalNumber));
}

void tst_QuitSignalHandler::hangUpIgnoredFromTheStartStaysIgnored()
{
    // As "nohup quorvel" starts it.
    std::signal(SIGHUP, SIG_IGN);
    {
        QuitSignalHandler handler;
        QSignalSpy quits(&handler, &QuitSignalHandler::quitRequested);

        QCOMPARE(::raise(SIGHUP), 0);
        // A signal's byte is written before raise() returns, so a SIGHUP request would come first.
        QCOMPARE(::raise(SIGTERM), 0);

        QTRY_COMPARE(requested(quits), QList<int>{SIGTERM});
    }
    QVERIFY(isIgnored(SIGHUP));
    std::signal(SIGHUP, SIG_DFL);
}

QTEST_GUILESS_MAIN(tst_QuitSignalHandler)
#include "tst_QuitSignalHandler.moc"
