// SPDX-License-Identifier: MIT
// The system-wide shortcut against a real X server: inside the private Xvfb that the test runner
// gives this test, keys are pressed with xdotool as a user would, and other X clients, made here on
// connections of their own, hold or probe the same key grabs. Run on the offscreen platform, only
// the missing X11 connection is checked.
#include "X11/X11GlobalShortcutManager.h"

#include "HandlerRecord.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

/// The key codes and modifier bits of Xvfb's default keymap.
constexpr quint8 keyK = 45;
constexpr quint8 keyJ = 44;
constexpr quint16 shiftBit = 0x1;
constexpr quint16 capsLockBit = 0x2;
constexpr quint16 numLockBit = 0x10;
/// Where the mapping tests move NumLock to: Mod3, which the default keymap leaves empty.
constexpr quint16 movedNumLockBit = 0x20;
/// Ctrl + Alt + Super.
constexpr quint16 defaultMask = 0x4 | 0x8 | 0x40;

const QString defaultKeys = QStringLiteral("ctrl+alt+super+k");
const QString refusedDefault = QStringLiteral("Could not register Ctrl + Alt + Super + K. Try a different shortcut.");

/// Every lock variant of a grab with the given NumLock bit.
QList<quint16> lockVariants(quint16 mask, quint16 numLock = numLockBit)
{
    return {mask, quint16(mask | numLock), quint16(mask | capsLockBit), quint16(mask | numLock | capsLockBit)};
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

/// Presses and releases keys as xdotool's key command does; the server has seen all of it on return.
bool pressKeys(const QString &keys)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

bool xmodmap(const QStringList &expressions)
{
    QStringList arguments;
    for (const QString &expression : expressions)
        arguments << QStringLiteral("-e") << expression;
    return run(QStringLiteral("xmodmap"), arguments);
}

struct FreeReply {
    void operator()(void *reply) const { std::free(reply); }
};

/// Another X client on a connection of its own, as a second application holding shortcuts would be.
class OtherClient final
{
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    bool isConnected() const { return m_root != XCB_WINDOW_NONE; }

    /// Whether the server let this client grab the key under exactly these modifiers.
    bool grab(quint16 modifiers, quint8 key = keyK)
    {
        xcb_generic_error_t *error =
            xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, true, m_root, modifiers, key,
                                                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    void ungrab(quint16 modifiers, quint8 key = keyK)
    {
        xcb_ungrab_key(m_connection, key, m_root, modifiers);
        sync();
    }

    /// Whether every one of the grabs is free to take; what could be taken is let go again.
    bool canGrabAll(const QList<quint16> &masks, quint8 key = keyK)
    {
        bool all = true;
        for (const quint16 mask : masks) {
            if (grab(mask, key))
                ungrab(mask, key);
            else
                all = false;
        }
        return all;
    }

    /// The server's modifier state, lock modifiers included.
    quint16 modifierState()
    {
        const std::unique_ptr<xcb_query_pointer_reply_t, FreeReply> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        return reply ? reply->mask : 0;
    }

private:
    /// A round trip, after which the server has acted on every earlier request of this client.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

/// Sees the events of K that come through Qt's connection. Installed after a registration, it is
/// asked before the manager's filter; installed before one, after it.
class KeyKSpy final : public QAbstractNativeEventFilter
{
public:
    explicit KeyKSpy(std::function<void()> onPress = {}) : m_onPress(std::move(onPress))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_key_press_event_t *>(message);
        const quint8 type = event->response_type & 0x7f;
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && event->detail == keyK) {
            (type == XCB_KEY_PRESS ? presses : releases) += 1;
            if (type == XCB_KEY_PRESS && m_onPress)
                m_onPress();
        }
        return false;
    }

    int presses = 0;
    int releases = 0;

private:
    std::function<void()> m_onPress;
};

class KeyRecordingWindow final : public QWindow
{
public:
    QList<QKeyCombination> presses;
    QList<int> releases;

protected:
    void keyPressEvent(QKeyEvent *event) override { presses.append(event->keyCombination()); }
    void keyReleaseEvent(QKeyEvent *event) override { releases.append(event->key()); }
};

} // namespace

