// SPDX-License-Identifier: MIT
#include "Shortcuts/GlobalKeyboardShortcut.h"
#include "Shortcuts/ShortcutRegistrationError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QStringList>
#include <QTest>

#include <limits>

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

// Raw bits of the modifiers, written as plain numbers so that the tests hold the stored values in
// place. Combinations are sums: Ctrl, Alt and Super give 4 + 2 + 1 = 7.
constexpr qint64 ctrl = 4;
constexpr qint64 alt = 2;
constexpr qint64 shift = 8;
constexpr qint64 super = 1;
/// A bit that belongs to no modifier of the table.
constexpr qint64 highBit = qint64(1) << 40;

// Goes through the ordinary constructor, which makes the characters upper case. A value with
// lower-case characters therefore has to come from fromJson.
GlobalKeyboardShortcut shortcut(quint32 keyCode, const QString &characters, qint64 modifiers)
{
    // The number is taken over bit by bit, including bits that stand for no modifier, which many
    // rows below depend on.
    return GlobalKeyboardShortcut(keyCode, characters, Modifiers(modifiers));
}

} // namespace

// Needed for the table column that holds the error in registrationErrorTexts_data.
Q_DECLARE_METATYPE(ShortcutRegistrationError)

class TestGlobalKeyboardShortcut final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultShortcut();
    void constructionUpperCasesCharacters_data();
    void constructionUpperCasesCharacters();
    void constructionIgnoresTheDefaultLocale();
    void isSupported_data();
    void isSupported();
    void displayStrings_data();
    void displayStrings();
    void modifiersFromKeyEventFlags_data();
    void modifiersFromKeyEventFlags();
    void registrationErrorTexts_data();
    void registrationErrorTexts();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void fromJsonRejects_data();
    void fromJsonRejects();
    void fromJsonAccepts_data();
    void fromJsonAccepts();
    void fromJsonKeepsLowerCaseCharacters();
    void equalityAndHash_data();
    void equalityAndHash();
    void usableInQSet();
};

void TestGlobalKeyboardShortcut::defaultShortcut()
{
    // Held by reference, because the last check of this test compares addresses.
    const GlobalKeyboardShortcut &value = GlobalKeyboardShortcut::defaultShortcut();
    QCOMPARE(value.keyCode(), quint32(45));
    QCOMPARE(value.characters(), QStringLiteral("K"));
    // 7 is 4 + 2 + 1, that is Ctrl, Alt and Super without Shift.
    QCOMPARE(value.modifiers().rawValue(), qint64(7));
    QVERIFY(value.isSupported());
    QCOMPARE(value.displayString(), QStringLiteral("Ctrl + Alt + Super + K"));
    QCOMPARE(value.compactDisplayString(), QStringLiteral("Ctrl+Alt+Super+K"));
    // Built through the ordinary constructor, so a lower-case k gives the same value.
    QCOMPARE(value, shortcut(45, QStringLiteral("k"), ctrl | alt | super));
    // Equal is not enough here: a second call must return the very same object, not another one
    // with the same content.
    QCOMPARE(&GlobalKeyboardShortcut::defaultShortcut(), &value);
}

void TestGlobalKeyboardShortcut::constructionUpperCasesCharacters_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("expectedCharacters");

    QTest::newRow("lower-case letter") << quint32(45) << QStringLiteral("k") << ctrl << QStringLiteral("K");
    QTest::newRow("digit") << quint32(10) << QStringLiteral("1") << ctrl << QStringLiteral("1");
    QTest::newRow("already upper case") << quint32(45) << QStringLiteral("K") << alt << QStringLiteral("K");
    // The upper-casing is not limited to ASCII: a small e with acute becomes the capital one.
    QTest::newRow("non-ASCII letter") << quint32(47) << QStringLiteral("\u00E9") << super << QStringLiteral("\u00C9");
    QTest::newRow("punctuation") << quint32(59) << QStringLiteral(",") << ctrl << QStringLiteral(",");
    QTest::newRow("space") << quint32(65) << QStringLiteral(" ") << ctrl << QStringLiteral(" ");
    // Empty characters are accepted by the constructor; it is isSupported that turns such a
    // shortcut down later.
    QTest::newRow("empty") << quint32(45) << QString() << ctrl << QString();
    // A raw value of -1 has all 64 bits set. Neither it nor the largest key code may be cut down
    // or masked on the way in.
    QTest::newRow("largest key code, every bit")
        << std::numeric_limits<quint32>::max() << QStringLiteral("a") << qint64(-1) << QStringLiteral("A");
    QTest::newRow("no modifiers") << quint32(0) << QStringLiteral("q") << qint64(0) << QStringLiteral("Q");
}

