// SPDX-License-Identifier: MIT
#include "Settings/MemorySettingsBackend.h"
#include "Settings/UserDefaultsStore.h"

#include <QStringList>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

/// One of the store's typed readers, its answer as a QVariant: invalid for none.
using Read = std::function<QVariant(const UserDefaultsStore &, const QString &)>;

// Checks how a UserDefaultsStore answers from two layers, the values stored in its backend and the
// registered fallbacks, and what it writes to that backend. One table pairs a typed reader with
// the content of both layers and the expected answer, and a single test body runs each row on a
// fresh backend and store. Two further tests work with several keys at once to cover setters,
// removal and repeated registration. The backend's write count is compared in each test, to show
// that reading and registering store nothing. Read is declared as a metatype so that a function
// can be a table cell.
Q_DECLARE_METATYPE(Read)

namespace {

// One key serves the whole table, because each row has a backend and a store of its own.
const QString someKey = QStringLiteral("someKey");

// Turns an empty optional into an invalid QVariant, which stays distinct from a valid QVariant
// that holds an empty text or no bytes.
template <typename T>
QVariant fromOptional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// This reader and the next wrap a plain value, so their answer is always valid: a missing setting
// shows up as false or 0.0, not as none.
const Read readBool = [](const UserDefaultsStore &store, const QString &key) { return QVariant(store.boolValue(key)); };
const Read readDouble = [](const UserDefaultsStore &store, const QString &key) {
    return QVariant(store.doubleValue(key));
};
// Text and bytes come as optionals, so for these two readers a missing setting can be told from an
// empty one.
const Read readString = [](const UserDefaultsStore &store, const QString &key) {
    return fromOptional(store.stringValue(key));
};
const Read readData = [](const UserDefaultsStore &store, const QString &key) {
    return fromOptional(store.dataValue(key));
};

/// The same type and the same content: QVariant's == takes a stored true and a stored 1 as equal,
/// and a stored NaN as different from itself.
bool sameRaw(const QVariant &left, const QVariant &right)
{
    // Two invalid variants pass this check, as they have the same invalid type, and == then takes
    // them as equal. That lets a row expect none.
    if (left.metaType() != right.metaType())
        return false;
    // Looking at the left type is enough, since both types are equal by now. NaN against 3.0 still
    // gives false, because the right side must be NaN too.
    if (left.typeId() == QMetaType::Double && std::isnan(left.toDouble()))
        return std::isnan(right.toDouble());
    return left == right;
}

QString describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("none");
    // The type is part of the text because a mismatch may lie in the type alone: a bool and a
    // QString can both print as true.
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.metaType().name()), value.toString());
}

} // namespace

class TestUserDefaultsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsStoredElseRegisteredElseZero_data();
    void readsStoredElseRegisteredElseZero();
    void settersStoreTheirTypeAndRemovingRestoresTheFallback();
    void registeringReplacesFallbacksOnly();
};