class tst_X11GlobalShortcutManager final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void grabMask_data();
    void grabMask();

    void firesOnGuiThreadOnALaterTurn();
    void firesWhateverTheLockState_data();
    void firesWhateverTheLockState();
    void ignoresOtherCombinations_data();
    void ignoresOtherCombinations();
    void ownWindowStillGetsOtherKeys();
    void holdingTheCombinationActsOnce();
    void callsTheHandlerStoredWhenItRuns();
    void handlerMayRegisterAgain();

    void refusedWhileAnotherClientHoldsIt_data();
    void refusedWhileAnotherClientHoldsIt();
    void refusesKeyCodesOutsideTheKeyboard_data();
    void refusesKeyCodesOutsideTheKeyboard();
    void registeringAgainReplacesTheRegistration_data();
    void registeringAgainReplacesTheRegistration();
    void unregisterReleasesTheCombination();
    void destroyingReleasesTheCombination();

    void followsKeyboardMappingChanges_data();
    void followsKeyboardMappingChanges();
    void failedRegrabReportsTheError();

    void reportsMissingX11Connection();

private:
    /// Turns a lock on or off with its key, and checks that the server agrees.
    bool setLock(const QString &keysym, quint16 bit, bool on);
    /// NumLock to Mod3 and back, as a user's xmodmap would do it.
    bool moveNumLock(bool toMod3);

    bool m_onX11 = false;
    std::unique_ptr<OtherClient> m_other;
    bool m_numLockMoved = false;
};

void tst_X11GlobalShortcutManager::initTestCase()
{
    m_onX11 = QGuiApplication::platformName() == QLatin1StringView("xcb");
}

void tst_X11GlobalShortcutManager::init()
{
    if (!m_onX11) {
        if (QLatin1StringView(QTest::currentTestFunction()) != QLatin1StringView("reportsMissingX11Connection"))
            QSKIP("Needs an X server");
        return;
    }
    m_other = std::make_unique<OtherClient>();
    QVERIFY(m_other->isConnected());
}

void tst_X11GlobalShortcutManager::cleanup()
{
    if (!m_other)
        return;
    // Locks first: NumLock is turned off through the modifier it currently sits on.
    const quint16 numLock = m_numLockMoved ? movedNumLockBit : numLockBit;
    QVERIFY(setLock(QStringLiteral("Num_Lock"), numLock, false));
    QVERIFY(setLock(QStringLiteral("Caps_Lock"), capsLockBit, false));
    if (m_numLockMoved)
        QVERIFY(moveNumLock(false));
    m_other.reset();
}

void tst_X11GlobalShortcutManager::grabMask_data()
{
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<quint16>("mask");

    const qint64 ctrl = Modifiers::control.rawValue();
    const qint64 alt = Modifiers::option.rawValue();
    const qint64 shift = Modifiers::shift.rawValue();
    const qint64 super = Modifiers::command.rawValue();
    /// A bit that belongs to none of the four modifiers.
    const qint64 highBit = qint64(1) << 40;
    QTest::newRow("default") << (ctrl | alt | super) << quint16(0x4 | 0x8 | 0x40);
    QTest::newRow("Ctrl is ControlMask") << ctrl << quint16(0x4);
    QTest::newRow("Alt is Mod1Mask") << alt << quint16(0x8);
    QTest::newRow("Shift is ShiftMask") << shift << quint16(0x1);
    QTest::newRow("Super is Mod4Mask") << super << quint16(0x40);
    QTest::newRow("all four") << (ctrl | alt | shift | super) << quint16(0x4D);
    QTest::newRow("empty") << qint64(0) << quint16(0);
    QTest::newRow("outside bits only") << (highBit | 16 | 32) << quint16(0);
    QTest::newRow("outside bits with Shift") << (highBit | 16 | shift) << quint16(0x1);
    QTest::newRow("every bit") << qint64(-1) << quint16(0x4D);
}

void tst_X11GlobalShortcutManager::grabMask()
{
    QFETCH(qint64, modifiers);
    QFETCH(quint16, mask);

    QCOMPARE(X11GlobalShortcutManager::grabMask(Modifiers(modifiers)), mask);
    QCOMPARE(X11GlobalShortcutManager::grabMask(GlobalKeyboardShortcut::defaultShortcut().modifiers()), defaultMask);
}