void TestGlobalKeyboardShortcut::constructionUpperCasesCharacters()
{
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);
    QFETCH(QString, expectedCharacters);

    const GlobalKeyboardShortcut value = shortcut(keyCode, characters, modifiers);
    // Only the characters may change; key code and modifiers must come out as they went in.
    QCOMPARE(value.characters(), expectedCharacters);
    QCOMPARE(value.keyCode(), keyCode);
    QCOMPARE(value.modifiers().rawValue(), modifiers);
}

void TestGlobalKeyboardShortcut::constructionIgnoresTheDefaultLocale()
{
    // Under a Turkish locale a locale-aware mapping turns "i" into a dotted capital I.
    const QLocale previous;
    // The default locale is shared by the whole process, so from here until it is put back every
    // locale-aware call is affected.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString characters = shortcut(31, QStringLiteral("i"), ctrl).characters();
    // Restored before the comparison, because a failing QCOMPARE leaves the slot at once and would
    // pass the Turkish locale on to the tests that follow.
    QLocale::setDefault(previous);
    QCOMPARE(characters, QStringLiteral("I"));
}

void TestGlobalKeyboardShortcut::isSupported_data()
{
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<bool>("supported");

    // A shortcut is supported when it has characters and at least one of Ctrl, Alt and Super.
    // Further bits, known or not, neither help nor hurt.
    QTest::newRow("Ctrl+K") << ctrl << QStringLiteral("K") << true;
    QTest::newRow("Alt+K") << alt << QStringLiteral("K") << true;
    QTest::newRow("Super+K") << super << QStringLiteral("K") << true;
    QTest::newRow("Shift+Ctrl+K") << (shift | ctrl) << QStringLiteral("K") << true;
    // Shift by itself is not enough, but it does no harm next to Ctrl, as the row before shows.
    QTest::newRow("Shift+K") << shift << QStringLiteral("K") << false;
    QTest::newRow("Super, no characters") << super << QString() << false;
    QTest::newRow("Ctrl+Alt+Super, no characters") << (ctrl | alt | super) << QString() << false;
    QTest::newRow("K alone") << qint64(0) << QStringLiteral("K") << false;
    // 16 is not the bit of any of the four modifiers. Checking merely that the raw value is not
    // zero would wrongly accept this row.
    QTest::newRow("outside bit only") << qint64(16) << QStringLiteral("K") << false;
    QTest::newRow("outside bits and Shift") << (highBit | 16 | shift) << QStringLiteral("K") << false;
    QTest::newRow("outside bit and Ctrl") << (highBit | ctrl) << QStringLiteral("K") << true;
    // A blank counts as a character, so the test for missing characters must not trim them first.
    QTest::newRow("space with Alt") << alt << QStringLiteral(" ") << true;
}

void TestGlobalKeyboardShortcut::isSupported()
{
    QFETCH(qint64, modifiers);
    QFETCH(QString, characters);
    QFETCH(bool, supported);

    // Run with two key codes, 45 and 0, which must give the same answer.
    QCOMPARE(shortcut(45, characters, modifiers).isSupported(), supported);
    // The key code is never looked at.
    QCOMPARE(shortcut(0, characters, modifiers).isSupported(), supported);
}

