// SPDX-License-Identifier: MIT
// The shortcut as the text desktops bind, in both dialects side by side: where they name a key the
// same way, and where GNOME falls back to the key code while the portal still has a name.
#include "Desktop/ShortcutTrigger.h"

#include <QTest>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

// The modifiers are kept as raw numbers because the table's column is qint64, which also lets a
// row add a bit that has no name.
const qint64 ctrl = Modifiers::control.rawValue();
const qint64 alt = Modifiers::option.rawValue();
const qint64 shift = Modifiers::shift.rawValue();
// The command modifier is the one written as LOGO for the portal and as Super for GNOME.
const qint64 super = Modifiers::command.rawValue();

} // namespace

// The tests split by outcome: both dialects find a name, only the portal does, or neither does. In
// the last two GNOME falls back to the key code in hexadecimal, and in the last the portal has no
// trigger at all.
class tst_ShortcutTrigger final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothDialectsNameTheKey_data();
    void bothDialectsNameTheKey();
    void onlyThePortalNamesTheKey_data();
    void onlyThePortalNamesTheKey();
    void neitherNamesTheKey_data();
    void neitherNamesTheKey();
};

void tst_ShortcutTrigger::bothDialectsNameTheKey_data()
{
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("gnome");

    // The shortcut holds the letter in upper case, while both dialects write the lower-case
    // keysym.
    QTest::newRow("the default") << QStringLiteral("K") << (ctrl | alt | super) << QStringLiteral("CTRL+ALT+LOGO+k")
                                 << QStringLiteral("<Control><Alt><Super>k");
    // The modifiers are combined in a different order on purpose: a bit mask keeps no order, so
    // the text has to follow the fixed one of control, alt, shift, super.
    QTest::newRow("all four, in table order")
        << QStringLiteral("J") << (super | shift | alt | ctrl) << QStringLiteral("CTRL+ALT+SHIFT+LOGO+j")
        << QStringLiteral("<Control><Alt><Shift><Super>j");
    QTest::newRow("bits beyond the four are left out")
        << QStringLiteral("K") << (super | (qint64(1) << 40)) << QStringLiteral("LOGO+k") << QStringLiteral("<Super>k");
    QTest::newRow("digit") << QStringLiteral("7") << alt << QStringLiteral("ALT+7") << QStringLiteral("<Alt>7");
    QTest::newRow("exclamation mark") << QStringLiteral("!") << ctrl << QStringLiteral("CTRL+exclam")
                                      << QStringLiteral("<Control>exclam");
    QTest::newRow("double quote") << QStringLiteral("\"") << ctrl << QStringLiteral("CTRL+quotedbl")
                                  << QStringLiteral("<Control>quotedbl");
    QTest::newRow("brace") << QStringLiteral("}") << ctrl << QStringLiteral("CTRL+braceright")
                           << QStringLiteral("<Control>braceright");
    QTest::newRow("bar") << QStringLiteral("|") << ctrl << QStringLiteral("CTRL+bar") << QStringLiteral("<Control>bar");
    // The plus sign is also the portal's separator, so it has to be spelled out as a name.
    QTest::newRow("plus") << QStringLiteral("+") << ctrl << QStringLiteral("CTRL+plus")
                          << QStringLiteral("<Control>plus");
    QTest::newRow("space") << QStringLiteral("SPACE") << super << QStringLiteral("LOGO+space")
                           << QStringLiteral("<Super>space");
    QTest::newRow("escape") << QStringLiteral("ESC") << ctrl << QStringLiteral("CTRL+Escape")
                            << QStringLiteral("<Control>Escape");
    // libxkbcommon spells this one "Prior"; desktops write "Page_Up".
    QTest::newRow("page up") << QStringLiteral("PGUP") << ctrl << QStringLiteral("CTRL+Page_Up")
                             << QStringLiteral("<Control>Page_Up");
    QTest::newRow("system request") << QStringLiteral("SYSREQ") << alt << QStringLiteral("ALT+Sys_Req")
                                    << QStringLiteral("<Alt>Sys_Req");
    QTest::newRow("keypad enter") << QStringLiteral("ENTER") << super << QStringLiteral("LOGO+KP_Enter")
                                  << QStringLiteral("<Super>KP_Enter");
    // F36 in neitherNamesTheKey_data() is the other side of this limit.
    QTest::newRow("F35, the last") << QStringLiteral("F35") << ctrl << QStringLiteral("CTRL+F35")
                                   << QStringLiteral("<Control>F35");
}