bool tst_X11GlobalShortcutManager::setLock(const QString &keysym, quint16 bit, bool on)
{
    if (((m_other->modifierState() & bit) != 0) != on && !pressKeys(keysym))
        return false;
    return ((m_other->modifierState() & bit) != 0) == on;
}

bool tst_X11GlobalShortcutManager::moveNumLock(bool toMod3)
{
    const bool moved = toMod3
                           ? xmodmap({QStringLiteral("remove mod2 = Num_Lock"), QStringLiteral("add mod3 = Num_Lock")})
                           : xmodmap({QStringLiteral("remove mod3 = Num_Lock"), QStringLiteral("add mod2 = Num_Lock")});
    if (moved)
        m_numLockMoved = toMod3;
    return moved;
}

void tst_X11GlobalShortcutManager::firesOnGuiThreadOnALaterTurn()
{
    QStringList order;
    bool onGuiThread = false;
    QObject context;
    // Asked after the manager's filter: it must never see the consumed key.
    KeyKSpy behind;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), [&] {
        order.append(QStringLiteral("handler"));
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    QCOMPARE(manager.registrationError(), std::nullopt);
    // Asked before the manager's filter; what it queues runs before anything the manager queues
    // later, so a handler called inside the filter would come first.
    KeyKSpy ahead([&] {
        QMetaObject::invokeMethod(
            &context, [&] { order.append(QStringLiteral("queued before")); }, Qt::QueuedConnection);
    });

    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(order, QStringList({QStringLiteral("queued before"), QStringLiteral("handler")}));
    QTRY_COMPARE(ahead.releases, 1);
    QCOMPARE(ahead.presses, 1);
    QCOMPARE(behind.presses, 0);
    QCOMPARE(behind.releases, 0);
    QVERIFY(onGuiThread);
}

void tst_X11GlobalShortcutManager::firesWhateverTheLockState_data()
{
    QTest::addColumn<bool>("numLock");
    QTest::addColumn<bool>("capsLock");
    QTest::newRow("NumLock") << true << false;
    QTest::newRow("CapsLock") << false << true;
    QTest::newRow("NumLock and CapsLock") << true << true;
}

void tst_X11GlobalShortcutManager::firesWhateverTheLockState()
{
    QFETCH(bool, numLock);
    QFETCH(bool, capsLock);
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QCOMPARE(manager.registrationError(), std::nullopt);

    QVERIFY(setLock(QStringLiteral("Num_Lock"), numLockBit, numLock));
    QVERIFY(setLock(QStringLiteral("Caps_Lock"), capsLockBit, capsLock));
    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
    QVERIFY(record.onGuiThread);
}

void tst_X11GlobalShortcutManager::ignoresOtherCombinations_data()
{
    QTest::addColumn<QString>("keys");
    QTest::newRow("without Super") << QStringLiteral("ctrl+alt+k");
    QTest::newRow("with Shift as well") << QStringLiteral("ctrl+alt+super+shift+k");
    QTest::newRow("another key") << QStringLiteral("ctrl+alt+super+j");
}

void tst_X11GlobalShortcutManager::ignoresOtherCombinations()
{
    QFETCH(QString, keys);
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());

    QVERIFY(pressKeys(keys));
    QTest::qWait(300);
    QCOMPARE(record.calls, 0);
    // The manager was listening all along.
    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
}

void tst_X11GlobalShortcutManager::ownWindowStillGetsOtherKeys()
{
    // With one of the application's own windows focused, the key events reach Qt through normal
    // delivery as well as through the grab; only the combination itself may be taken from them.
    KeyRecordingWindow window;
    window.setGeometry(100, 100, 200, 150);
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());

    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
    QVERIFY(
        !window.presses.contains(QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_K)));

    QVERIFY(pressKeys(QStringLiteral("ctrl+alt+super+shift+k")));
    QVERIFY(pressKeys(QStringLiteral("k")));
    QTRY_COMPARE(window.releases.count(Qt::Key_K), 2);
    QCOMPARE(window.presses.count(QKeyCombination(Qt::NoModifier, Qt::Key_K)), 1);
    QCOMPARE(std::count_if(window.presses.cbegin(), window.presses.cend(),
                           [](QKeyCombination key) { return key.key() == Qt::Key_K; }),
             2);
    QCOMPARE(record.calls, 1);
}