void TestGlobalKeyboardShortcut::displayStrings_data()
{
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("compact");

    // The order of the words is fixed as Ctrl, Alt, Shift, Super. It follows neither the size of
    // the bits, which are 4, 2, 8 and 1, nor the order in which they were combined.
    QTest::newRow("default") << (ctrl | alt | super) << QStringLiteral("K") << QStringLiteral("Ctrl + Alt + Super + K")
                             << QStringLiteral("Ctrl+Alt+Super+K");
    QTest::newRow("Shift before Super") << (super | shift) << QStringLiteral("1") << QStringLiteral("Shift + Super + 1")
                                        << QStringLiteral("Shift+Super+1");
    // Each modifier brings its own separator after it, so without characters the text ends in " +
    // " or "+" instead of being tidied up.
    QTest::newRow("Ctrl, no characters") << ctrl << QString() << QStringLiteral("Ctrl + ") << QStringLiteral("Ctrl+");
    QTest::newRow("all four, table order")
        << (ctrl | alt | shift | super) << QStringLiteral("K") << QStringLiteral("Ctrl + Alt + Shift + Super + K")
        << QStringLiteral("Ctrl+Alt+Shift+Super+K");
    // Built from the enumerators instead of the numbers above. Combining bits keeps no trace of
    // the order, so the text must again come out in table order.
    QTest::newRow("all four, added the other way round")
        << (Modifiers::command | Modifiers::shift | Modifiers::option | Modifiers::control).rawValue()
        << QStringLiteral("K") << QStringLiteral("Ctrl + Alt + Shift + Super + K")
        << QStringLiteral("Ctrl+Alt+Shift+Super+K");
    QTest::newRow("Alt and Shift") << (shift | alt) << QStringLiteral("F") << QStringLiteral("Alt + Shift + F")
                                   << QStringLiteral("Alt+Shift+F");
    QTest::newRow("no modifiers") << qint64(0) << QStringLiteral("K") << QStringLiteral("K") << QStringLiteral("K");
    QTest::newRow("outside bit only") << qint64(16) << QStringLiteral("K") << QStringLiteral("K")
                                      << QStringLiteral("K");
    // Bit 32 and the high bit have no name and leave no mark in the text, though they remain part
    // of the value.
    QTest::newRow("outside bits ignored")
        << (highBit | 32 | alt) << QStringLiteral("K") << QStringLiteral("Alt + K") << QStringLiteral("Alt+K");
    QTest::newRow("every bit") << qint64(-1) << QStringLiteral("K") << QStringLiteral("Ctrl + Alt + Shift + Super + K")
                               << QStringLiteral("Ctrl+Alt+Shift+Super+K");
    // The two blanks after the plus sign are intended: one belongs to the separator, the other is
    // the character itself.
    QTest::newRow("space is shown as stored")
        << ctrl << QStringLiteral(" ") << QStringLiteral("Ctrl +  ") << QStringLiteral("Ctrl+ ");
    QTest::newRow("nothing at all") << qint64(0) << QString() << QString() << QString();
}

void TestGlobalKeyboardShortcut::displayStrings()
{
    QFETCH(qint64, modifiers);
    QFETCH(QString, characters);
    QFETCH(QString, display);
    QFETCH(QString, compact);

    const GlobalKeyboardShortcut value = shortcut(45, characters, modifiers);
    // Both texts come from the same value, and they differ in the separator alone.
    QCOMPARE(value.displayString(), display);
    QCOMPARE(value.compactDisplayString(), compact);
}

void TestGlobalKeyboardShortcut::modifiersFromKeyEventFlags_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("flags");
    QTest::addColumn<qint64>("expected");

    // A single flag has to be wrapped, because the column expects Qt::KeyboardModifiers and not
    // the enumerator type. Flags joined with | already have the right type.
    QTest::newRow("none") << Qt::KeyboardModifiers(Qt::NoModifier) << qint64(0);
    QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << ctrl;
    QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier) << alt;
    QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << shift;
    // Qt's Meta flag becomes the Super bit, so its raw value here is 1.
    QTest::newRow("Meta is Super") << Qt::KeyboardModifiers(Qt::MetaModifier) << super;
    QTest::newRow("Ctrl+Alt+Meta") << (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)
                                   << (ctrl | alt | super);
    QTest::newRow("all four") << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)
                              << (ctrl | alt | shift | super);
    // Keypad and group switch describe how a key was pressed and have no bit of their own.
    // Dropping them means Ctrl with a keypad key gives plain Ctrl, 4.
    QTest::newRow("keypad dropped") << (Qt::KeypadModifier | Qt::ControlModifier) << ctrl;
    QTest::newRow("group switch dropped") << (Qt::GroupSwitchModifier | Qt::AltModifier) << alt;
    QTest::newRow("only keypad and group switch") << (Qt::KeypadModifier | Qt::GroupSwitchModifier) << qint64(0);
    // Even with every flag of Qt's mask set, the result is 4 + 2 + 8 + 1 = 15 and nothing beyond
    // it.
    QTest::newRow("every flag") << Qt::KeyboardModifiers(Qt::KeyboardModifierMask) << (ctrl | alt | shift | super);
}

