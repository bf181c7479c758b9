// SPDX-License-Identifier: MIT
// Handing an activation token to the window activations that a request makes, and withdrawing it
// once they had their chance.
#include "Desktop/WindowActivationToken.h"

#include <QTest>

// Checks how a token placed in the process environment lives through a call to runWith. The token
// has to be visible while the action runs and in what the action queues, then disappear by itself.
// A value that the action removed or replaced, or that was there before a call without a token,
// has to survive. The variable is shared by the whole process, so it is cleared after each test.
class tst_WindowActivationToken final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv(WindowActivationToken::variableName()); }
    void theTokenIsOfferedToWhatTheActionQueues();
    void aTokenSomethingTookOrReplacedIsLeftAlone_data();
    void aTokenSomethingTookOrReplacedIsLeftAlone();
    void noTokenLeavesTheEnvironmentAlone();
};

void tst_WindowActivationToken::theTokenIsOfferedToWhatTheActionQueues()
{
    QString seenAtOnce;
    QString seenLater;
    WindowActivationToken::runWith(QStringLiteral("token-1"), this, [&] {
        seenAtOnce = qEnvironmentVariable(WindowActivationToken::variableName());
        QMetaObject::invokeMethod(
            this, [&] { seenLater = qEnvironmentVariable(WindowActivationToken::variableName()); },
            Qt::QueuedConnection);
    });
    QCOMPARE(seenAtOnce, QStringLiteral("token-1"));
    // Spins the event loop, so the queued lambda writes seenLater while that local still exists.
    QTRY_COMPARE(seenLater, QStringLiteral("token-1"));
    // Withdrawn once the queued task had its turn: a stale token would spoil the next activation.
    QTRY_VERIFY(!qEnvironmentVariableIsSet(WindowActivationToken::variableName()));
}

void tst_WindowActivationToken::aTokenSomethingTookOrReplacedIsLeftAlone_data()
{
    QTest::addColumn<QByteArray>("setByOthers");
    // An empty value stands for an unset variable, which qgetenv also returns as empty, so one
    // final comparison serves both rows.
    QTest::newRow("used and removed") << QByteArray();
    QTest::newRow("replaced by a newer one") << QByteArrayLiteral("token-2");
}

void tst_WindowActivationToken::aTokenSomethingTookOrReplacedIsLeftAlone()
{
    QFETCH(QByteArray, setByOthers);
    WindowActivationToken::runWith(QStringLiteral("token-1"), this, [&] {
        if (setByOthers.isEmpty())
            qunsetenv(WindowActivationToken::variableName());
        else
            qputenv(WindowActivationToken::variableName(), setByOthers);
    });
    // Gives a delayed withdrawal time to run; comparing at once would miss a late removal of
    // token-2.
    QTest::qWait(20);
    QCOMPARE(qgetenv(WindowActivationToken::variableName()), setByOthers);
}

void tst_WindowActivationToken::noTokenLeavesTheEnvironmentAlone()
{
    qputenv(WindowActivationToken::variableName(), "from-the-launcher");
    bool ran = false;
    WindowActivationToken::runWith(QString(), this, [&] {
        ran = true;
        // A failure here returns from the lambda only, so the test function carries on.
        QCOMPARE(qEnvironmentVariable(WindowActivationToken::variableName()), QStringLiteral("from-the-launcher"));
    });
    QVERIFY(ran);
    QTest::qWait(20);
    // Taking the launch token both returns it and unsets the variable, so the check for absence
    // has to come second.
    QCOMPARE(WindowActivationToken::takeOfLaunch(), QStringLiteral("from-the-launcher"));
    QVERIFY(!qEnvironmentVariableIsSet(WindowActivationToken::variableName()));
}

QTEST_GUILESS_MAIN(tst_WindowActivationToken)
#include "tst_WindowActivationToken.moc"