void tst_X11GlobalShortcutManager::holdingTheCombinationActsOnce()
{
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    KeyKSpy ahead;

    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), defaultKeys}));
    // Long enough for the server's autorepeat to start.
    QTest::qWait(1500);
    QVERIFY(run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), defaultKeys}));
    QTest::qWait(300);
    QCOMPARE(record.calls, 1);
    if (ahead.presses == 1)
        QSKIP("The server did not repeat the held key");

    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 2);
}

void tst_X11GlobalShortcutManager::callsTheHandlerStoredWhenItRuns()
{
    HandlerRecord first;
    HandlerRecord second;
    QObject context;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), first.handler());
    // Runs after the press was consumed and before the call that it queued.
    KeyKSpy ahead([&] {
        QMetaObject::invokeMethod(
            &context, [&] { manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), second.handler()); },
            Qt::QueuedConnection);
    });

    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(first.calls, 0);
}

void tst_X11GlobalShortcutManager::handlerMayRegisterAgain()
{
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    // The handler replaces itself while it runs and then still reads what it captured, which the
    // sanitizer reports if the running handler was destroyed by the replacement.
    const auto reRegistering = [&, step = std::make_shared<int>(1)] {
        manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
        record.calls += *step;
    };
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), reRegistering);

    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
    QCOMPARE(manager.registrationError(), std::nullopt);
    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 2);
}

void tst_X11GlobalShortcutManager::refusedWhileAnotherClientHoldsIt_data()
{
    QTest::addColumn<quint16>("heldMask");
    QTest::newRow("plain") << defaultMask;
    QTest::newRow("NumLock") << quint16(defaultMask | numLockBit);
    QTest::newRow("CapsLock") << quint16(defaultMask | capsLockBit);
    QTest::newRow("NumLock and CapsLock") << quint16(defaultMask | numLockBit | capsLockBit);
}

void tst_X11GlobalShortcutManager::refusedWhileAnotherClientHoldsIt()
{
    QFETCH(quint16, heldMask);
    QVERIFY(m_other->grab(heldMask));
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QCOMPARE(manager.registrationError(), refusedDefault);

    // Whatever was grabbed before the refusal came back has been let go again.
    QList<quint16> others = lockVariants(defaultMask);
    others.removeOne(heldMask);
    OtherClient third;
    QVERIFY(third.canGrabAll(others));
    manager.unregister();
    QCOMPARE(manager.registrationError(), refusedDefault);

    // Once the other client lets go the combination is free, and nothing of the failed attempt
    // listens for it.
    m_other->ungrab(heldMask);
    QVERIFY(pressKeys(defaultKeys));
    QTest::qWait(300);
    QCOMPARE(record.calls, 0);

    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QCOMPARE(manager.registrationError(), std::nullopt);
    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
}

void tst_X11GlobalShortcutManager::refusesKeyCodesOutsideTheKeyboard_data()
{
    QTest::addColumn<quint32>("keyCode");
    // 0 is AnyKey to the server: a grab of every key.
    QTest::newRow("0") << 0U;
    QTest::newRow("below the first key code") << 7U;
    QTest::newRow("beyond a key code's byte") << quint32(256 + keyK);
}

void tst_X11GlobalShortcutManager::refusesKeyCodesOutsideTheKeyboard()
{
    QFETCH(quint32, keyCode);
    X11GlobalShortcutManager manager;
    manager.registerShortcut(
        GlobalKeyboardShortcut(keyCode, QStringLiteral("k"), GlobalKeyboardShortcut::defaultShortcut().modifiers()),
        [] {});
    QCOMPARE(manager.registrationError(), refusedDefault);
    // AnyKey conflicts with a grab of any key under the same modifiers.
    QVERIFY(m_other->canGrabAll(lockVariants(defaultMask), 0));
}

void tst_X11GlobalShortcutManager::registeringAgainReplacesTheRegistration_data()
{
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("same shortcut") << false;
    QTest::newRow("another key") << true;
}