void tst_ShortcutTrigger::bothDialectsNameTheKey()
{
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);
    QFETCH(QString, portal);
    QFETCH(QString, gnome);
    // The key code is the same in every row and appears in none of the expected texts: where there
    // is a name, the code is not used.
    const GlobalKeyboardShortcut shortcut(45, characters, Modifiers(modifiers));
    QCOMPARE(ShortcutTrigger::portalTrigger(shortcut), portal);
    QCOMPARE(ShortcutTrigger::gnomeAccelerator(shortcut), gnome);
}

void tst_ShortcutTrigger::onlyThePortalNamesTheKey_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("portal");
    QTest::addColumn<QString>("gnome");

    // The fallback is the key code in lower-case hexadecimal: 172 = 10 * 16 + 12, hence 0xac.
    QTest::newRow("media key") << 172u << QStringLiteral("MEDIA PLAY") << QStringLiteral("CTRL+XF86AudioPlay")
                               << QStringLiteral("<Control>0xac");
    QTest::newRow("clear") << 91u << QStringLiteral("CLEAR") << QStringLiteral("CTRL+Clear")
                           << QStringLiteral("<Control>0x5b");
    // The Unicode keysym, not libxkbcommon's legacy name for it ("adiaeresis").
    QTest::newRow("letter beyond ASCII") << 48u << QStringLiteral("Ä") << QStringLiteral("CTRL+U00E4")
                                         << QStringLiteral("<Control>0x30");
    // The letter is put in lower case before its code point is written: U+041B becomes U+043B.
    QTest::newRow("Cyrillic layout") << 45u << QStringLiteral("Л") << QStringLiteral("CTRL+U043B")
                                     << QStringLiteral("<Control>0x2d");
    // This character takes two UTF-16 units in a QString, yet it counts as one and is written with
    // its whole code point, not with a surrogate.
    QTest::newRow("beyond the basic plane")
        << 45u << QStringLiteral("😀") << QStringLiteral("CTRL+U1F600") << QStringLiteral("<Control>0x2d");
    // A space typed as a character is named for the portal only, unlike the word SPACE above,
    // which both dialects know. Key code 65 is 0x41.
    QTest::newRow("a lone space") << 65u << QStringLiteral(" ") << QStringLiteral("CTRL+space")
                                  << QStringLiteral("<Control>0x41");
}

void tst_ShortcutTrigger::onlyThePortalNamesTheKey()
{
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(QString, portal);
    QFETCH(QString, gnome);
    const GlobalKeyboardShortcut shortcut(keyCode, characters, Modifiers::control);
    QCOMPARE(ShortcutTrigger::portalTrigger(shortcut), portal);
    QCOMPARE(ShortcutTrigger::gnomeAccelerator(shortcut), gnome);
}

void tst_ShortcutTrigger::neitherNamesTheKey_data()
{
    QTest::addColumn<QString>("characters");

    // One past the last function key; F0 below is one before the first.
    QTest::newRow("F36 is no keysym") << QStringLiteral("F36");
    QTest::newRow("F0") << QStringLiteral("F0");
    QTest::newRow("launch key") << QStringLiteral("LAUNCH (0)");
    // Text of more than one character that is no known key name must not be cut down to its first
    // letter.
    QTest::newRow("two characters") << QStringLiteral("SS");
    // A single character, but not a printable one, so it must not become a Unicode keysym.
    QTest::newRow("a control character") << QStringLiteral("\u0007");
    QTest::newRow("nothing") << QString();
}

void tst_ShortcutTrigger::neitherNamesTheKey()
{
    QFETCH(QString, characters);
    const GlobalKeyboardShortcut shortcut(200, characters, Modifiers::command);
    // The portal's format has no way to give a key code, so the result is empty rather than a text
    // with modifiers alone.
    QCOMPARE(ShortcutTrigger::portalTrigger(shortcut), std::nullopt);
    // 200 = 12 * 16 + 8, hence 0xc8.
    QCOMPARE(ShortcutTrigger::gnomeAccelerator(shortcut), QStringLiteral("<Super>0xc8"));
}

// No application object is created, so the functions under test have to work without one.
QTEST_APPLESS_MAIN(tst_ShortcutTrigger)
#include "tst_ShortcutTrigger.moc"
