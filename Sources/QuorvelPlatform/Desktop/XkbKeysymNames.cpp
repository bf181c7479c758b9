// SPDX-License-Identifier: MIT
#include "Desktop/XkbKeysymNames.h"

#include <QHash>
#include <QRegularExpression>

namespace {

/// The keys the recorder names in words, upper-cased.
const QHash<QString, QString> &namedKeys()
{
    // Built on the first call and shared afterwards. The keys must be upper case, because
    // ofLatinKey() upper-cases its input before looking here. RETURN is the main block's key and
    // ENTER the keypad's, hence KP_Enter.
    static const QHash<QString, QString> names{
        {QStringLiteral("SPACE"), QStringLiteral("space")},
        {QStringLiteral("TAB"), QStringLiteral("Tab")},
        {QStringLiteral("ESC"), QStringLiteral("Escape")},
        {QStringLiteral("BACKSPACE"), QStringLiteral("BackSpace")},
        {QStringLiteral("RETURN"), QStringLiteral("Return")},
        {QStringLiteral("ENTER"), QStringLiteral("KP_Enter")},
        {QStringLiteral("INS"), QStringLiteral("Insert")},
        {QStringLiteral("DEL"), QStringLiteral("Delete")},
        {QStringLiteral("PAUSE"), QStringLiteral("Pause")},
        {QStringLiteral("PRINT"), QStringLiteral("Print")},
        {QStringLiteral("SYSREQ"), QStringLiteral("Sys_Req")},
        {QStringLiteral("HOME"), QStringLiteral("Home")},
        {QStringLiteral("END"), QStringLiteral("End")},
        {QStringLiteral("LEFT"), QStringLiteral("Left")},
        {QStringLiteral("UP"), QStringLiteral("Up")},
        {QStringLiteral("RIGHT"), QStringLiteral("Right")},
        {QStringLiteral("DOWN"), QStringLiteral("Down")},
        {QStringLiteral("PGUP"), QStringLiteral("Page_Up")},
        {QStringLiteral("PGDOWN"), QStringLiteral("Page_Down")},
        {QStringLiteral("MENU"), QStringLiteral("Menu")},
        {QStringLiteral("HELP"), QStringLiteral("Help")},
    };
    return names;
}

/// The printable ASCII characters that are not letters, digits or the space.
const QHash<char16_t, QString> &punctuation()
{
    // Covers all 32 such characters. A shifted character is named as itself, not by the key
    // beneath it: '!' gives "exclam", not "1".
    static const QHash<char16_t, QString> names{
        {u'!', QStringLiteral("exclam")},       {u'"', QStringLiteral("quotedbl")},
        {u'#', QStringLiteral("numbersign")},   {u'$', QStringLiteral("dollar")},
        {u'%', QStringLiteral("percent")},      {u'&', QStringLiteral("ampersand")},
        {u'\'', QStringLiteral("apostrophe")},  {u'(', QStringLiteral("parenleft")},
        {u')', QStringLiteral("parenright")},   {u'*', QStringLiteral("asterisk")},
        {u'+', QStringLiteral("plus")},         {u',', QStringLiteral("comma")},
        {u'-', QStringLiteral("minus")},        {u'.', QStringLiteral("period")},
        {u'/', QStringLiteral("slash")},        {u':', QStringLiteral("colon")},
        {u';', QStringLiteral("semicolon")},    {u'<', QStringLiteral("less")},
        {u'=', QStringLiteral("equal")},        {u'>', QStringLiteral("greater")},
        {u'?', QStringLiteral("question")},     {u'@', QStringLiteral("at")},
        {u'[', QStringLiteral("bracketleft")},  {u'\\', QStringLiteral("backslash")},
        {u']', QStringLiteral("bracketright")}, {u'^', QStringLiteral("asciicircum")},
        {u'_', QStringLiteral("underscore")},   {u'`', QStringLiteral("grave")},
        {u'{', QStringLiteral("braceleft")},    {u'|', QStringLiteral("bar")},
        {u'}', QStringLiteral("braceright")},   {u'~', QStringLiteral("asciitilde")},
    };
    return names;
}

} // namespace

std::optional<QString> XkbKeysymNames::ofLatinKey(const QString &characters)
{
    // A single UTF-16 unit is settled inside this block and never reaches the word or function key
    // lookups, so "F" alone is the letter and gives "f".
    if (characters.size() == 1) {
        const char16_t character = characters.front().unicode();
        // Plain ASCII ranges rather than Unicode letter tests, so a letter of another script falls
        // through to the punctuation table, is not found there and gives none.
        if ((character >= u'a' && character <= u'z') || (character >= u'0' && character <= u'9'))
            return characters;
        if (character >= u'A' && character <= u'Z')
            return characters.toLower();
        // The table leaves out the space and control characters, so a literal " " gives none,
        // while the word "SPACE" is found below and gives "space".
        const auto name = punctuation().constFind(character);
        return name != punctuation().cend() ? std::optional<QString>(*name) : std::nullopt;
    }
    // Makes the words and function keys case-insensitive: "PgUp" becomes "PGUP" and gives
    // "Page_Up". An empty string also gets this far, matches neither and gives none.
    const QString upper = characters.toUpper();
    if (const auto named = namedKeys().constFind(upper); named != namedKeys().cend())
        return *named;
    // The three alternatives cover 1 to 9, 10 to 29 and 30 to 35. The anchors and the missing
    // leading zero reject "F0", "F05" and "F36"; "f12" passes as "F12" and is returned in that
    // form. Static, so the pattern is set up once.
    static const QRegularExpression functionKey(QStringLiteral("^F([1-9]|[12][0-9]|3[0-5])$"));
    if (functionKey.match(upper).hasMatch())
        return upper;
    return std::nullopt;
}
