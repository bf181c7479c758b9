// SPDX-License-Identifier: MIT
#include "X11/X11GlobalShortcutManager.h"

#include "Shortcuts/ShortcutRegistrationError.h"
#include "X11/X11Connection.h"

#include "Utilities/AppLogger.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSet>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr quint16 lockMask = XCB_MOD_MASK_LOCK;
/// Where NumLock sits on nearly every keymap; used when the server's mapping does not say.
constexpr quint16 fallbackNumLockMask = XCB_MOD_MASK_2;
constexpr xcb_keysym_t numLockKeysym = 0xff7f;
/// The XKB event kinds (the second byte of every XKB event) after which the keymap may differ.
constexpr quint8 xkbNewKeyboardNotify = 0;
constexpr quint8 xkbMapNotify = 1;
constexpr char xkbExtensionName[] = "XKEYBOARD";
/// The most, in milliseconds, by which an autorepeat's press may follow its release: the server
/// makes both at once, but its clock may tick between them. No one lets go and presses again that
/// fast.
constexpr xcb_timestamp_t maxRepeatGap = 1;

using Modifiers = GlobalKeyboardShortcut::Modifiers;

/// The core modifier mask bit that stands for each of the shortcut's modifiers.
constexpr std::array<std::pair<Modifiers, quint16>, 4> modifierMasks{{
    {Modifiers::control, XCB_MOD_MASK_CONTROL},
    {Modifiers::option, XCB_MOD_MASK_1},
    {Modifiers::shift, XCB_MOD_MASK_SHIFT},
    {Modifiers::command, XCB_MOD_MASK_4},
}};

/// The modifier bits that take part in matching: those of the shortcut's modifiers. Lock and group
/// bits are left out, so NumLock, CapsLock and the layout never decide whether the shortcut matches.
constexpr quint16 matchedModifierBits = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

struct KeyboardFacts {
    quint16 numLockMask = fallbackNumLockMask;
    quint8 xkbFirstEvent = 0;
};

/// The modifier that NumLock locks, from the server's keyboard and modifier mappings, and, when
/// asked, where the XKB extension's events start. Every request goes out before the first reply is
/// awaited, so this costs one round trip.
KeyboardFacts queryKeyboard(xcb_connection_t *connection, bool withXkb)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const xcb_get_keyboard_mapping_cookie_t keyboardCookie = xcb_get_keyboard_mapping(
        connection, setup->min_keycode, static_cast<quint8>(setup->max_keycode - setup->min_keycode + 1));
    const xcb_get_modifier_mapping_cookie_t modifierCookie = xcb_get_modifier_mapping(connection);
    xcb_query_extension_cookie_t xkbCookie{};
    if (withXkb)
        xkbCookie = xcb_query_extension(connection, sizeof(xkbExtensionName) - 1, xkbExtensionName);

    const auto keyboard = X11Connection::takeReply(connection, keyboardCookie, &xcb_get_keyboard_mapping_reply);
    const auto modifiers = X11Connection::takeReply(connection, modifierCookie, &xcb_get_modifier_mapping_reply);

    KeyboardFacts facts;
    if (withXkb) {
        const auto xkb = X11Connection::takeReply(connection, xkbCookie, &xcb_query_extension_reply);
        if (xkb && xkb->present)
            facts.xkbFirstEvent = xkb->first_event;
    }
    if (!keyboard || !modifiers || keyboard->keysyms_per_keycode == 0)
        return facts;

    QSet<xcb_keycode_t> numLockKeys;
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int keysymCount = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
    for (int index = 0; index < keysymCount; ++index) {
        if (keysyms[index] == numLockKeysym)
            numLockKeys.insert(static_cast<xcb_keycode_t>(setup->min_keycode + index / keyboard->keysyms_per_keycode));
    }

    // The mapping lists keycodes_per_modifier keys for each of Shift, Lock, Control and Mod1 to
    // Mod5, in that order. Only Mod1 to Mod5 can serve as a lock modifier of its own.
    const xcb_keycode_t *keys = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int perModifier = modifiers->keycodes_per_modifier;
    for (int modifier = 3; modifier < 8; ++modifier) {
        for (int slot = 0; slot < perModifier; ++slot) {
            const xcb_keycode_t key = keys[modifier * perModifier + slot];
            if (key != 0 && numLockKeys.contains(key)) {
                facts.numLockMask = static_cast<quint16>(1U << modifier);
                return facts;
            }
        }
    }
    return facts;
}

