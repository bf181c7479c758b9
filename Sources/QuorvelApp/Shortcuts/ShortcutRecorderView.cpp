// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRecorderView.h"

#include "Shortcuts/ShortcutRecorderAccessible.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

constexpr qreal cornerRadius = 6.0;
constexpr int horizontalPadding = 14;
constexpr int verticalPadding = 7;
constexpr QSize smallestHint(180, 30);

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_Multi_key:
        return true;
    default:
        return false;
    }
}

bool isPrintable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const char32_t codePoint : text.toUcs4()) {
        if (!QChar::isPrint(codePoint))
            return false;
    }
    return true;
}

/// Qt's own name of a key without a character, or none. Qt falls back to the key's value as a
/// "character" for keys it has no name for (dead keys, Super), which gives junk above Unicode; its
/// real names are all plain ASCII words.
QString keyName(int key)
{
    const QString name = QKeySequence(key).toString(QKeySequence::PortableText);
    for (const QChar character : name) {
        if (character.unicode() < 0x20 || character.unicode() > 0x7e)
            return QString();
    }
    return name;
}

/// A key press as a shortcut sees it: the key's characters, ignoring modifiers, and whether they
/// are a character the key types or the name of a key without one.
struct PressedKey {
    QString characters;
    bool typesCharacter = false;
};

/// The characters of a key press, ignoring modifiers. The event's text cannot serve: with Ctrl held
/// X11 reports a control character ("\x0b" for Ctrl+K), and Shift and Caps Lock change its case.
/// The key is what the keysym names, so the rule is:
/// - a key that stands for a character (letters of any layout, digits, punctuation) gives it;
/// - Space and the keys without a character (F1 to F35, arrows, Tab, Return, Escape, Delete, Home,
///   Page Up, Insert, Backspace, media keys) give Qt's portable name ("Space", "F1", "Esc", "Del";
///   the shortcut keeps them upper-cased like any characters), so that Ctrl+Alt+F1 or Super+Space
///   can be recorded and read back the same in every language;
/// - modifier and lock keys on their own give nothing: they are part of a combination, not one;
/// - a key Qt does not know gives the event's text, when that is printable.
PressedKey pressedKey(const QKeyEvent &event)
{
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown)
        return isPrintable(event.text()) ? PressedKey{event.text(), true} : PressedKey{};
    if (isModifierKey(key))
        return {};
    if (key == Qt::Key_Space || key >= Qt::Key_Escape)
        return {keyName(key), false};
    const char32_t codePoint = char32_t(key);
    const QString character = QString::fromUcs4(&codePoint, 1);
    return isPrintable(character) ? PressedKey{character, true} : PressedKey{};
}

/// Tab in any combination is for moving around: the focus with Tab and Shift+Tab, the pages of a
/// window with Ctrl+Tab, the windows of the desktop with Alt+Tab or Super+Tab.
bool isTabKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

/// The keys that edit and move through text and lists, which applications take with Ctrl as well
/// as without (Ctrl+Left, Ctrl+Backspace, Ctrl+Page Down, Ctrl+Return).
bool isEditingKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Insert:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

/// The modifier a modifier key adds while it is down, or none.
Modifiers modifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Control:
        return Modifiers::control;
    case Qt::Key_Alt:
        return Modifiers::option;
    case Qt::Key_Shift:
        return Modifiers::shift;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return Modifiers::command;
    default:
        return {};
    }
}

/// The modifiers held once this press or release of a modifier key is through: X11 reports the
/// state from before the event, without the key itself.
Modifiers heldAfter(const QKeyEvent &event)
{
    const Modifiers held = GlobalKeyboardShortcut::modifiersFromKeyEventFlags(event.modifiers());
    const Modifiers own = modifierOfKey(event.key());
    return event.type() == QEvent::KeyRelease ? held.subtracting(own) : held | own;
}

bool startsListening(const QKeyEvent &event)
{
    const int key = event.key();
    const bool plain = (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    return plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter);
}