// The rows follow one rule for each reader: a usable stored value wins, else a usable registered
// one, else the reader's own answer for nothing, which is false, 0.0 or none.
void TestUserDefaultsStore::readsStoredElseRegisteredElseZero_data()
{
    QTest::addColumn<Read>("read");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("registered");
    QTest::addColumn<QVariant>("expected");

    // An invalid QVariant. As input it leaves that layer out, and as the expected answer it stands
    // for an empty optional.
    const QVariant none;
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // Booleans: a stored boolean, or the text of one as a settings file keeps it.
    QTest::newRow("bool: stored") << readBool << QVariant(true) << none << QVariant(true);
    // A stored false is a value, not an absence, so it must hide the registered true.
    QTest::newRow("bool: stored false over a registered true")
        << readBool << QVariant(false) << QVariant(true) << QVariant(false);
    QTest::newRow("bool: text in any letter case")
        << readBool << QVariant(QStringLiteral("TRUE")) << none << QVariant(true);
    QTest::newRow("bool: text with blanks")
        << readBool << QVariant(QStringLiteral(" false\t")) << QVariant(true) << QVariant(false);
    QTest::newRow("bool: other word") << readBool << QVariant(QStringLiteral("yes")) << QVariant(true)
                                      << QVariant(true);
    // The registered false makes a wrong conversion visible: if the text 1 counted as a boolean,
    // the answer would be true. The next two rows work the same way.
    QTest::newRow("bool: digit as text") << readBool << QVariant(QStringLiteral("1")) << QVariant(false)
                                         << QVariant(false);
    QTest::newRow("bool: number") << readBool << QVariant(1) << QVariant(false) << QVariant(false);
    QTest::newRow("bool: bytes of a boolean's text")
        << readBool << QVariant(QByteArray("true")) << QVariant(false) << QVariant(false);
    QTest::newRow("bool: registered text") << readBool << none << QVariant(QStringLiteral("true")) << QVariant(true);
    // Neither layer can be read as a boolean, so the search ends at false. A registered value has
    // to pass the same test as a stored one.
    QTest::newRow("bool: unusable registered")
        << readBool << QVariant(QStringLiteral("maybe")) << QVariant(QStringLiteral("maybe")) << QVariant(false);
    QTest::newRow("bool: nothing at all") << readBool << none << none << QVariant(false);

    // Numbers: finite ones only, in any numeric type or in C notation as text.
    QTest::newRow("double: stored") << readDouble << QVariant(2.5) << QVariant(9.0) << QVariant(2.5);
    QTest::newRow("double: stored zero over a registered number")
        << readDouble << QVariant(0.0) << QVariant(9.0) << QVariant(0.0);
    // 0.5 is exact in both float and double, so widening it changes nothing. With 0.1f the result
    // would differ from the double 0.1.
    QTest::newRow("double: float") << readDouble << QVariant(0.5f) << none << QVariant(0.5);
    QTest::newRow("double: int") << readDouble << QVariant(-7) << none << QVariant(-7.0);
    QTest::newRow("double: unsigned") << readDouble << QVariant(7u) << none << QVariant(7.0);
    // 2 to the power of 40 is 1099511627776, too large for 32 bits but exact in a double, so a
    // detour through int would show.
    QTest::newRow("double: 64-bit") << readDouble << QVariant(qlonglong(1) << 40) << none
                                    << QVariant(double(qlonglong(1) << 40));
    QTest::newRow("double: unsigned 64-bit") << readDouble << QVariant(qulonglong(3)) << none << QVariant(3.0);
    QTest::newRow("double: text") << readDouble << QVariant(QStringLiteral("1e3")) << none << QVariant(1000.0);
    QTest::newRow("double: text with blanks")
        << readDouble << QVariant(QStringLiteral(" -12.25 ")) << none << QVariant(-12.25);
    // The comma is no decimal separator in C notation, and the text is refused as a whole: the
    // answer is the fallback 3.0, not 12.
    QTest::newRow("double: decimal comma")
        << readDouble << QVariant(QStringLiteral("12,5")) << QVariant(3.0) << QVariant(3.0);
    QTest::newRow("double: unit") << readDouble << QVariant(QStringLiteral("500px")) << QVariant(3.0) << QVariant(3.0);
    QTest::newRow("double: NaN") << readDouble << QVariant(notANumber) << QVariant(3.0) << QVariant(3.0);
    QTest::newRow("double: infinity") << readDouble << QVariant(-infinity) << QVariant(3.0) << QVariant(3.0);
    QTest::newRow("double: NaN as text") << readDouble << QVariant(QStringLiteral("nan")) << QVariant(3.0)
                                         << QVariant(3.0);
    // The largest double is about 1.8e308, so this text names a number that no finite double can
    // hold, and the fallback is used.
    QTest::newRow("double: beyond the range")
        << readDouble << QVariant(QStringLiteral("1e400")) << QVariant(3.0) << QVariant(3.0);
    // QVariant itself would convert true to 1, so the expected 3.0 shows that a boolean does not
    // count as a number.
    QTest::newRow("double: boolean") << readDouble << QVariant(true) << QVariant(3.0) << QVariant(3.0);
    QTest::newRow("double: registered text") << readDouble << none << QVariant(QStringLiteral("4.5")) << QVariant(4.5);
    // Fallbacks must be finite as well; with no usable layer left, the answer is 0.0.
    QTest::newRow("double: unusable registered") << readDouble << none << QVariant(infinity) << QVariant(0.0);
    QTest::newRow("double: nothing at all") << readDouble << none << none << QVariant(0.0);

    // Text: stored text only, and any text, the empty one and a boolean's too.
    QTest::newRow("string: stored") << readString << QVariant(QStringLiteral(" Cam ")) << none
                                    << QVariant(QStringLiteral(" Cam "));
    QTest::newRow("string: empty") << readString << QVariant(QStringLiteral("")) << QVariant(QStringLiteral("x"))
                                   << QVariant(QStringLiteral(""));
    QTest::newRow("string: a boolean's text")
        << readString << QVariant(QStringLiteral("true")) << none << QVariant(QStringLiteral("true"));
    // Bytes are not taken as text, although the reader for bytes does accept text.
    QTest::newRow("string: bytes") << readString << QVariant(QByteArray("usb")) << QVariant(QStringLiteral("x"))
                                   << QVariant(QStringLiteral("x"));
    QTest::newRow("string: number") << readString << QVariant(12) << QVariant(QStringLiteral("x"))
                                    << QVariant(QStringLiteral("x"));
    // QVariant can turn a list with a single entry into that entry's text, so a plain conversion
    // would answer a here instead of none.
    QTest::newRow("string: list") << readString << QVariant(QStringList{QStringLiteral("a")}) << none << none;
    QTest::newRow("string: unusable registered") << readString << none << QVariant(12) << none;
    QTest::newRow("string: nothing at all") << readString << none << none << none;

    // Bytes: stored bytes, or text as its UTF-8.
    QTest::newRow("data: stored") << readData << QVariant(QByteArray("{\"k\":1}")) << none
                                  << QVariant(QByteArray("{\"k\":1}"));
    // An empty array is stored content, so the registered x must not show through.
    QTest::newRow("data: empty") << readData << QVariant(QByteArray()) << QVariant(QByteArray("x"))
                                 << QVariant(QByteArray());
    // One character becomes two bytes: U+00DC is C3 9C in UTF-8, while Latin-1 would give the
    // single byte DC.
    QTest::newRow("data: text") << readData << QVariant(QStringLiteral("Ü")) << none
                                << QVariant(QByteArray("\xc3\x9c"));
    QTest::newRow("data: number") << readData << QVariant(44) << QVariant(QByteArray("x")) << QVariant(QByteArray("x"));
    QTest::newRow("data: registered text")
        << readData << none << QVariant(QStringLiteral("x")) << QVariant(QByteArray("x"));
    QTest::newRow("data: nothing at all") << readData << none << none << none;
}