/// The masks to grab: the shortcut's under each NumLock and CapsLock state, without repeats (a
/// NumLock mask that equals another bit would otherwise ask for the same grab twice).
QList<quint16> grabMasks(quint16 shortcutMask, quint16 numLockMask)
{
    QList<quint16> masks;
    const std::array<quint16, 4> locks{0, numLockMask, lockMask, static_cast<quint16>(numLockMask | lockMask)};
    for (const quint16 lock : locks) {
        const auto mask = static_cast<quint16>(shortcutMask | lock);
        if (!masks.contains(mask))
            masks.append(mask);
    }
    return masks;
}

} // namespace

X11GlobalShortcutManager::X11GlobalShortcutManager(QObject *parent) : GlobalShortcutManaging(parent) {}

quint16 X11GlobalShortcutManager::grabMask(GlobalKeyboardShortcut::Modifiers modifiers)
{
    quint16 mask = 0;
    for (const auto &[member, bit] : modifierMasks) {
        if (modifiers.contains(member))
            mask |= bit;
    }
    return mask;
}

X11GlobalShortcutManager::~X11GlobalShortcutManager()
{
    unregister();
}

std::optional<QString> X11GlobalShortcutManager::registrationError() const
{
    return m_registrationError;
}

void X11GlobalShortcutManager::registerShortcut(const GlobalKeyboardShortcut &shortcut, std::function<void()> handler)
{
    unregister();
    m_handler = std::move(handler);
    m_registrationError.reset();
    m_shortcut = shortcut;

    xcb_connection_t *connection = X11Connection::application();
    const xcb_window_t root = connection ? X11Connection::rootWindow(connection) : xcb_window_t(XCB_WINDOW_NONE);
    if (root == XCB_WINDOW_NONE) {
        m_registrationError = errorDescription(ShortcutRegistrationError::handlerUnavailable, shortcut);
        return;
    }
    m_connection = connection;
    m_rootWindow = root;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_filterInstalled = true;

    const KeyboardFacts facts = queryKeyboard(connection, true);
    m_xkbFirstEvent = facts.xkbFirstEvent;
    grab(grabMasks(grabMask(shortcut.modifiers()), facts.numLockMask));
}

void X11GlobalShortcutManager::unregister()
{
    releaseGrabs();
    removeFilter();
    m_connection = nullptr;
    m_rootWindow = 0;
}

bool X11GlobalShortcutManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_filterInstalled || !m_shortcut || !message || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const quint8 type = event->response_type & 0x7f;

    if (type == XCB_KEY_PRESS) {
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        if (key->detail != m_shortcut->keyCode() ||
            (key->state & matchedModifierBits) != grabMask(m_shortcut->modifiers()))
            return false;
        // Holding the combination repeats it: as presses alone where the client asked for detectable
        // autorepeat, otherwise as release and press pairs that the server makes at the same moment.
        // The shortcut acts once per real press.
        const bool repeat = m_keyHeld || (m_releaseTime && key->time - *m_releaseTime <= maxRepeatGap);
        m_keyHeld = true;
        m_releaseTime.reset();
        if (!repeat) {
            // Never from inside the filter: the handler may show windows or register again, which
            // must not happen in the middle of Qt's event processing.
            QMetaObject::invokeMethod(this, &X11GlobalShortcutManager::callHandler, Qt::QueuedConnection);
        }
        return true;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto *key = static_cast<const xcb_key_release_event_t *>(message);
        if (!m_keyHeld || key->detail != m_shortcut->keyCode())
            return false;
        m_keyHeld = false;
        m_releaseTime = key->time;
        return true;
    }
    if (type == XCB_MAPPING_NOTIFY) {
        const auto *mapping = static_cast<const xcb_mapping_notify_event_t *>(message);
        if (mapping->request != XCB_MAPPING_POINTER)
            scheduleRegrab();
        return false;
    }
    // Qt's connection speaks XKB, so the server may report keymap changes as XKB events instead.
    if (m_xkbFirstEvent != 0 && type == m_xkbFirstEvent &&
        (event->pad0 == xkbNewKeyboardNotify || event->pad0 == xkbMapNotify))
        scheduleRegrab();
    return false;
}

