// SPDX-License-Identifier: MIT
// The system-wide shortcut through the desktop portal, on the private session bus this test runs
// on. The portal is the fake of the test support, a program of its own that owns the portal's name
// there: it records every call it gets, answers or refuses as a test asks, and presses shortcuts
// by emitting Activated. Where no portal may answer at all, the test starts a bus of its own on
// which nothing can be started.
#include "Portal/PortalGlobalShortcutManager.h"

#include "FakePortalProcess.h"
#include "HandlerRecord.h"
#include "PrivateBusDaemon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

// Name that each fake owns while it runs; cleanup() polls the bus until it has no owner again.
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString description = QStringLiteral("Show or hide the camera preview");
const QString installFailed = QStringLiteral("Could not install the shortcut handler.");
// Expected error text for the default shortcut, the one sent to the portal as CTRL+ALT+LOGO+k. A
// test that compares against it has to register defaultShortcut(), since the message spells out
// the refused keys.
const QString refusedDefault = QStringLiteral("Could not register Ctrl + Alt + Super + K. Try a different shortcut.");
const QString createSession = QStringLiteral("CreateSession");
const QString bindShortcuts = QStringLiteral("BindShortcuts");
const QString closeSession = QStringLiteral("Close");

// The key code is 45 whatever the character, and the triggers the tests expect still follow the
// character: "J" goes out as CTRL+ALT+j. Leaving out the command modifier makes the result differ
// from the default shortcut, so registering it after the default needs a new bind.
GlobalKeyboardShortcut ctrlAlt(const QString &characters)
{
    return GlobalKeyboardShortcut(45, characters, Modifiers::control | Modifiers::option);
}

/// Runs onFirst at the first queued call that reaches any object of the GUI thread from now on,
/// before that call runs. With nothing else under way, that is the bus delivering a signal.
class FirstQueuedCallSpy final : public QObject
{
    // The application holds this object's address as an event filter, so a copy or a moved-to
    // object would not be the one installed.
    Q_DISABLE_COPY_MOVE(FirstQueuedCallSpy)

public:
    explicit FirstQueuedCallSpy(std::function<void()> onFirst) : m_onFirst(std::move(onFirst))
    {
        // A filter on the application object sees the events of all objects in the GUI thread, so
        // the spy needs no access to the receivers inside the manager or Qt's D-Bus code. It also
        // means that calls still queued from earlier steps would trigger it, which is why the
        // tests call settle() before they create one.
        QCoreApplication::instance()->installEventFilter(this);
    }

    ~FirstQueuedCallSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The exchange empties m_onFirst before the callback runs, so the calls that the callback
        // itself queues find it empty and it cannot run twice. The temporary returned by the
        // exchange keeps the function alive until it has returned.
        if (event->type() == QEvent::MetaCall && m_onFirst)
            std::exchange(m_onFirst, nullptr)();
        // The base class returns false, so the event still goes on to its receiver: the spy adds
        // work ahead of a call but does not swallow it.
        return QObject::eventFilter(watched, event);
    }

private:
    // Empty once it has run. It captures the test's locals by reference, so a spy has to be
    // declared after them and go first.
    std::function<void()> m_onFirst;
};

/// Lets the manager take in everything the fake has sent so far, and act on it. Once a call to the
/// fake has returned, what the fake sent before is queued here; one turn of the event loop runs it,
/// and a second runs what that queued in turn, such as a handler's call.
bool settle(FakePortalProcess &portal)
{
    // The list is thrown away; the round trip is what counts. Messages from one sender arrive in
    // the order they were sent, so the reply cannot overtake a signal the fake emitted earlier.
    portal.calls();
    // Each turn posts a marker at the end of the queue and waits until it has run. Say a press is
    // queued: marker 1 goes behind it, the press runs and queues the handler's call behind marker
    // 1, and marker 2, posted after marker 1 ran, lands behind that call. One turn would return
    // with the handler still waiting.
    for (int turn = 0; turn < 2; ++turn) {
        bool ran = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
        // A marker that does not run in time makes settle() return false, which the callers turn
        // into a test failure with QVERIFY.
        if (!QTest::qWaitFor([&ran] { return ran; }))
            return false;
    }
    return true;
}

} // namespace

