// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRecorderView.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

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

/// The characters of a key press, ignoring modifiers. The event's text cannot serve: with Ctrl held
/// X11 reports a control character ("\x0b" for Ctrl+K), and Shift and Caps Lock change its case.
/// The key is what the keysym names, so the rule is:
/// - a key that stands for a character (letters of any layout, digits, punctuation) gives it;
/// - Space and the keys without a character (F1 to F35, arrows, Tab, Return, Escape, Delete, Home,
///   Page Up, Insert, Backspace, media keys) give Qt's portable name ("Space", "F1", "Esc", "Del";
///   the shortcut keeps them upper-cased like any characters), so that Ctrl+Alt+F1 or Super+Space
///   can be recorded and read back the same in every language;
///   Shift+Tab is Tab, since Shift is recorded as a modifier;
/// - modifier and lock keys on their own give nothing: they are part of a combination, not one;
/// - a key Qt does not know gives the event's text, when that is printable.
QString charactersIgnoringModifiers(const QKeyEvent &event)
{
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown)
        return isPrintable(event.text()) ? event.text() : QString();
    if (isModifierKey(key))
        return QString();
    if (key == Qt::Key_Backtab)
        return keyName(Qt::Key_Tab);
    if (key == Qt::Key_Space || key >= Qt::Key_Escape)
        return keyName(key);
    const char32_t codePoint = char32_t(key);
    const QString character = QString::fromUcs4(&codePoint, 1);
    return isPrintable(character) ? character : QString();
}

} // namespace

ShortcutRecorderView::ShortcutRecorderView(QWidget *parent)
    : QWidget(parent),
      m_shortcut(GlobalKeyboardShortcut::defaultShortcut())
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(tr("Click, then press the new shortcut"));
    setAccessibleName(tr("Keyboard shortcut"));
    setAccessibleDescription(m_shortcut.displayString());
}

void ShortcutRecorderView::setShortcut(const GlobalKeyboardShortcut &shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    setAccessibleDescription(m_shortcut.displayString());
    updateGeometry();
    update();
}

void ShortcutRecorderView::setBeepHandler(std::function<void()> handler)
{
    m_beepHandler = std::move(handler);
}

QSize ShortcutRecorderView::sizeHint() const
{
    // Wide enough for all four modifiers, so the control keeps its size as shortcuts come and go.
    const GlobalKeyboardShortcut widest(0, QStringLiteral("W"),
                                        Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
    const QFontMetricsF metrics(shortcutFont());
    const qreal textWidth = std::max(metrics.horizontalAdvance(widest.compactDisplayString()),
                                     metrics.horizontalAdvance(m_shortcut.compactDisplayString()));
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
    if (!isEnabled())
        return QWidget::event(event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepted, the press comes here instead of setting off the window's shortcut for it.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // QWidget::event would move the focus on Tab and Shift+Tab before keyPressEvent saw them.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

void ShortcutRecorderView::keyPressEvent(QKeyEvent *event)
{
    // Never passed on: a dialog would close on Escape or press its default button on Return.
    event->accept();
    // Holding the combination down records it once, and an unusable key beeps once.
    if (event->isAutoRepeat())
        return;

    const QString characters = charactersIgnoringModifiers(*event);
    if (characters.isEmpty())
        return;
    const GlobalKeyboardShortcut candidate(event->nativeScanCode(), characters,
                                           GlobalKeyboardShortcut::modifiersFromKeyEventFlags(event->modifiers()));
    // A press without a key code is a synthesized one; to X11, key code 0 means any key, and
    // binding it would take every key pressed with those modifiers.
    if (!candidate.isSupported() || candidate.keyCode() == 0) {
        beep();
        return;
    }
    setShortcut(candidate);
    Q_EMIT shortcutRecorded(candidate);
}

void ShortcutRecorderView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    update();
    event->accept();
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

    // Focus is when the control listens for keys, whether it came by click or by Tab: always shown.
    if (hasFocus()) {
        painter.setPen(QPen(colors.color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }

    const QFont font = shortcutFont();
    const QFontMetricsF metrics(font);
    const QRectF textArea = QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QString text = metrics.elidedText(m_shortcut.compactDisplayString(), Qt::ElideMiddle, textArea.width());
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

void ShortcutRecorderView::beep()
{
    if (m_beepHandler)
        m_beepHandler();
    else
        QApplication::beep();
}