void TestGlobalKeyboardShortcut::modifiersFromKeyEventFlags()
{
    QFETCH(Qt::KeyboardModifiers, flags);
    QFETCH(qint64, expected);

    QCOMPARE(GlobalKeyboardShortcut::modifiersFromKeyEventFlags(flags).rawValue(), expected);
}

void TestGlobalKeyboardShortcut::registrationErrorTexts_data()
{
    QTest::addColumn<ShortcutRegistrationError>("error");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");
    QTest::addColumn<QString>("text");

    // This sentence mentions no shortcut, whereas the refusal below spells out the combination.
    const QString noHandler = QStringLiteral("Could not install the shortcut handler.");
    QTest::newRow("no handler") << ShortcutRegistrationError::handlerUnavailable << QStringLiteral("K")
                                << (ctrl | alt | super) << noHandler;
    // The missing handler is the same whatever the shortcut.
    QTest::newRow("no handler, another shortcut")
        << ShortcutRegistrationError::handlerUnavailable << QStringLiteral("j") << (ctrl | shift) << noHandler;
    QTest::newRow("refused default") << ShortcutRegistrationError::combinationRefused << QStringLiteral("K")
                                     << (ctrl | alt | super)
                                     << QStringLiteral(
                                            "Could not register Ctrl + Alt + Super + K. Try a different shortcut.");
    // The j is made upper case by the constructor, and Ctrl is named before Shift although the row
    // combines them the other way round.
    QTest::newRow("refused, spelled out in table order")
        << ShortcutRegistrationError::combinationRefused << QStringLiteral("j") << (shift | ctrl)
        << QStringLiteral("Could not register Ctrl + Shift + J. Try a different shortcut.");
}

void TestGlobalKeyboardShortcut::registrationErrorTexts()
{
    QFETCH(ShortcutRegistrationError, error);
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);
    QFETCH(QString, text);

    // The key code 45 is a filler, as the message shows only modifiers and characters.
    QCOMPARE(errorDescription(error, shortcut(45, characters, modifiers)), text);
}

void TestGlobalKeyboardShortcut::jsonRoundTrip_data()
{
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");

    QTest::newRow("default") << quint32(45) << QStringLiteral("K") << (ctrl | alt | super);
    // Zero and empty are ordinary values here and must be written out, not left out of the JSON as
    // if they were unset.
    QTest::newRow("zero key code, no modifiers, no characters") << quint32(0) << QString() << qint64(0);
    QTest::newRow("largest key code") << std::numeric_limits<quint32>::max() << QStringLiteral("K") << ctrl;
    // A double holds whole numbers exactly only up to 2^53, so this value and the next survive
    // only if the modifiers stay 64-bit integers throughout.
    QTest::newRow("largest modifiers") << quint32(45) << QStringLiteral("K") << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest modifiers") << quint32(45) << QStringLiteral("K") << std::numeric_limits<qint64>::min();
    QTest::newRow("every bit") << quint32(45) << QStringLiteral("K") << qint64(-1);
    // The raw value is 2^40 + 16 + 4. Bits without a meaning here are stored all the same and not
    // masked off.
    QTest::newRow("unknown bits beside Ctrl") << quint32(45) << QStringLiteral("K") << (highBit | 16 | ctrl);
    QTest::newRow("non-ASCII characters") << quint32(47) << QStringLiteral("\u00C9") << alt;
    QTest::newRow("characters needing escapes") << quint32(51) << QStringLiteral("\"\\") << super;
}

void TestGlobalKeyboardShortcut::jsonRoundTrip()
{
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);

    const GlobalKeyboardShortcut original = shortcut(keyCode, characters, modifiers);
    const QByteArray json = original.toJson();

    // Qt's own parser looks at the text before fromJson does, so that writer and reader cannot
    // agree on a wrong format unnoticed.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    QStringList members = object.keys();
    // Sorted and compared as a whole list, so an extra or renamed member is caught too.
    members.sort();
    QCOMPARE(members,
             (QStringList{QStringLiteral("characters"), QStringLiteral("keyCode"), QStringLiteral("modifiers")}));
    QCOMPARE(object.value(QLatin1StringView("keyCode")).toInteger(), qint64(keyCode));
    QCOMPARE(object.value(QLatin1StringView("characters")).toString(), original.characters());
    QCOMPARE(object.value(QLatin1StringView("modifiers")).toInteger(), modifiers);

    const std::optional<GlobalKeyboardShortcut> readBack = GlobalKeyboardShortcut::fromJson(json);
    QVERIFY(readBack);
    QCOMPARE(*readBack, original);
    // Compared once more on the raw number, so the result does not hang on operator== alone.
    QCOMPARE(readBack->modifiers().rawValue(), modifiers);
}