// Tests of the manager against a real bus and a scripted portal. A test typically starts its fake
// first and declares the manager after it, so that the manager is destroyed while the fake still
// runs. It then waits for a recorded call before the next step, and uses settle() where the point
// is that nothing happens. The session bus and the process environment are shared by all tests, so
// each must leave them as it found them. Qt Test runs the slots in the order of declaration.
class tst_PortalGlobalShortcutManager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function, and after each row of a data-driven one.
    void cleanup();

    // First, while nothing in the process has used a D-Bus object path yet, as in the application,
    // where the manager is made before any.
    void activationRunsTheHandlerOnALaterTurn();

    void sendsTheShortcutAsPreferredTrigger_data();
    void sendsTheShortcutAsPreferredTrigger();
    void keepsOneSessionAcrossRegistrations();
    void bindsOnAFreshSessionWhereASessionBindsOnce();

    void callsTheHandlerStoredWhenItRuns();
    void handlerMayRegisterAgain();
    void onlyTheLastHandlerFires();
    void ignoresOtherShortcutsAndSessions();
    void passesTheActivationTokenOn_data();
    void passesTheActivationTokenOn();

    void refusalSetsTheRegistrationError_data();
    void refusalSetsTheRegistrationError();
    void missingServiceSetsTheInstallError_data();
    void missingServiceSetsTheInstallError();
    void missingServiceWithoutRegistrationSetsNoError();

    void unregisterClosesTheSessionAndStopsActivations();
    void unregisterDuringAPressDropsIt_data();
    void unregisterDuringAPressDropsIt();
    void unregisterWhileARequestIsAnsweredClosesTheSession_data();
    void unregisterWhileARequestIsAnsweredClosesTheSession();
    void destroyingClosesTheSession();
};

void tst_PortalGlobalShortcutManager::cleanup()
{
    // The next test's fake takes the name only once this one's has let it go.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // Polled rather than checked once, because the fake is another process and the bus notices its
    // departure in its own time.
    QTRY_VERIFY(!bus->isServiceRegistered(portalService).value());
}

// Each row gives the stored characters and modifier bits and the trigger expected from them.
// Modifiers come out in the fixed order CTRL, ALT, SHIFT, LOGO, and the key as its keysym name,
// with letters in lower case. An empty trigger means that the shortcut is offered without one.
void tst_PortalGlobalShortcutManager::sendsTheShortcutAsPreferredTrigger_data()
{
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("trigger");

    // Held as qint64 so that the values in the rows have exactly the column's type, which QFETCH
    // requires.
    const qint64 ctrl = Modifiers::control.rawValue();
    const qint64 alt = Modifiers::option.rawValue();
    const qint64 shift = Modifiers::shift.rawValue();
    const qint64 super = Modifiers::command.rawValue();
    QTest::newRow("default") << QStringLiteral("K") << (ctrl | alt | super) << QStringLiteral("CTRL+ALT+LOGO+k");
    QTest::newRow("all four, in table order")
        << QStringLiteral("K") << (super | shift | alt | ctrl) << QStringLiteral("CTRL+ALT+SHIFT+LOGO+k");
    QTest::newRow("stored in lower case") << QStringLiteral("k") << ctrl << QStringLiteral("CTRL+k");
    // The extra bit 16 is dropped from the trigger; it neither adds a modifier nor prevents the
    // registration.
    QTest::newRow("bits outside the table") << QStringLiteral("K") << (ctrl | 16) << QStringLiteral("CTRL+k");
    QTest::newRow("digit") << QStringLiteral("1") << super << QStringLiteral("LOGO+1");
    QTest::newRow("shifted digit") << QStringLiteral("1") << (shift | ctrl) << QStringLiteral("CTRL+SHIFT+1");
    QTest::newRow("F1") << QStringLiteral("F1") << alt << QStringLiteral("ALT+F1");
    QTest::newRow("F12") << QStringLiteral("F12") << alt << QStringLiteral("ALT+F12");
    QTest::newRow("F35") << QStringLiteral("F35") << ctrl << QStringLiteral("CTRL+F35");
    QTest::newRow("space") << QStringLiteral("SPACE") << super << QStringLiteral("LOGO+space");
    QTest::newRow("space as read back") << QStringLiteral("Space") << super << QStringLiteral("LOGO+space");
    QTest::newRow("tab") << QStringLiteral("TAB") << alt << QStringLiteral("ALT+Tab");
    QTest::newRow("escape") << QStringLiteral("ESC") << ctrl << QStringLiteral("CTRL+Escape");
    QTest::newRow("delete") << QStringLiteral("DEL") << (ctrl | alt) << QStringLiteral("CTRL+ALT+Delete");
    QTest::newRow("insert") << QStringLiteral("INS") << ctrl << QStringLiteral("CTRL+Insert");
    QTest::newRow("backspace") << QStringLiteral("BACKSPACE") << alt << QStringLiteral("ALT+BackSpace");
    // RETURN and ENTER are two different keys here: the main one becomes Return, the keypad's
    // KP_Enter.
    QTest::newRow("return") << QStringLiteral("RETURN") << super << QStringLiteral("LOGO+Return");
    QTest::newRow("keypad enter") << QStringLiteral("ENTER") << super << QStringLiteral("LOGO+KP_Enter");
    QTest::newRow("left") << QStringLiteral("LEFT") << super << QStringLiteral("LOGO+Left");
    QTest::newRow("page up") << QStringLiteral("PGUP") << ctrl << QStringLiteral("CTRL+Page_Up");
    QTest::newRow("page down") << QStringLiteral("PGDOWN") << ctrl << QStringLiteral("CTRL+Page_Down");
    QTest::newRow("print") << QStringLiteral("PRINT") << super << QStringLiteral("LOGO+Print");
    QTest::newRow("volume up") << QStringLiteral("VOLUME UP") << super << QStringLiteral("LOGO+XF86AudioRaiseVolume");
    QTest::newRow("comma") << QStringLiteral(",") << ctrl << QStringLiteral("CTRL+comma");
    QTest::newRow("period") << QStringLiteral(".") << ctrl << QStringLiteral("CTRL+period");
    QTest::newRow("slash") << QStringLiteral("/") << ctrl << QStringLiteral("CTRL+slash");
    QTest::newRow("minus") << QStringLiteral("-") << ctrl << QStringLiteral("CTRL+minus");
    QTest::newRow("equal") << QStringLiteral("=") << ctrl << QStringLiteral("CTRL+equal");
    // A literal plus would give CTRL++, where the key cannot be told from the separator, so the
    // name is sent instead.
    QTest::newRow("plus, the separator") << QStringLiteral("+") << ctrl << QStringLiteral("CTRL+plus");
    QTest::newRow("bracket") << QStringLiteral("[") << alt << QStringLiteral("ALT+bracketleft");
    QTest::newRow("backslash") << QStringLiteral("\\") << alt << QStringLiteral("ALT+backslash");
    QTest::newRow("apostrophe") << QStringLiteral("'") << alt << QStringLiteral("ALT+apostrophe");
    QTest::newRow("grave") << QStringLiteral("`") << alt << QStringLiteral("ALT+grave");
    QTest::newRow("tilde") << QStringLiteral("~") << alt << QStringLiteral("ALT+asciitilde");
    // The letter is lowered first and then written as its code point in four hex digits: Ä is
    // U+00C4, its lower case ä is U+00E4, hence U00E4. The Cyrillic К in the next row goes from
    // U+041A to U+043A in the same way, and is not mistaken for the Latin K it resembles.
    QTest::newRow("letter beyond ASCII") << QStringLiteral("Ä") << ctrl << QStringLiteral("CTRL+U00E4");
    QTest::newRow("Cyrillic letter") << QStringLiteral("К") << ctrl << QStringLiteral("CTRL+U043A");
    // Keys that the format cannot name are offered without a trigger, for the user to choose.
    QTest::newRow("launch key") << QStringLiteral("LAUNCH (0)") << ctrl << QString();
    QTest::newRow("two characters") << QStringLiteral("SS") << ctrl << QString();
}

