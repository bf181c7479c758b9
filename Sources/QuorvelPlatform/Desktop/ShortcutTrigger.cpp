// SPDX-License-Identifier: MIT
#include "Desktop/ShortcutTrigger.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <xkbcommon/xkbcommon.h>

#include <array>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

/// How each dialect spells a modifier, in table order.
struct ModifierSpelling {
    Modifiers member;
    const char *portal;
    const char *gnome;
};
constexpr std::array<ModifierSpelling, 4> modifierSpellings{{
    {Modifiers::control, "CTRL+", "<Control>"},
    {Modifiers::option, "ALT+", "<Alt>"},
    {Modifiers::shift, "SHIFT+", "<Shift>"},
    {Modifiers::command, "LOGO+", "<Super>"},
}};

enum class Dialect { portal, gnome };

QString modifierPrefix(Modifiers modifiers, Dialect dialect)
{
    QString prefix;
    for (const ModifierSpelling &spelling : modifierSpellings) {
        if (modifiers.contains(spelling.member))
            prefix += QLatin1StringView(dialect == Dialect::portal ? spelling.portal : spelling.gnome);
    }
    return prefix;
}

/// The keys the recorder names in words (Qt's portable names, upper-cased) and the keysym names
/// desktops bind them by. libxkbcommon knows the names but not Qt's words, and for some keys it
/// prefers an older spelling ("Prior") to the one desktops write ("Page_Up").
struct NamedKey {
    QString keysym;
    /// Whether the key is on every keyboard's main block, so that GNOME binds it by name too.
    bool latin;
};

const QHash<QString, NamedKey> &namedKeys()
{
    static const QHash<QString, NamedKey> keys{
        {QStringLiteral("SPACE"), {QStringLiteral("space"), true}},
        {QStringLiteral("TAB"), {QStringLiteral("Tab"), true}},
        {QStringLiteral("ESC"), {QStringLiteral("Escape"), true}},
        {QStringLiteral("BACKSPACE"), {QStringLiteral("BackSpace"), true}},
        {QStringLiteral("RETURN"), {QStringLiteral("Return"), true}},
        {QStringLiteral("ENTER"), {QStringLiteral("KP_Enter"), true}},
        {QStringLiteral("INS"), {QStringLiteral("Insert"), true}},
        {QStringLiteral("DEL"), {QStringLiteral("Delete"), true}},
        {QStringLiteral("PAUSE"), {QStringLiteral("Pause"), true}},
        {QStringLiteral("PRINT"), {QStringLiteral("Print"), true}},
        {QStringLiteral("SYSREQ"), {QStringLiteral("Sys_Req"), true}},
        {QStringLiteral("HOME"), {QStringLiteral("Home"), true}},
        {QStringLiteral("END"), {QStringLiteral("End"), true}},
        {QStringLiteral("LEFT"), {QStringLiteral("Left"), true}},
        {QStringLiteral("UP"), {QStringLiteral("Up"), true}},
        {QStringLiteral("RIGHT"), {QStringLiteral("Right"), true}},
        {QStringLiteral("DOWN"), {QStringLiteral("Down"), true}},
        {QStringLiteral("PGUP"), {QStringLiteral("Page_Up"), true}},
        {QStringLiteral("PGDOWN"), {QStringLiteral("Page_Down"), true}},
        {QStringLiteral("MENU"), {QStringLiteral("Menu"), true}},
        {QStringLiteral("HELP"), {QStringLiteral("Help"), true}},
        {QStringLiteral("CLEAR"), {QStringLiteral("Clear"), false}},
        {QStringLiteral("VOLUME DOWN"), {QStringLiteral("XF86AudioLowerVolume"), false}},
        {QStringLiteral("VOLUME MUTE"), {QStringLiteral("XF86AudioMute"), false}},
        {QStringLiteral("VOLUME UP"), {QStringLiteral("XF86AudioRaiseVolume"), false}},
        {QStringLiteral("MICROPHONE MUTE"), {QStringLiteral("XF86AudioMicMute"), false}},
        {QStringLiteral("MEDIA PLAY"), {QStringLiteral("XF86AudioPlay"), false}},
        {QStringLiteral("MEDIA PAUSE"), {QStringLiteral("XF86AudioPause"), false}},
        {QStringLiteral("MEDIA STOP"), {QStringLiteral("XF86AudioStop"), false}},
        {QStringLiteral("MEDIA PREVIOUS"), {QStringLiteral("XF86AudioPrev"), false}},
        {QStringLiteral("MEDIA NEXT"), {QStringLiteral("XF86AudioNext"), false}},
        {QStringLiteral("MEDIA RECORD"), {QStringLiteral("XF86AudioRecord"), false}},
        {QStringLiteral("MONITOR BRIGHTNESS UP"), {QStringLiteral("XF86MonBrightnessUp"), false}},
        {QStringLiteral("MONITOR BRIGHTNESS DOWN"), {QStringLiteral("XF86MonBrightnessDown"), false}},
        {QStringLiteral("CALCULATOR"), {QStringLiteral("XF86Calculator"), false}},
        {QStringLiteral("LAUNCH MAIL"), {QStringLiteral("XF86Mail"), false}},
        {QStringLiteral("HOME PAGE"), {QStringLiteral("XF86HomePage"), false}},
        {QStringLiteral("SEARCH"), {QStringLiteral("XF86Search"), false}},
        {QStringLiteral("WEBCAM"), {QStringLiteral("XF86WebCam"), false}},
    };
    return keys;
}