void TestGlobalKeyboardShortcut::fromJsonRejects_data()
{
    QTest::addColumn<QByteArray>("json");

    // The key code must be a whole number from 0 to 2^32 - 1, and this one falls just below.
    // Values outside are refused, not wrapped: as an unsigned 32-bit number, -1 would turn into
    // 4294967295.
    QTest::newRow("keyCode -1") << QByteArray(R"({"keyCode":-1,"characters":"K","modifiers":7})");
    // 4294967296 is one more than the largest key code; cut to 32 bits it would become 0, which is
    // itself a valid key code.
    QTest::newRow("keyCode 2^32") << QByteArray(R"({"keyCode":4294967296,"characters":"K","modifiers":7})");
    QTest::newRow("keyCode beyond 64 bits")
        << QByteArray(R"({"keyCode":18446744073709551616,"characters":"K","modifiers":7})");
    QTest::newRow("keyCode 1e300") << QByteArray(R"({"keyCode":1e300,"characters":"K","modifiers":7})");
    // A fraction is refused, not rounded to a neighbouring key.
    QTest::newRow("keyCode fractional") << QByteArray(R"({"keyCode":1.5,"characters":"K","modifiers":7})");
    // The text "45" is not converted to a number; the type of each member has to be right as well
    // as its content.
    QTest::newRow("keyCode a string") << QByteArray(R"({"keyCode":"45","characters":"K","modifiers":7})");
    QTest::newRow("keyCode a bool") << QByteArray(R"({"keyCode":true,"characters":"K","modifiers":7})");
    QTest::newRow("keyCode null") << QByteArray(R"({"keyCode":null,"characters":"K","modifiers":7})");
    QTest::newRow("keyCode missing") << QByteArray(R"({"characters":"K","modifiers":7})");
    QTest::newRow("characters a number") << QByteArray(R"({"keyCode":45,"characters":75,"modifiers":7})");
    QTest::newRow("characters null") << QByteArray(R"({"keyCode":45,"characters":null,"modifiers":7})");
    QTest::newRow("characters an array") << QByteArray(R"({"keyCode":45,"characters":["K"],"modifiers":7})");
    QTest::newRow("characters missing") << QByteArray(R"({"keyCode":45,"modifiers":7})");
    // One past the largest signed 64-bit number, 9223372036854775807. The next two rows go past
    // the range on either side by a wider margin.
    QTest::newRow("modifiers 2^63") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":9223372036854775808})");
    QTest::newRow("modifiers -1e19") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":-1e19})");
    QTest::newRow("modifiers 1e19") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":1e19})");
    QTest::newRow("modifiers fractional") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":7.5})");
    QTest::newRow("modifiers a string") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":"7"})");
    QTest::newRow("modifiers null") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":null})");
    QTest::newRow("modifiers an object") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":{}})");
    QTest::newRow("modifiers missing") << QByteArray(R"({"keyCode":45,"characters":"K"})");
    // Member names are matched with their case, so these three count as unknown and the real ones
    // as missing.
    QTest::newRow("members with other names") << QByteArray(R"({"KeyCode":45,"Characters":"K","Modifiers":7})");
    QTest::newRow("empty object") << QByteArray("{}");
    QTest::newRow("an array") << QByteArray(R"([45,"K",7])");
    QTest::newRow("a number") << QByteArray("45");
    // Only the closing brace is absent; although all three members can be made out, nothing is
    // salvaged from broken text.
    QTest::newRow("truncated") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":7)");
    QTest::newRow("not JSON") << QByteArray("Ctrl+Alt+Super+K");
    QTest::newRow("no bytes") << QByteArray();
}

void TestGlobalKeyboardShortcut::fromJsonRejects()
{
    QFETCH(QByteArray, json);

    // Every refusal looks the same to the caller, an empty optional without a reason.
    QVERIFY(!GlobalKeyboardShortcut::fromJson(json));
}