void tst_PortalGlobalShortcutManager::sendsTheShortcutAsPreferredTrigger()
{
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);
    QFETCH(QString, trigger);
    // Read back as stored, so that the characters reach the manager exactly as given.
    const std::optional<GlobalKeyboardShortcut> shortcut =
        GlobalKeyboardShortcut::fromJson(QJsonDocument(QJsonObject{{QStringLiteral("keyCode"), 45},
                                                                   {QStringLiteral("characters"), characters},
                                                                   {QStringLiteral("modifiers"), modifiers}})
                                             .toJson());
    // Stops the row here if the JSON was not accepted, before the optional is dereferenced below.
    QVERIFY(shortcut);

    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(*shortcut, [] {});
    QTRY_COMPARE(portal.count(bindShortcuts), 1);

    QJsonObject properties{{QStringLiteral("description"), description}};
    // The comparison covers the whole object, so for a key without a name the property has to be
    // absent; an empty preferred_trigger would fail the row.
    if (!trigger.isEmpty())
        properties.insert(QStringLiteral("preferred_trigger"), trigger);
    const QJsonArray expected{QJsonArray{PortalGlobalShortcutManager::shortcutId(), properties}};
    QCOMPARE(portal.boundLists(), QList<QJsonArray>{expected});
    // Plasma 5.27 registers only what the session was created with.
    const QJsonObject options =
        portal.calls(createSession).value(0).value(QStringLiteral("arguments")).toArray().at(0).toObject();
    // The options of CreateSession must carry the very list that BindShortcuts gets, so both are
    // held against the same expected value.
    QCOMPARE(options.value(QStringLiteral("shortcuts")).toArray(), expected);
    QCOMPARE(manager.registrationError(), std::nullopt);
}