/// The keysym name libxkbcommon gives the key that types character without Shift.
std::optional<QString> nameOfCharacterKey(char32_t character)
{
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    std::array<char, 64> name{};
    if (xkb_keysym_get_name(keysym, name.data(), name.size()) <= 0)
        return std::nullopt;
    return QString::fromLatin1(name.data());
}

std::optional<QString> keysymNameIn(const QString &characters, Dialect dialect)
{
    if (characters.size() == 1) {
        const char16_t character = characters.front().unicode();
        // Printable ASCII but the space: letters as the unshifted key gives them.
        if (character > u' ' && character < 0x7f)
            return nameOfCharacterKey(QChar::toLower(char32_t(character)));
    }
    const QString upper = characters.toUpper();
    if (const auto named = namedKeys().constFind(upper); named != namedKeys().cend()) {
        if (named->latin || dialect == Dialect::portal)
            return named->keysym;
        return std::nullopt;
    }
    static const QRegularExpression functionKey(QStringLiteral("^F([1-9]|[12][0-9]|3[0-5])$"));
    if (functionKey.match(upper).hasMatch())
        return upper;
    if (dialect == Dialect::gnome)
        return std::nullopt;

    const QList<uint> codePoints = characters.toUcs4();
    if (codePoints.size() != 1)
        return std::nullopt;
    const char32_t codePoint = QChar::toLower(char32_t(codePoints.first()));
    if (codePoint == U' ')
        return QStringLiteral("space");
    if (codePoint < 0x80 || !QChar::isPrint(codePoint))
        return std::nullopt;
    // The Unicode keysym, "U" and at least four hex digits, rather than libxkbcommon's legacy name
    // ("adiaeresis"): every portal reads it back as the character's own keysym.
    return QStringLiteral("U") + QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

std::optional<QString> ShortcutTrigger::portalTrigger(const GlobalKeyboardShortcut &shortcut)
{
    const std::optional<QString> key = keysymName(shortcut.characters());
    if (!key)
        return std::nullopt;
    return modifierPrefix(shortcut.modifiers(), Dialect::portal) + *key;
}

QString ShortcutTrigger::gnomeAccelerator(const GlobalKeyboardShortcut &shortcut)
{
    const std::optional<QString> key = latinKeysymName(shortcut.characters());
    // GNOME's parser takes "0x" and hex digits as a key code.
    return modifierPrefix(shortcut.modifiers(), Dialect::gnome) +
           key.value_or(QStringLiteral("0x%1").arg(shortcut.keyCode(), 2, 16, QLatin1Char('0')));
}

std::optional<QString> ShortcutTrigger::latinKeysymName(const QString &characters)
{
    return keysymNameIn(characters, Dialect::gnome);
}

std::optional<QString> ShortcutTrigger::keysymName(const QString &characters)
{
    return keysymNameIn(characters, Dialect::portal);
}