void tst_X11GlobalShortcutManager::registeringAgainReplacesTheRegistration()
{
    QFETCH(bool, otherKey);
    const GlobalKeyboardShortcut ctrlAltSuperJ(keyJ, QStringLiteral("J"),
                                               GlobalKeyboardShortcut::defaultShortcut().modifiers());
    HandlerRecord first;
    HandlerRecord second;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), first.handler());
    manager.registerShortcut(otherKey ? ctrlAltSuperJ : GlobalKeyboardShortcut::defaultShortcut(), second.handler());
    QCOMPARE(manager.registrationError(), std::nullopt);

    if (otherKey) {
        QVERIFY(m_other->canGrabAll(lockVariants(defaultMask), keyK));
        QVERIFY(pressKeys(defaultKeys));
        QTest::qWait(300);
        QCOMPARE(first.calls + second.calls, 0);
    }
    QVERIFY(pressKeys(otherKey ? QStringLiteral("ctrl+alt+super+j") : defaultKeys));
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(first.calls, 0);
}

void tst_X11GlobalShortcutManager::unregisterReleasesTheCombination()
{
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.unregister();
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QVERIFY(!m_other->canGrabAll(lockVariants(defaultMask)));
    manager.unregister();
    manager.unregister();
    QCOMPARE(manager.registrationError(), std::nullopt);

    QVERIFY(m_other->canGrabAll(lockVariants(defaultMask)));
    QVERIFY(pressKeys(defaultKeys));
    QTest::qWait(300);
    QCOMPARE(record.calls, 0);
}

void tst_X11GlobalShortcutManager::destroyingReleasesTheCombination()
{
    auto manager = std::make_unique<X11GlobalShortcutManager>();
    manager->registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), [] {});
    QVERIFY(!m_other->canGrabAll(lockVariants(defaultMask)));
    manager.reset();
    QVERIFY(m_other->canGrabAll(lockVariants(defaultMask)));
}

void tst_X11GlobalShortcutManager::followsKeyboardMappingChanges_data()
{
    QTest::addColumn<bool>("moveNumLock");
    QTest::newRow("same mapping again") << false;
    QTest::newRow("NumLock moved to Mod3") << true;
}

void tst_X11GlobalShortcutManager::followsKeyboardMappingChanges()
{
    QFETCH(bool, moveNumLock);
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());

    if (moveNumLock) {
        QVERIFY(this->moveNumLock(true));
        // The grabs under the old NumLock bit are given up once the manager has grabbed again.
        QTRY_VERIFY(m_other->canGrabAll({quint16(defaultMask | numLockBit)}));
        QVERIFY(setLock(QStringLiteral("Num_Lock"), movedNumLockBit, true));
    } else {
        QVERIFY(xmodmap({QStringLiteral("keycode 45 = k K")}));
    }
    QVERIFY(pressKeys(defaultKeys));
    QTRY_COMPARE(record.calls, 1);
    QCOMPARE(manager.registrationError(), std::nullopt);
}

void tst_X11GlobalShortcutManager::failedRegrabReportsTheError()
{
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    // Free while NumLock sits on Mod2; once it moves, the manager needs exactly this grab.
    QVERIFY(m_other->grab(defaultMask | movedNumLockBit));

    QVERIFY(moveNumLock(true));
    QTRY_COMPARE(manager.registrationError(), refusedDefault);
    OtherClient third;
    // Everything of the manager's is let go: the grabs under either NumLock bit.
    QList<quint16> released = lockVariants(defaultMask) << quint16(defaultMask | movedNumLockBit | capsLockBit);
    QVERIFY(third.canGrabAll(released));
    QVERIFY(pressKeys(defaultKeys));
    QTest::qWait(300);
    QCOMPARE(record.calls, 0);
}

void tst_X11GlobalShortcutManager::reportsMissingX11Connection()
{
    if (m_onX11)
        QSKIP("Runs on the offscreen platform");
    HandlerRecord record;
    X11GlobalShortcutManager manager;
    manager.registerShortcut(GlobalKeyboardShortcut::defaultShortcut(), record.handler());
    QCOMPARE(manager.registrationError(), QStringLiteral("Could not install the shortcut handler."));
    manager.unregister();
    QCOMPARE(manager.registrationError(), QStringLiteral("Could not install the shortcut handler."));
    QCOMPARE(record.calls, 0);
}

QTEST_MAIN(tst_X11GlobalShortcutManager)
#include "tst_X11GlobalShortcutManager.moc"