void TestUserDefaultsStore::readsStoredElseRegisteredElseZero()
{
    QFETCH(Read, read);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, registered);
    QFETCH(QVariant, expected);

    MemorySettingsBackend backend;
    UserDefaultsStore store(backend);
    if (registered.isValid())
        store.registerDefaults({{someKey, registered}});
    // Written straight to the backend, because the typed setters of the store could not put a
    // value of the wrong type under the key.
    if (stored.isValid())
        backend.setValue(someKey, stored);
    // Taken after the setup, so the row's own write is not blamed on the reader.
    const int writes = backend.writeCount();

    const QVariant value = read(store, someKey);
    QVERIFY2(sameRaw(value, expected),
             qPrintable(describe(value) + QStringLiteral(" instead of ") + describe(expected)));
    // An unusable value stays as it was: reading never writes, not even the fallback.
    QCOMPARE(backend.writeCount(), writes);
    // When the row stored nothing, both sides are invalid, so this also fails if the fallback had
    // been copied into the backend.
    QVERIFY(sameRaw(backend.value(someKey), stored));
    QVERIFY(!backend.value(QStringLiteral("otherKey")).isValid());
}

void TestUserDefaultsStore::settersStoreTheirTypeAndRemovingRestoresTheFallback()
{
    MemorySettingsBackend backend;
    UserDefaultsStore store(backend);
    store.registerDefaults({{QStringLiteral("flag"), true},
                            {QStringLiteral("number"), 9.0},
                            {QStringLiteral("text"), QStringLiteral("fallback")},
                            {QStringLiteral("bytes"), QByteArray("fallback")}});

    // Each value set here differs from its fallback, so the reads below cannot pass by falling
    // back.
    store.setBool(QStringLiteral("flag"), false);
    // The sum is 0.30000000000000004 as a double, not 0.3, so a value that was rounded on its way
    // would be noticed.
    store.setDouble(QStringLiteral("number"), 0.1 + 0.2);
    // A null QString is still stored as text. It does not remove the key, as the optional with a
    // value expected below confirms.
    store.setString(QStringLiteral("text"), QString());
    // The length is given because the data starts with a NUL byte: measured as a C string it would
    // be empty. All four bytes must come back.
    store.setData(QStringLiteral("bytes"), QByteArray("\0raw", 4));
    // One write for each of the four setters.
    QCOMPARE(backend.writeCount(), 4);
    QVERIFY(sameRaw(backend.value(QStringLiteral("flag")), QVariant(false)));
    QVERIFY(sameRaw(backend.value(QStringLiteral("number")), QVariant(0.1 + 0.2)));
    QVERIFY(sameRaw(backend.value(QStringLiteral("text")), QVariant(QString())));
    QVERIFY(sameRaw(backend.value(QStringLiteral("bytes")), QVariant(QByteArray("\0raw", 4))));
    QCOMPARE(store.boolValue(QStringLiteral("flag")), false);
    // Compared with == on purpose of exactness: QCOMPARE tolerates tiny differences between
    // doubles and would accept 0.3 as well.
    QVERIFY(store.doubleValue(QStringLiteral("number")) == 0.1 + 0.2);
    QCOMPARE(store.stringValue(QStringLiteral("text")), std::optional<QString>(QString()));
    QCOMPARE(store.dataValue(QStringLiteral("bytes")), std::optional<QByteArray>(QByteArray("\0raw", 4)));

    for (const QString &key :
         {QStringLiteral("flag"), QStringLiteral("number"), QStringLiteral("text"), QStringLiteral("bytes")})
        store.removeValue(key);
    // Removing counts as a write too: four from the setters and four from the loop.
    QCOMPARE(backend.writeCount(), 8);
    // The key is really gone from the backend, so the true read next can only come from the
    // registered fallbacks.
    QVERIFY(!backend.contains(QStringLiteral("flag")));
    QCOMPARE(store.boolValue(QStringLiteral("flag")), true);
    QCOMPARE(store.doubleValue(QStringLiteral("number")), 9.0);
    QCOMPARE(store.stringValue(QStringLiteral("text")), std::optional<QString>(QStringLiteral("fallback")));
    QCOMPARE(store.dataValue(QStringLiteral("bytes")), std::optional<QByteArray>(QByteArray("fallback")));
}