// Registers three different shortcuts and then the last one again, and expects three binds on a
// single session. Waiting for the bind count after each change ties the counts 1, 2 and 3 to one
// registration each.
void tst_PortalGlobalShortcutManager::keepsOneSessionAcrossRegistrations()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    PortalGlobalShortcutManager manager;
    HandlerRecord record;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    const QString session = portal.session();
    QVERIFY(session.startsWith(portalPath + QStringLiteral("/session/")));

    manager.registerShortcut(ctrlAlt(QStringLiteral("J")), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    // As the owner reconfigures: released and registered again in one go.
    manager.unregister();
    // No turn of the event loop lies between unregister() and this call, so the close that
    // unregister() puts off has no chance to go out. The empty closedSessions() below depends on
    // that.
    manager.registerShortcut(ctrlAlt(QStringLiteral("L")), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 3);
    // The same shortcut again is bound already.
    manager.unregister();
    manager.registerShortcut(ctrlAlt(QStringLiteral("L")), record.handler());
    // The expected result is that no fourth bind goes out, and there is nothing to wait for in
    // that case. settle() gives a wrong request time to show up before the lists are compared.
    QVERIFY(settle(portal));

    QCOMPARE(portal.triggers(), QStringList({QStringLiteral("CTRL+ALT+LOGO+k"), QStringLiteral("CTRL+ALT+j"),
                                             QStringLiteral("CTRL+ALT+l")}));
    QCOMPARE(portal.boundSessions(), QStringList({session, session, session}));
    QCOMPARE(portal.count(createSession), 1);
    QCOMPARE(portal.closedSessions(), QStringList());
    QCOMPARE(manager.registrationError(), std::nullopt);

    // The last registration sent no request, yet its handler has to be reached by the session that
    // was bound earlier.
    QVERIFY(portal.activate(session));
    QTRY_COMPARE(record.calls, 1);
}

// With a portal that refuses a second bind in one session, the manager has to answer the refusal
// by opening a new session, binding there and closing the old one. The handler's owner should
// notice none of this: no error and no status change.
void tst_PortalGlobalShortcutManager::bindsOnAFreshSessionWhereASessionBindsOnce()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setBindOncePerSession(true));
    PortalGlobalShortcutManager manager;
    int statusChanges = 0;
    QObject::connect(&manager, &GlobalShortcutManaging::statusChanged, [&] { ++statusChanges; });
    HandlerRecord record;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    const QString first = portal.session(0);

    manager.registerShortcut(ctrlAlt(QStringLiteral("J")), record.handler());
    // The count goes from 1 straight to 3: the refused bind on the first session is number 2, the
    // repeated one on the second session number 3.
    QTRY_COMPARE(portal.count(bindShortcuts), 3);
    QVERIFY(settle(portal));
    const QString second = portal.session(1);
    QVERIFY(second != first);
    QCOMPARE(portal.count(createSession), 2);
    QCOMPARE(portal.boundSessions(), QStringList({first, first, second}));
    QCOMPARE(portal.triggers(), QStringList({QStringLiteral("CTRL+ALT+LOGO+k"), QStringLiteral("CTRL+ALT+j"),
                                             QStringLiteral("CTRL+ALT+j")}));
    QCOMPARE(portal.closedSessions(), QStringList({first}));
    QCOMPARE(manager.registrationError(), std::nullopt);
    QCOMPARE(statusChanges, 0);

    // Only the fresh session's presses count, and its refusal to bind again is not retried twice.
    QVERIFY(portal.activate(first));
    // Both sessions are pressed and the handler's count ends at 1, so the press on the replaced
    // session was dropped.
    QVERIFY(portal.activate(second));
    QVERIFY(settle(portal));
    QCOMPARE(record.calls, 1);
    manager.registerShortcut(ctrlAlt(QStringLiteral("L")), record.handler());
    // Again two binds for one registration: number 4 is refused on the second session and number 5
    // succeeds on a third, which makes three CreateSession calls in all.
    QTRY_COMPARE(portal.count(bindShortcuts), 5);
    QVERIFY(settle(portal));
    QCOMPARE(portal.count(createSession), 3);
    QCOMPARE(manager.registrationError(), std::nullopt);
}