void TestGlobalKeyboardShortcut::fromJsonAccepts_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("modifiers");

    QTest::newRow("default") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":7})") << quint32(45)
                             << QStringLiteral("K") << qint64(7);
    QTest::newRow("members in another order")
        << QByteArray(R"({"modifiers":4,"characters":"J","keyCode":44})") << quint32(44) << QStringLiteral("J") << ctrl;
    // Unknown members are skipped, so a text that carries more than the three known ones can still
    // be read.
    QTest::newRow("extra members ignored")
        << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":7,"version":2,"label":null})") << quint32(45)
        << QStringLiteral("K") << qint64(7);
    // 0 is a valid key code, so it cannot serve as a sign for "missing" inside the reader.
    QTest::newRow("key code 0") << QByteArray(R"({"keyCode":0,"characters":"K","modifiers":7})") << quint32(0)
                                << QStringLiteral("K") << qint64(7);
    QTest::newRow("largest key code") << QByteArray(R"({"keyCode":4294967295,"characters":"K","modifiers":7})")
                                      << std::numeric_limits<quint32>::max() << QStringLiteral("K") << qint64(7);
    // The limits themselves are accepted; one step further up, 9223372036854775808, is among the
    // refused rows above.
    QTest::newRow("largest modifiers") << QByteArray(
                                              R"({"keyCode":45,"characters":"K","modifiers":9223372036854775807})")
                                       << quint32(45) << QStringLiteral("K") << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest modifiers") << QByteArray(
                                               R"({"keyCode":45,"characters":"K","modifiers":-9223372036854775808})")
                                        << quint32(45) << QStringLiteral("K") << std::numeric_limits<qint64>::min();
    QTest::newRow("negative modifiers") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":-1})")
                                        << quint32(45) << QStringLiteral("K") << qint64(-1);
    // 1099511627796 is 2^40 + 16 + 4, where 2^40 is 1099511627776. The two unknown bits come back
    // along with Ctrl.
    QTest::newRow("unknown modifier bits kept")
        << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":1099511627796})") << quint32(45)
        << QStringLiteral("K") << (highBit | 16 | ctrl);
    QTest::newRow("empty characters") << QByteArray(R"({"keyCode":45,"characters":"","modifiers":4})") << quint32(45)
                                      << QString() << ctrl;
    QTest::newRow("lower case kept") << QByteArray(R"({"keyCode":45,"characters":"k","modifiers":7})") << quint32(45)
                                     << QStringLiteral("k") << qint64(7);
    // 8 is Shift alone, which isSupported turns down. Reading checks only the form, so whoever
    // wants to use the shortcut has to ask isSupported separately.
    QTest::newRow("unsupported value still reads") << QByteArray(R"({"keyCode":45,"characters":"K","modifiers":8})")
                                                   << quint32(45) << QStringLiteral("K") << shift;
}

void TestGlobalKeyboardShortcut::fromJsonAccepts()
{
    QFETCH(QByteArray, json);
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(qint64, modifiers);

    const std::optional<GlobalKeyboardShortcut> value = GlobalKeyboardShortcut::fromJson(json);
    // Ends the slot when nothing was read, so the accesses below always have a value.
    QVERIFY(value);
    QCOMPARE(value->keyCode(), keyCode);
    QCOMPARE(value->characters(), characters);
    QCOMPARE(value->modifiers().rawValue(), modifiers);

    // What was read is written back unchanged, unknown bits and lower case included.
    const std::optional<GlobalKeyboardShortcut> again = GlobalKeyboardShortcut::fromJson(value->toJson());
    QVERIFY(again);
    QCOMPARE(*again, *value);
}

void TestGlobalKeyboardShortcut::fromJsonKeepsLowerCaseCharacters()
{
    const std::optional<GlobalKeyboardShortcut> value =
        GlobalKeyboardShortcut::fromJson(QByteArray(R"({"keyCode":45,"characters":"k","modifiers":7})"));
    // The text differs from that of the default shortcut in one respect, the small k.
    QVERIFY(value);
    QCOMPARE(value->characters(), QStringLiteral("k"));
    // The display texts show the characters as stored and do not upper-case them on the way out.
    QCOMPARE(value->displayString(), QStringLiteral("Ctrl + Alt + Super + k"));
    QCOMPARE(value->compactDisplayString(), QStringLiteral("Ctrl+Alt+Super+k"));
    // The stored form bypasses the constructor, so it is not the default value.
    QVERIFY(*value != GlobalKeyboardShortcut::defaultShortcut());
}