// Registers twice with a stored value in between, so that one pass covers a fallback that is
// replaced, one that is kept, and one registered for a key that already has a value.
void TestUserDefaultsStore::registeringReplacesFallbacksOnly()
{
    MemorySettingsBackend backend;
    UserDefaultsStore store(backend);
    store.registerDefaults({{QStringLiteral("number"), 1.0}, {QStringLiteral("text"), QStringLiteral("first")}});
    // The only write of this test, made directly on the backend; the count checked at the end
    // rests on it.
    backend.setValue(QStringLiteral("stored"), 5.0);
    store.registerDefaults({{QStringLiteral("number"), 2.0}, {QStringLiteral("stored"), 6.0}});

    // A key registered again takes its new fallback; one left out keeps the old one.
    QCOMPARE(store.doubleValue(QStringLiteral("number")), 2.0);
    QCOMPARE(store.stringValue(QStringLiteral("text")), std::optional<QString>(QStringLiteral("first")));
    // Fallbacks are never stored, and never cover a stored value.
    QCOMPARE(store.doubleValue(QStringLiteral("stored")), 5.0);
    // The single write is the setValue() call above, so neither registration added one.
    QCOMPARE(backend.writeCount(), 1);
    QVERIFY(!backend.contains(QStringLiteral("number")));
    QVERIFY(!backend.contains(QStringLiteral("text")));
}

// Runs without an application object, since nothing here needs an event loop or a translator.
QTEST_APPLESS_MAIN(TestUserDefaultsStore)

#include "tst_UserDefaultsStore.moc"