/// Why candidate, from this press, cannot be the global shortcut; empty when it can. The core's
/// rule (Ctrl, Alt or Super with a key) decides what may be stored; the recorder refuses more: what
/// applications use for their own commands, since a global shortcut would take it from all of them.
QString reasonToRefuse(const QKeyEvent &event, const PressedKey &pressed, const GlobalKeyboardShortcut &candidate)
{
    const QString combination = candidate.compactDisplayString();
    const Modifiers modifiers = candidate.modifiers();
    if (!candidate.isSupported()) {
        return pressed.typesCharacter
                   ? ShortcutRecorderView::tr("%1 types a character; add Ctrl, Alt or Super").arg(combination)
                   : ShortcutRecorderView::tr("%1 needs Ctrl, Alt or Super with it").arg(combination);
    }
    const Modifiers usedByApplications = modifiers.subtracting(Modifiers::shift);
    if (usedByApplications == Modifiers::control && (pressed.typesCharacter || isEditingKey(event.key())))
        return ShortcutRecorderView::tr("%1 is used by most applications; add Alt or Super").arg(combination);
    // To X11, key code 0 means any key: binding it would take every key pressed with those modifiers.
    // Only a synthesized press comes without one.
    if (candidate.keyCode() == 0)
        return ShortcutRecorderView::tr("%1 came without a key code; press it on the keyboard").arg(combination);
    return QString();
}

} // namespace

ShortcutRecorderView::ShortcutRecorderView(QWidget *parent)
    : QWidget(parent),
      m_shortcut(GlobalKeyboardShortcut::defaultShortcut())
{
    ShortcutRecorderAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(tr("Click, then press the new shortcut"));
    setAccessibleName(tr("Global shortcut"));
    updateAccessibleDescription();
}

void ShortcutRecorderView::setShortcut(const GlobalKeyboardShortcut &shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    updateAccessibleDescription();
    updateGeometry();
    update();
}

void ShortcutRecorderView::startListening()
{
    if (!isEnabled() || !isVisible())
        return;
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    if (m_listening)
        return;
    m_listening = true;
    m_heldModifiers = {};
    m_refusalReason.clear();
    updateAccessibleDescription();
    update();
    Q_EMIT listeningChanged(true);
}

void ShortcutRecorderView::cancelListening()
{
    stopListening();
}

void ShortcutRecorderView::stopListening()
{
    if (!m_listening)
        return;
    m_listening = false;
    m_heldModifiers = {};
    m_refusalReason.clear();
    updateAccessibleDescription();
    update();
    Q_EMIT listeningChanged(false);
}

void ShortcutRecorderView::setBeepHandler(std::function<void()> handler)
{
    m_beepHandler = std::move(handler);
}

QSize ShortcutRecorderView::sizeHint() const
{
    // Wide enough for all four modifiers and for the prompt, so the control keeps its size as
    // shortcuts come and go and while it listens.
    const GlobalKeyboardShortcut widest(0, QStringLiteral("W"),
                                        Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
    const QFontMetricsF metrics(shortcutFont());
    const qreal textWidth = std::max({metrics.horizontalAdvance(widest.compactDisplayString()),
                                      metrics.horizontalAdvance(m_shortcut.compactDisplayString()),
                                      QFontMetricsF(promptFont()).horizontalAdvance(listeningPrompt())});
    return QSize(std::max(smallestHint.width(), int(std::ceil(textWidth)) + 2 * horizontalPadding),
                 std::max(smallestHint.height(), int(std::ceil(metrics.height())) + 2 * verticalPadding));
}

QSize ShortcutRecorderView::minimumSizeHint() const
{
    const QFontMetricsF metrics(shortcutFont());
    const qreal textWidth = metrics.horizontalAdvance(m_shortcut.compactDisplayString());
    return QSize(int(std::ceil(textWidth)) + 2 * horizontalPadding, sizeHint().height());
}

bool ShortcutRecorderView::event(QEvent *event)
{
    // A disabled recorder takes no keys; QWidget::event turns them away.
    if (!isEnabled() || !m_listening)
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While listening every key is the recorder's, not the window's shortcut for it, except
        // the Tab keys, which keep moving around.
        if (isTabKey(static_cast<QKeyEvent *>(event)->key()))
            return QWidget::event(event);
        event->accept();
        return true;
    case QEvent::KeyPress:
        if (isTabKey(static_cast<QKeyEvent *>(event)->key())) {
            // Ends listening, then goes where it goes without the recorder: the next control,
            // the next page.
            stopListening();
            event->ignore();
            return QWidget::event(event);
        }
        return QWidget::event(event);
    default:
        return QWidget::event(event);
    }
}

void ShortcutRecorderView::keyPressEvent(QKeyEvent *event)
{
    if (!m_listening) {
        // Like a button: Space or Enter presses it; every other key is the window's.
        if (startsListening(*event) && !event->isAutoRepeat()) {
            event->accept();
            startListening();
            return;
        }
        QWidget::keyPressEvent(event);
        return;
    }
    // Never passed on: a dialog would close on Escape or press its default button on Return.
    event->accept();
    // Holding the combination down records it once, and an unusable key is refused once.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Escape) {
        cancelListening();
        return;
    }
    if (isModifierKey(event->key())) {
        m_heldModifiers = heldAfter(*event);
        updateAccessibleDescription();
        update();
        return;
    }

    const PressedKey pressed = pressedKey(*event);
    if (pressed.characters.isEmpty())
        return;
    const GlobalKeyboardShortcut candidate(event->nativeScanCode(), pressed.characters,
                                           GlobalKeyboardShortcut::modifiersFromKeyEventFlags(event->modifiers()));
    if (const QString reason = reasonToRefuse(*event, pressed, candidate); !reason.isEmpty()) {
        refuse(reason);
        return;
    }
    setShortcut(candidate);
    Q_EMIT shortcutRecorded(candidate);
    stopListening();
}