// Checks that a press does not call the handler from inside the delivery of the D-Bus signal, but
// through a call queued for a later turn on the GUI thread.
void tst_PortalGlobalShortcutManager::activationRunsTheHandlerOnALaterTurn()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    QStringList order;
    bool onGuiThread = false;
    // Receiver of the call queued below. Calls still pending for a QObject are discarded when it
    // is destroyed, so none can outlive the test.
    QObject context;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), [&] {
        order.append(QStringLiteral("handler"));
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    // The answer to the bind has to be handled before the spy exists, or the spy would fire on
    // that instead of on the press.
    QVERIFY(settle(portal));

    // What is queued when the signal is delivered runs before anything the manager queues then, so a
    // handler called during the delivery would come first.
    const FirstQueuedCallSpy spy([&] {
        QMetaObject::invokeMethod(
            &context, [&] { order.append(QStringLiteral("queued before")); }, Qt::QueuedConnection);
    });
    QVERIFY(portal.activate(portal.session()));
    QTRY_COMPARE(order, QStringList({QStringLiteral("queued before"), QStringLiteral("handler")}));
    QVERIFY(onGuiThread);
}

// A second registration is slipped in between the arrival of the press and the handler's turn. The
// queue then holds the registration first and the manager's call second, so the call has to look
// up the handler when it runs. One that carried the handler along from the arrival would run the
// first.
void tst_PortalGlobalShortcutManager::callsTheHandlerStoredWhenItRuns()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord first;
    HandlerRecord second;
    QObject context;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), first.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    QVERIFY(settle(portal));

    // Runs after the signal arrived and before the call that it queued.
    const FirstQueuedCallSpy spy([&] {
        QMetaObject::invokeMethod(
            &context, [&] { manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), second.handler()); },
            Qt::QueuedConnection);
    });
    QVERIFY(portal.activate(portal.session()));
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(first.calls, 0);
}

void tst_PortalGlobalShortcutManager::handlerMayRegisterAgain()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord record;
    PortalGlobalShortcutManager manager;
    // The handler replaces itself while it runs and then still reads what it captured, which the
    // sanitizer reports if the running handler was destroyed by the replacement.
    const auto reRegistering = [&, step = std::make_shared<int>(1)] {
        // Only later presses go to the recorded handler. The first press is counted by the line
        // below instead, so calls is 1 after the first press and 2 after the second.
        manager.registerShortcut(ctrlAlt(QStringLiteral("J")), record.handler());
        record.calls += *step;
    };
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), reRegistering);
    QTRY_COMPARE(portal.count(bindShortcuts), 1);

    QVERIFY(portal.activate(portal.session()));
    QTRY_COMPARE(record.calls, 1);
    // The new shortcut's bind has to reach the portal before the next press, so that the press
    // tests the replaced registration.
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    QVERIFY(portal.activate(portal.session()));
    QTRY_COMPARE(record.calls, 2);
}

void tst_PortalGlobalShortcutManager::onlyTheLastHandlerFires()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord first;
    HandlerRecord second;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), first.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    manager.registerShortcut(ctrlAlt(QStringLiteral("J")), second.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    QCOMPARE(portal.triggers().last(), QStringLiteral("CTRL+ALT+j"));

    QVERIFY(portal.activate(portal.session()));
    QVERIFY(portal.activate(portal.session()));
    // Two presses in quick succession must give two calls; they are not merged into one.
    QTRY_COMPARE(second.calls, 2);
    QCOMPARE(first.calls, 0);
    QVERIFY(second.onGuiThread);
}

void tst_PortalGlobalShortcutManager::ignoresOtherShortcutsAndSessions()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord record;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    const QString session = portal.session();

    // Right session, wrong shortcut id: matching the session alone would let this press through.
    QVERIFY(portal.activate(session, QStringLiteral("another-shortcut")));
    // The path is the real one with a suffix, so a comparison of just its beginning would wrongly
    // accept it.
    QVERIFY(portal.activate(session + QStringLiteral("_other")));
    QVERIFY(settle(portal));
    QCOMPARE(record.calls, 0);
    // A genuine press at the end shows that the zero above came from filtering and not from a
    // manager that hears nothing at all.
    QVERIFY(portal.activate(session));
    QVERIFY(settle(portal));
    QCOMPARE(record.calls, 1);
}

void tst_PortalGlobalShortcutManager::passesTheActivationTokenOn_data()
{
    QTest::addColumn<QString>("activationToken");
    QTest::addColumn<QString>("seenByHandler");

    QTest::newRow("the portal's token") << QStringLiteral("portal-token") << QStringLiteral("portal-token");
    QTest::newRow("none: the environment stays") << QString() << QStringLiteral("earlier-token");
}