void TestGlobalKeyboardShortcut::equalityAndHash_data()
{
    QTest::addColumn<quint32>("keyCodeA");
    QTest::addColumn<QString>("charactersA");
    QTest::addColumn<qint64>("modifiersA");
    QTest::addColumn<quint32>("keyCodeB");
    QTest::addColumn<QString>("charactersB");
    QTest::addColumn<qint64>("modifiersB");
    QTest::addColumn<bool>("equal");

    const QString k = QStringLiteral("K");
    QTest::newRow("same fields") << quint32(45) << k << qint64(7) << quint32(45) << k << qint64(7) << true;
    // Both sides go through the constructor, so k and K arrive as the same value.
    QTest::newRow("lower case made upper")
        << quint32(45) << QStringLiteral("k") << qint64(7) << quint32(45) << k << qint64(7) << true;
    QTest::newRow("key code differs") << quint32(45) << k << qint64(7) << quint32(46) << k << qint64(7) << false;
    QTest::newRow("characters differ") << quint32(45) << k << qint64(7) << quint32(45) << QStringLiteral("L")
                                       << qint64(7) << false;
    // 7 and 6 differ in the lowest bit, Super, and nothing else.
    QTest::newRow("modifiers differ") << quint32(45) << k << qint64(7) << quint32(45) << k << qint64(6) << false;
    // Both shortcuts would be displayed alike, but the bit at 2^40 still makes them different
    // values.
    QTest::newRow("only an unknown bit differs")
        << quint32(45) << k << qint64(7) << quint32(45) << k << (qint64(7) | highBit) << false;
}

void TestGlobalKeyboardShortcut::equalityAndHash()
{
    QFETCH(quint32, keyCodeA);
    QFETCH(QString, charactersA);
    QFETCH(qint64, modifiersA);
    QFETCH(quint32, keyCodeB);
    QFETCH(QString, charactersB);
    QFETCH(qint64, modifiersB);
    QFETCH(bool, equal);

    const GlobalKeyboardShortcut a = shortcut(keyCodeA, charactersA, modifiersA);
    const GlobalKeyboardShortcut b = shortcut(keyCodeB, charactersB, modifiersB);
    // Tested in both directions and through !=, so the operators have to agree with each other.
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QCOMPARE(a != b, !equal);
    // Different values may share a hash, so hashes are compared for equal pairs only.
    if (equal) {
        QCOMPARE(qHash(a), qHash(b));
        // Repeated with a seed of its own, because QSet and QHash pass one in and equal values
        // must match under any seed.
        QCOMPARE(qHash(a, 42), qHash(b, 42));
    }
}

void TestGlobalKeyboardShortcut::usableInQSet()
{
    QSet<GlobalKeyboardShortcut> set;
    set.insert(GlobalKeyboardShortcut::defaultShortcut());
    // Made from a lower-case k, but equal to the default after construction, so the set stays at
    // one entry.
    set.insert(shortcut(45, QStringLiteral("k"), ctrl | alt | super));
    QCOMPARE(set.size(), 1);

    // Each of these three differs from the default in one field: the modifiers, the key code and,
    // read from JSON, the lower-case characters. That makes 1 + 3 = 4 entries.
    set.insert(shortcut(45, QStringLiteral("K"), ctrl));
    set.insert(shortcut(46, QStringLiteral("K"), ctrl | alt | super));
    set.insert(*GlobalKeyboardShortcut::fromJson(QByteArray(R"({"keyCode":45,"characters":"k","modifiers":7})")));
    QCOMPARE(set.size(), 4);
    // Looked up with a newly built value, so the match rests on content and not on the identity of
    // an object.
    QVERIFY(set.contains(shortcut(45, QStringLiteral("K"), ctrl)));
    QVERIFY(!set.contains(shortcut(45, QStringLiteral("K"), alt)));
}

// No application object is created, so the shortcut type must work without one, its texts and JSON
// included.
QTEST_APPLESS_MAIN(TestGlobalKeyboardShortcut)

#include "tst_GlobalKeyboardShortcut.moc"