bool X11GlobalShortcutManager::grab(const QList<quint16> &masks)
{
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    const quint32 keyCode = m_shortcut->keyCode();
    // Key code 0 would grab every key; codes outside the server's range can never be pressed.
    if (keyCode < setup->min_keycode || keyCode > setup->max_keycode) {
        qCWarning(AppLogger::shortcut) << "Key code" << keyCode << "is outside the keyboard's range";
        failRegistration();
        return false;
    }

    const auto key = static_cast<xcb_keycode_t>(keyCode);
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(std::size_t(masks.size()));
    for (const quint16 mask : masks)
        cookies.push_back(xcb_grab_key_checked(m_connection, true, m_rootWindow, mask, key, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    QList<quint16> refused;
    for (std::size_t index = 0; index < cookies.size(); ++index) {
        const quint16 mask = masks[qsizetype(index)];
        if (const X11Connection::ReplyHandle<xcb_generic_error_t> error{
                xcb_request_check(m_connection, cookies[index])}) {
            refused.append(mask);
        } else {
            m_grabbedMasks.append(mask);
        }
    }
    if (!refused.isEmpty()) {
        // Almost always BadAccess: another client holds the combination.
        qCWarning(AppLogger::shortcut) << "The X server refused to grab key" << keyCode << "with modifiers" << Qt::hex
                                       << Qt::showbase << refused;
        failRegistration();
        return false;
    }
    return true;
}

void X11GlobalShortcutManager::releaseGrabs()
{
    // After Qt closed its connection (the application is gone) or lost it, the server has already
    // released every grab of that connection, and the pointer must not be used.
    if (!m_grabbedMasks.isEmpty() && m_connection && X11Connection::application() == m_connection) {
        const auto key = static_cast<xcb_keycode_t>(m_shortcut->keyCode());
        for (const quint16 mask : std::as_const(m_grabbedMasks))
            xcb_ungrab_key(m_connection, key, m_rootWindow, mask);
        xcb_flush(m_connection);
    }
    m_grabbedMasks.clear();
}

void X11GlobalShortcutManager::removeFilter()
{
    if (m_filterInstalled) {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        m_filterInstalled = false;
    }
    m_keyHeld = false;
    m_releaseTime.reset();
}

void X11GlobalShortcutManager::scheduleRegrab()
{
    // A keymap change arrives as a burst of notifications; one look at the result is enough.
    if (m_regrabPending)
        return;
    m_regrabPending = true;
    QMetaObject::invokeMethod(this, &X11GlobalShortcutManager::regrab, Qt::QueuedConnection);
}

void X11GlobalShortcutManager::regrab()
{
    m_regrabPending = false;
    if (!m_filterInstalled || !m_shortcut || !m_connection || X11Connection::application() != m_connection)
        return;
    const QList<quint16> masks =
        grabMasks(grabMask(m_shortcut->modifiers()), queryKeyboard(m_connection, false).numLockMask);
    // Grabs are by key code, so only a NumLock that moved to another modifier changes what to hold;
    // keeping the grabs otherwise leaves no moment in which another client could take them.
    if (masks == m_grabbedMasks)
        return;
    qCDebug(AppLogger::shortcut) << "The keyboard mapping changed; grabbing again";
    releaseGrabs();
    grab(masks);
}

void X11GlobalShortcutManager::callHandler()
{
    // A copy, because the handler may register again and so replace the stored one while it runs.
    if (const std::function<void()> handler = m_handler)
        handler();
}

void X11GlobalShortcutManager::failRegistration()
{
    unregister();
    m_registrationError = errorDescription(ShortcutRegistrationError::combinationRefused, *m_shortcut);
}