// The handler reads XDG_ACTIVATION_TOKEN while it runs. A token that came with the press must be
// there at that moment and gone soon after, while a press without one must leave the variable
// alone.
void tst_PortalGlobalShortcutManager::passesTheActivationTokenOn()
{
    QFETCH(QString, activationToken);
    QFETCH(QString, seenByHandler);

    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    // Set to a known value beforehand so that the rows can be told apart: a portal token has to
    // replace it, and without one it has to survive.
    qputenv("XDG_ACTIVATION_TOKEN", "earlier-token");
    QString seen;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(),
                             [&] { seen = qEnvironmentVariable("XDG_ACTIVATION_TOKEN"); });
    QTRY_COMPARE(portal.count(bindShortcuts), 1);

    QVERIFY(portal.activate(portal.session(), PortalGlobalShortcutManager::shortcutId(), activationToken));
    // seen starts out empty and both expected values are not, so a match proves that the handler
    // has run.
    QTRY_COMPARE(seen, seenByHandler);
    if (activationToken.isEmpty()) {
        QVERIFY(settle(portal));
        QCOMPARE(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), QStringLiteral("earlier-token"));
    } else {
        // Gone once what the handler queued has had its turn: a stale token would spoil the next one.
        QTRY_VERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    }
    // The environment belongs to the whole process, so the value is removed before another row or
    // test can see it.
    qunsetenv("XDG_ACTIVATION_TOKEN");
}

void tst_PortalGlobalShortcutManager::refusalSetsTheRegistrationError_data()
{
    QTest::addColumn<QString>("outcome");

    QTest::newRow("the user declined (response 1)") << QStringLiteral("cancelled");
    QTest::newRow("the portal failed (response 2)") << QStringLiteral("failed");
    QTest::newRow("the call failed") << QStringLiteral("error");
}

// Follows a refused bind from the error through to recovery: the error is set and reported once,
// the session is closed, and a later registration on a new session works.
void tst_PortalGlobalShortcutManager::refusalSetsTheRegistrationError()
{
    QFETCH(QString, outcome);

    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    QVERIFY(portal.setBindOutcome(outcome));
    PortalGlobalShortcutManager manager;
    int statusChanges = 0;
    QObject::connect(&manager, &GlobalShortcutManaging::statusChanged, [&] { ++statusChanges; });
    HandlerRecord record;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    // The event loop has not run since the registration, so no answer can have been handled yet:
    // the refusal arrives later and not as a result of the call.
    QCOMPARE(manager.registrationError(), std::nullopt);

    QTRY_COMPARE(manager.registrationError(), std::optional<QString>(refusedDefault));
    QCOMPARE(statusChanges, 1);
    // A refusal concerns this one shortcut. The service itself stays available, unlike in
    // missingServiceSetsTheInstallError().
    QVERIFY(manager.isServiceAvailable());
    // A first bind is not tried again, and nothing stays bound: the session is closed.
    const QString refusedSession = portal.session();
    QTRY_COMPARE(portal.closedSessions(), QStringList({refusedSession}));
    QCOMPARE(portal.count(bindShortcuts), 1);
    QVERIFY(portal.activate(refusedSession));
    QVERIFY(settle(portal));
    QCOMPARE(record.calls, 0);

    // Unregistering keeps the error; a successful registration clears it.
    manager.unregister();
    QCOMPARE(manager.registrationError(), std::optional<QString>(refusedDefault));
    QVERIFY(portal.setBindOutcome(QStringLiteral("success")));
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    QVERIFY(settle(portal));
    QCOMPARE(manager.registrationError(), std::nullopt);
    // The refused session was closed, so the new registration could not reuse it and had to create
    // a second one.
    QCOMPARE(portal.count(createSession), 2);
    QVERIFY(portal.activate(portal.session()));
    QTRY_COMPARE(record.calls, 1);
    // Still the one change from the refusal: the error has been cleared by now without another
    // statusChanged.
    QCOMPARE(statusChanges, 1);
}

void tst_PortalGlobalShortcutManager::missingServiceSetsTheInstallError_data()
{
    QTest::addColumn<QString>("setting");

    QTest::newRow("nothing answers for the portal") << QStringLiteral("no portal");
    QTest::newRow("a portal without GlobalShortcuts") << QStringLiteral("no interface");
    QTest::newRow("a portal without its version") << QStringLiteral("no version");
    QTest::newRow("no bus") << QStringLiteral("no bus");
}