void ShortcutRecorderView::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_listening) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (isModifierKey(event->key())) {
        m_heldModifiers = heldAfter(*event);
        updateAccessibleDescription();
        update();
    }
}

void ShortcutRecorderView::refuse(const QString &reason)
{
    m_heldModifiers = {};
    m_refusalReason = reason;
    updateAccessibleDescription();
    update();
    beep();
    Q_EMIT shortcutRefused(reason);
}

void ShortcutRecorderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    startListening();
}

void ShortcutRecorderView::focusOutEvent(QFocusEvent *event)
{
    // Another control, another window, a menu: the keys go elsewhere now.
    stopListening();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorderView::hideEvent(QHideEvent *event)
{
    // The window closed or the page changed; a hidden control may keep the focus.
    stopListening();
    QWidget::hideEvent(event);
}

void ShortcutRecorderView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        stopListening();
    QWidget::changeEvent(event);
}

QString ShortcutRecorderView::listeningPrompt()
{
    return tr("Press the new shortcut…");
}

bool ShortcutRecorderView::showsPrompt() const
{
    return m_listening && m_heldModifiers.isEmpty();
}

QString ShortcutRecorderView::displayedText() const
{
    if (!m_listening)
        return m_shortcut.compactDisplayString();
    if (showsPrompt())
        return listeningPrompt();
    // The modifiers so far, and a place for the key that completes them: "Ctrl+Alt+…".
    return GlobalKeyboardShortcut(0, QString(), m_heldModifiers).compactDisplayString() + QStringLiteral("…");
}

void ShortcutRecorderView::updateAccessibleDescription()
{
    QString description;
    if (!m_listening) {
        description = tr("%1. Press Space or Enter to record a new shortcut.").arg(m_shortcut.displayString());
    } else if (!m_refusalReason.isEmpty()) {
        description = m_refusalReason;
    } else if (showsPrompt()) {
        description = tr("Press the new shortcut, or Escape to keep %1.").arg(m_shortcut.displayString());
    } else {
        description = GlobalKeyboardShortcut(0, QString(), m_heldModifiers).displayString() + QStringLiteral("…");
    }
    setAccessibleDescription(description);
}

void ShortcutRecorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // palette() is already in the colour group of the state: disabled, or the window's activity.
    const QPalette &colors = palette();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor border = colors.color(QPalette::Text);
    border.setAlphaF(0.22f);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(colors.color(QPalette::Base));
    painter.drawRoundedRect(frame, cornerRadius, cornerRadius);

    // The keyboard focus shows as a ring, listening or not; listening also tints the inside, so
    // that waiting for keys never looks like merely having the focus.
    if (m_listening) {
        QColor tint = colors.color(QPalette::Highlight);
        tint.setAlphaF(0.12f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(frame, cornerRadius, cornerRadius);
    }
    if (hasFocus()) {
        painter.setPen(QPen(colors.color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }

    const QFont font = showsPrompt() ? promptFont() : shortcutFont();
    const QFontMetricsF metrics(font);
    const QRectF textArea = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QString text = metrics.elidedText(displayedText(), Qt::ElideMiddle, textArea.width());
    painter.setFont(font);
    painter.setPen(colors.color(QPalette::Text));
    painter.drawText(textArea, Qt::AlignCenter, text);
}

QFont ShortcutRecorderView::shortcutFont() const
{
    // The desktop's fixed-width font, a step above the body text as 14 is above 13, so that it
    // follows the size the user chose.
    const QFont body = font();
    QFont shortcut = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (body.pointSizeF() > 0)
        shortcut.setPointSizeF(body.pointSizeF() * 14.0 / 13.0);
    else if (body.pixelSize() > 0)
        shortcut.setPixelSize(qRound(body.pixelSize() * 14.0 / 13.0));
    shortcut.setWeight(QFont::Medium);
    return shortcut;
}

QFont ShortcutRecorderView::promptFont() const
{
    // Words, not keys: the body font.
    return font();
}

void ShortcutRecorderView::beep()
{
    if (m_beepHandler)
        m_beepHandler();
    else
        QApplication::beep();
}