// Sets up one of four ways in which the shortcuts interface cannot be used and expects the same
// outcome from all: the manager first assumes that the service is there, then finds out, sets the
// install error and reports one change.
void tst_PortalGlobalShortcutManager::missingServiceSetsTheInstallError()
{
    QFETCH(QString, setting);

    // A pointer, because only two of the settings run a fake at all; for the others it stays null
    // and the checks on it are skipped.
    std::unique_ptr<FakePortalProcess> portal;
    if (setting == QLatin1StringView("no interface"))
        portal = std::make_unique<FakePortalProcess>(QStringList{QStringLiteral("--without-global-shortcuts")});
    else if (setting == QLatin1StringView("no version"))
        portal = std::make_unique<FakePortalProcess>(QStringList{QStringLiteral("--version"), QStringLiteral("0")});
    if (portal)
        QVERIFY(portal->waitUntilReady());
    // A bus of the test's own, with no services to start: no portal can answer on it.
    PrivateBusDaemon emptyBus;
    QString connectionName;
    if (setting == QLatin1StringView("no portal")) {
        QVERIFY(emptyBus.isConnected());
        connectionName = PrivateBusDaemon::connectionName();
    } else if (setting == QLatin1StringView("no bus")) {
        // Nothing listens at this address, so connecting fails and the manager is given the name
        // of a connection that was never established.
        connectionName = QStringLiteral("tst-no-bus");
        QVERIFY(
            !QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), connectionName).isConnected());
    }

    {
        // The inner block destroys the manager before its connection is dropped by name below, and
        // while the bus or the fake still runs.
        PortalGlobalShortcutManager manager(connectionName);
        int statusChanges = 0;
        QObject::connect(&manager, &GlobalShortcutManaging::statusChanged, [&] { ++statusChanges; });
        manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), [] {});
        // Right after construction the answer is not in yet, so the service counts as available
        // and no error is shown.
        QVERIFY(manager.isServiceAvailable());
        QCOMPARE(manager.registrationError(), std::nullopt);

        QTRY_VERIFY(!manager.isServiceAvailable());
        QCOMPARE(manager.registrationError(), std::optional<QString>(installFailed));
        QCOMPARE(statusChanges, 1);
        // Known now, so a later registration fails at once, within the call.
        manager.unregister();
        manager.registerShortcut(ctrlAlt(QStringLiteral("J")), [] {});
        // Compared without a wait: the event loop does not run between the registration and this
        // line, so the error must have been set within the call. No further change is counted, as
        // the status was already known.
        QCOMPARE(manager.registrationError(), std::optional<QString>(installFailed));
        QCOMPARE(statusChanges, 1);
    }
    // With the interface known to be missing, neither registration may have asked for a session.
    if (portal)
        QCOMPARE(portal->count(createSession), 0);
    if (setting == QLatin1StringView("no bus"))
        QDBusConnection::disconnectFromBus(connectionName);
}

// The manager looks for the service on its own, without a registration. Its absence is reported as
// a change of availability, but there is no error, as no shortcut failed to register.
void tst_PortalGlobalShortcutManager::missingServiceWithoutRegistrationSetsNoError()
{
    FakePortalProcess portal({QStringLiteral("--without-global-shortcuts")});
    QVERIFY(portal.waitUntilReady());
    PortalGlobalShortcutManager manager;
    int statusChanges = 0;
    QObject::connect(&manager, &GlobalShortcutManaging::statusChanged, [&] { ++statusChanges; });

    QTRY_COMPARE(statusChanges, 1);
    QVERIFY(!manager.isServiceAvailable());
    QCOMPARE(manager.registrationError(), std::nullopt);
}

void tst_PortalGlobalShortcutManager::unregisterClosesTheSessionAndStopsActivations()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord released;
    HandlerRecord again;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), released.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    const QString first = portal.session();

    manager.unregister();
    // Pressed before the close went out, and again after the portal closed the session.
    QVERIFY(portal.activate(first));
    QTRY_COMPARE(portal.closedSessions(), QStringList({first}));
    QVERIFY(portal.activate(first));
    QVERIFY(settle(portal));
    QCOMPARE(released.calls, 0);

    // Registering again opens a new session, whose presses count.
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), again.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    const QString second = portal.session();
    QVERIFY(second != first);
    // Now a handler is stored again, so the old session's press has to be rejected by its session
    // and not for want of a handler.
    QVERIFY(portal.activate(first));
    QVERIFY(portal.activate(second));
    QVERIFY(settle(portal));
    QCOMPARE(again.calls, 1);
    QCOMPARE(released.calls, 0);
}

void tst_PortalGlobalShortcutManager::unregisterDuringAPressDropsIt_data()
{
    QTest::addColumn<bool>("whileDelivered");

    QTest::newRow("while the press is delivered") << true;
    QTest::newRow("before the handler's turn") << false;
}

// Releases the shortcut at two points in the life of one press. The handler must not run in either
// case, although the session was open when the press was sent.
void tst_PortalGlobalShortcutManager::unregisterDuringAPressDropsIt()
{
    QFETCH(bool, whileDelivered);

    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    HandlerRecord released;
    HandlerRecord again;
    QObject context;
    PortalGlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), released.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 1);
    const QString first = portal.session();
    QVERIFY(settle(portal));

    {
        // The session is still open when the press arrives: its close waits for a later turn.
        const FirstQueuedCallSpy spy([&] {
            // The spy runs ahead of the delivery. Unregistering right here means that the signal
            // reaches a manager without a registration. Queuing it lets the delivery go first, and
            // the handler's call then stands in the queue behind unregister() and must find
            // nothing to call.
            if (whileDelivered)
                manager.unregister();
            else
                QMetaObject::invokeMethod(
                    &context, [&] { manager.unregister(); }, Qt::QueuedConnection);
        });
        QVERIFY(portal.activate(first));
        // Waited for inside the block, as the spy has to stay installed until the press has
        // arrived. The close also proves that unregister() ran.
        QTRY_COMPARE(portal.closedSessions(), QStringList({first}));
    }
    QVERIFY(settle(portal));
    QCOMPARE(released.calls, 0);

    // The handler kept from before is not called for the next registration's presses either.
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), again.handler());
    QTRY_COMPARE(portal.count(bindShortcuts), 2);
    QVERIFY(portal.activate(portal.session()));
    QVERIFY(settle(portal));
    QCOMPARE(again.calls, 1);
    QCOMPARE(released.calls, 0);
}

void tst_PortalGlobalShortcutManager::unregisterWhileARequestIsAnsweredClosesTheSession_data()
{
    QTest::addColumn<QString>("pending");

    QTest::newRow("while the session is created") << createSession;
    QTest::newRow("while the shortcut is bound") << bindShortcuts;
}

// Unregisters while the portal still owes an answer. The manager cannot simply forget the request,
// as the portal would be left with an open session, so it has to close that session once the
// answer comes.
void tst_PortalGlobalShortcutManager::unregisterWhileARequestIsAnsweredClosesTheSession()
{
    QFETCH(QString, pending);

    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    // The fake goes on recording requests but keeps its answers back, which holds the manager in
    // the middle of a step for as long as the test needs.
    QVERIFY(portal.holdResponses(true));
    HandlerRecord released;
    HandlerRecord again;
    PortalGlobalShortcutManager manager;
    int statusChanges = 0;
    QObject::connect(&manager, &GlobalShortcutManaging::statusChanged, [&] { ++statusChanges; });
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), released.handler());
    QTRY_COMPARE(portal.count(createSession), 1);
    if (pending == bindShortcuts) {
        // The session's answer goes out alone: the manager has not seen it before the next hold.
        QVERIFY(portal.holdResponses(false));
        QVERIFY(portal.holdResponses(true));
        // The session's answer has led to a bind by now, and the answer to that bind is the one
        // held back.
        QTRY_COMPARE(portal.count(bindShortcuts), 1);
    }
    const QString session = portal.session();

    manager.unregister();
    QVERIFY(settle(portal));
    QVERIFY(portal.holdResponses(false));
    QTRY_COMPARE(portal.closedSessions(), QStringList({session}));
    QVERIFY(settle(portal));
    // When released during creation, the manager must not go on to bind, so the count stays 0. In
    // the other row the one bind was already out.
    QCOMPARE(portal.count(bindShortcuts), pending == bindShortcuts ? 1 : 0);
    QCOMPARE(manager.registrationError(), std::nullopt);
    QCOMPARE(statusChanges, 0);

    QVERIFY(portal.activate(session));
    QVERIFY(settle(portal));
    QCOMPARE(released.calls, 0);

    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), again.handler());
    QTRY_COMPARE(portal.count(createSession), 2);
    // The index skips the bind recorded in the first half, if there was one: 1 in the bind row, 0
    // in the other. value() returns an empty string while the entry does not exist yet, so the
    // comparison just keeps polling.
    QTRY_COMPARE(portal.boundSessions().value(pending == bindShortcuts ? 1 : 0), portal.session());
    QVERIFY(portal.activate(portal.session()));
    QVERIFY(settle(portal));
    QCOMPARE(again.calls, 1);
    QCOMPARE(released.calls, 0);
}

// Destroys the manager without unregister() and expects the session to be closed all the same.
void tst_PortalGlobalShortcutManager::destroyingClosesTheSession()
{
    FakePortalProcess portal;
    QVERIFY(portal.waitUntilReady());
    // On the heap, so that the test can end its life early, while the fake is still there to
    // record the close.
    auto manager = std::make_unique<PortalGlobalShortcutManager>();
    manager->registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), [] {});
    QTRY_COMPARE(portal.count(bindShortcuts), 1);

    manager.reset();
    // The manager is gone while this waits, so the close cannot depend on a later turn of its own.
    QTRY_COMPARE(portal.closedSessions(), QStringList({portal.session()}));
}

// Creates a QCoreApplication without a GUI, so the tests need no display, and it is the
// application object that the spy and settle() rely on. The moc include below is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_PortalGlobalShortcutManager)

#include "tst_PortalGlobalShortcutManager.moc"
