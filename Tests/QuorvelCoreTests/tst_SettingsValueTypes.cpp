// SPDX-License-Identifier: MIT
#include "Settings/AppAppearance.h"
#include "Settings/CGSizeValue.h"
#include "Settings/PreviewAspectRatio.h"
#include "Settings/PreviewQuality.h"
#include "Settings/SettingsStorageProblem.h"
#include "Utilities/StringEnum.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>
#include <QTranslator>

#include <limits>
#include <optional>

using MaybeAppearance = std::optional<AppAppearance>;
using MaybeAspectRatio = std::optional<PreviewAspectRatio>;
using MaybeQuality = std::optional<PreviewQuality>;

// Checks the settings value types with data-driven Qt tests: the string-backed enumerations,
// equality of a size, and the wording of a storage problem. A slot ending in _data fills a table,
// and the slot it is named after runs once for each row and fetches the columns by name. The three
// enumeration tables lead into one shared template that checks raw value, parsing and title
// together. Table cells are carried by type through Qt's metatype system, so the column types are
// declared here, the optionals under aliases. Two tests change process-wide state, the installed
// translator and the HOME variable, so the order of their steps matters.
Q_DECLARE_METATYPE(AppAppearance)
Q_DECLARE_METATYPE(PreviewAspectRatio)
Q_DECLARE_METATYPE(PreviewQuality)
Q_DECLARE_METATYPE(MaybeAppearance)
Q_DECLARE_METATYPE(MaybeAspectRatio)
Q_DECLARE_METATYPE(MaybeQuality)
Q_DECLARE_METATYPE(CGSizeValue)
Q_DECLARE_METATYPE(SettingsStorageProblem)

// Readable failure messages: the raw value of a case, or "none".
template <typename E>
char *toString(const std::optional<E> &value)
{
    // QTest::toString() allocates the text and QCOMPARE deletes it after reporting, so the result
    // must stay a heap array that the caller owns.
    return QTest::toString(value ? rawValue(*value) : QStringLiteral("none"));
}

namespace {

/// Answers every lookup with "<context>|<source>", so a test can see in which context a text was
/// translated.
class ContextEchoTranslator final : public QTranslator
{
public:
    // The disambiguation and the plural count are ignored, so the answer depends on context and
    // source text alone.
    QString translate(const char *context, const char *sourceText, const char * = nullptr, int = -1) const override
    {
        return QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(sourceText);
    }
    // A QTranslator that has loaded no file reports itself as empty, and installTranslator()
    // answers false for an empty one. Without this override the QVERIFY in the translation test
    // would fail.
    bool isEmpty() const override { return false; }
};

// Checks one case in both directions: the value gives the raw text, and the raw text parses back
// to that same value. A failed QCOMPARE returns from this helper only, not from the slot that
// called it, so callers keep the call as their last statement.
template <typename E>
void verifyCase(E value, const QString &raw, const QString &title)
{
    QCOMPARE(rawValue(value), raw);
    QCOMPARE(fromRawValue<E>(raw), std::optional<E>(value));
    // The expected titles are the untranslated source texts, which holds only while no translator
    // is installed.
    QCOMPARE(displayName(value), title);
}

// A set drops duplicates, so two cases with the same raw value make it smaller than the list. If
// two of the four aspect ratios shared one, the comparison would be 3 against 4.
template <typename E>
void verifyDistinctRawValues()
{
    QSet<QString> seen;
    for (const E value : allCases<E>())
        seen.insert(rawValue(value));
    QCOMPARE(seen.size(), allCases<E>().size());
}

} // namespace

// QTest finds the private slots through the meta-object and runs them in declaration order. A
// table is tied to its test by name alone: if one of the two is renamed, the code still compiles,
// but the test loses its rows.
class TestSettingsValueTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appearanceCases_data();
    void appearanceCases();
    void aspectRatioCases_data();
    void aspectRatioCases();
    void qualityCases_data();
    void qualityCases();

    void fromRawValueIsExact_data();
    void fromRawValueIsExact();

    void allCasesInDeclarationOrder();
    void displayNamesAreTranslatedInTheirEnumerationsContext();

    void colorScheme_data();
    void colorScheme();
    void numericValue_data();
    void numericValue();

    void sizeEquality_data();
    void sizeEquality();

    void storageProblemMessage_data();
    void storageProblemMessage();
};

// Each row must stream its cells in the order and with the exact types of the columns. QFETCH
// looks a column up by its name at run time, so a mismatch shows only when the test runs.
void TestSettingsValueTypes::appearanceCases_data()
{
    QTest::addColumn<AppAppearance>("value");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");

    // The only appearance whose title is more than its raw value with a capital letter, so a title
    // derived from the raw value would fail here.
    QTest::newRow("system") << AppAppearance::system << QStringLiteral("system") << QStringLiteral("Follow System");
    QTest::newRow("light") << AppAppearance::light << QStringLiteral("light") << QStringLiteral("Light");
    QTest::newRow("dark") << AppAppearance::dark << QStringLiteral("dark") << QStringLiteral("Dark");
}

void TestSettingsValueTypes::appearanceCases()
{
    QFETCH(AppAppearance, value);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    verifyCase(value, raw, title);
}

// Titles such as 16:9 cannot be derived from raw values such as sixteenNine, so each row spells
// out both.
void TestSettingsValueTypes::aspectRatioCases_data()
{
    QTest::addColumn<PreviewAspectRatio>("value");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");

    QTest::newRow("native") << PreviewAspectRatio::native << QStringLiteral("native")
                            << QStringLiteral("Camera Native");
    QTest::newRow("sixteenNine") << PreviewAspectRatio::sixteenNine << QStringLiteral("sixteenNine")
                                 << QStringLiteral("16:9");
    QTest::newRow("fourThree") << PreviewAspectRatio::fourThree << QStringLiteral("fourThree") << QStringLiteral("4:3");
    QTest::newRow("square") << PreviewAspectRatio::square << QStringLiteral("square") << QStringLiteral("1:1");
}

void TestSettingsValueTypes::aspectRatioCases()
{
    QFETCH(PreviewAspectRatio, value);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    verifyCase(value, raw, title);
}

// The rows are listed by hand, so a case that has none goes unnoticed here. The complete list of
// cases is compared in allCasesInDeclarationOrder().
void TestSettingsValueTypes::qualityCases_data()
{
    QTest::addColumn<PreviewQuality>("value");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("title");

    QTest::newRow("efficient") << PreviewQuality::efficient << QStringLiteral("efficient")
                               << QStringLiteral("Efficient");
    QTest::newRow("balanced") << PreviewQuality::balanced << QStringLiteral("balanced") << QStringLiteral("Balanced");
    QTest::newRow("high") << PreviewQuality::high << QStringLiteral("high") << QStringLiteral("High");
}

void TestSettingsValueTypes::qualityCases()
{
    QFETCH(PreviewQuality, value);
    QFETCH(QString, raw);
    QFETCH(QString, title);
    verifyCase(value, raw, title);
}

// Each row gives one text and the answer expected from each of the three enumerations, so one row
// shows both who accepts the text and who refuses it.
void TestSettingsValueTypes::fromRawValueIsExact_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<MaybeAppearance>("appearance");
    QTest::addColumn<MaybeAspectRatio>("aspectRatio");
    QTest::addColumn<MaybeQuality>("quality");

    // Typed empty optionals, because a cell must have exactly the type of its column; a bare
    // std::nullopt would not match.
    const MaybeAppearance noAppearance;
    const MaybeAspectRatio noRatio;
    const MaybeQuality noQuality;

    // Each raw value belongs to its own enumeration only.
    QTest::newRow("system") << QStringLiteral("system") << MaybeAppearance(AppAppearance::system) << noRatio
                            << noQuality;
    QTest::newRow("native") << QStringLiteral("native") << noAppearance << MaybeAspectRatio(PreviewAspectRatio::native)
                            << noQuality;
    QTest::newRow("high") << QStringLiteral("high") << noAppearance << noRatio << MaybeQuality(PreviewQuality::high);

    // Letter case counts.
    QTest::newRow("System") << QStringLiteral("System") << noAppearance << noRatio << noQuality;
    QTest::newRow("DARK") << QStringLiteral("DARK") << noAppearance << noRatio << noQuality;
    // The capital inside the word counts as much as the first letter: only sixteenNine is a raw
    // value, neither this spelling nor the next.
    QTest::newRow("sixteennine") << QStringLiteral("sixteennine") << noAppearance << noRatio << noQuality;
    QTest::newRow("SixteenNine") << QStringLiteral("SixteenNine") << noAppearance << noRatio << noQuality;
    QTest::newRow("FourThree") << QStringLiteral("FourThree") << noAppearance << noRatio << noQuality;
    QTest::newRow("Balanced") << QStringLiteral("Balanced") << noAppearance << noRatio << noQuality;

    // Nothing, or something near a raw value.
    QTest::newRow("empty") << QString() << noAppearance << noRatio << noQuality;
    QTest::newRow("empty but not null") << QStringLiteral("") << noAppearance << noRatio << noQuality;
    QTest::newRow("leading blank") << QStringLiteral(" light") << noAppearance << noRatio << noQuality;
    QTest::newRow("trailing blank") << QStringLiteral("square ") << noAppearance << noRatio << noQuality;
    // This row and the next rule out matching by prefix in either direction: squar is the start of
    // square, and efficiently starts with efficient.
    QTest::newRow("prefix") << QStringLiteral("squar") << noAppearance << noRatio << noQuality;
    QTest::newRow("longer") << QStringLiteral("efficiently") << noAppearance << noRatio << noQuality;
    // A QString keeps its length, so this text has five characters and differs from dark. A
    // comparison that went through a C string would stop at the NUL and accept it. The outer
    // QString() makes the cell a plain QString even where + yields a string builder expression.
    QTest::newRow("embedded NUL") << QString(QStringLiteral("dark") + QChar(u'\0')) << noAppearance << noRatio
                                  << noQuality;
    // U+0430 looks like the Latin a but is another character, so the text is not the raw value
    // dark.
    QTest::newRow("Cyrillic lookalike") << QStringLiteral("d\u0430rk") << noAppearance << noRatio << noQuality;

    // Display names are not raw values.
    QTest::newRow("Follow System") << QStringLiteral("Follow System") << noAppearance << noRatio << noQuality;
    // Titles can be translated, so a parser that accepted them would tie stored settings to the
    // language in use.
    QTest::newRow("16:9") << QStringLiteral("16:9") << noAppearance << noRatio << noQuality;
    QTest::newRow("Camera Native") << QStringLiteral("Camera Native") << noAppearance << noRatio << noQuality;
}

void TestSettingsValueTypes::fromRawValueIsExact()
{
    QFETCH(QString, raw);
    QFETCH(MaybeAppearance, appearance);
    QFETCH(MaybeAspectRatio, aspectRatio);
    QFETCH(MaybeQuality, quality);

    // The same text goes to all three parsers. For high, the first two must give an empty optional
    // and only PreviewQuality a case.
    QCOMPARE(fromRawValue<AppAppearance>(raw), appearance);
    QCOMPARE(fromRawValue<PreviewAspectRatio>(raw), aspectRatio);
    QCOMPARE(fromRawValue<PreviewQuality>(raw), quality);
}

void TestSettingsValueTypes::allCasesInDeclarationOrder()
{
    // Comparing whole lists checks content, number and order at once. The parentheses around each
    // braced list keep its commas from being read as separators between macro arguments.
    QCOMPARE(allCases<AppAppearance>(),
             (QList<AppAppearance>{AppAppearance::system, AppAppearance::light, AppAppearance::dark}));
    QCOMPARE(allCases<PreviewAspectRatio>(),
             (QList<PreviewAspectRatio>{PreviewAspectRatio::native, PreviewAspectRatio::sixteenNine,
                                        PreviewAspectRatio::fourThree, PreviewAspectRatio::square}));
    QCOMPARE(allCases<PreviewQuality>(),
             (QList<PreviewQuality>{PreviewQuality::efficient, PreviewQuality::balanced, PreviewQuality::high}));

    // A picker identifies its rows by raw value, so no two cases may share one.
    verifyDistinctRawValues<AppAppearance>();
    verifyDistinctRawValues<PreviewAspectRatio>();
    verifyDistinctRawValues<PreviewQuality>();
}

// Shows that each enumeration looks its titles up under its own name. A lookup in another context
// would miss the entry in a translation file and leave the title in the source language.
void TestSettingsValueTypes::displayNamesAreTranslatedInTheirEnumerationsContext()
{
    // Lives on the stack while the application holds a pointer to it. If a QCOMPARE below returns
    // early, the destructor of QTranslator takes it out of the application, so no dangling pointer
    // stays behind.
    ContextEchoTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QCOMPARE(displayName(AppAppearance::system), QStringLiteral("AppAppearance|Follow System"));
    // Even a title made of digits and a colon goes through the translator.
    QCOMPARE(displayName(PreviewAspectRatio::square), QStringLiteral("PreviewAspectRatio|1:1"));
    QCOMPARE(displayName(PreviewQuality::high), QStringLiteral("PreviewQuality|High"));
    // The stored form is never translated.
    QCOMPARE(rawValue(AppAppearance::system), QStringLiteral("system"));

    // From here on titles are plain source texts again, as verifyCase() expects them.
    QCoreApplication::removeTranslator(&translator);
}

void TestSettingsValueTypes::colorScheme_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<bool>("hasScheme");
    QTest::addColumn<bool>("dark");

    // With no scheme expected, the last cell is only a filler that the test does not compare.
    QTest::newRow("system follows the desktop") << AppAppearance::system << false << false;
    QTest::newRow("light") << AppAppearance::light << true << false;
    QTest::newRow("dark") << AppAppearance::dark << true << true;
}

void TestSettingsValueTypes::colorScheme()
{
    QFETCH(AppAppearance, appearance);
    QFETCH(bool, hasScheme);
    QFETCH(bool, dark);

    // The :: is needed: inside the class the plain name finds the slot, which takes no argument
    // and hides the free function.
    const std::optional<ColorScheme> scheme = ::colorScheme(appearance);
    // Must come before the dereference. A mismatch returns here, so past this line hasScheme also
    // tells whether scheme holds a value.
    QCOMPARE(scheme.has_value(), hasScheme);
    if (hasScheme)
        QCOMPARE(*scheme, dark ? ColorScheme::dark : ColorScheme::light);
}

void TestSettingsValueTypes::numericValue_data()
{
    QTest::addColumn<PreviewAspectRatio>("ratio");
    QTest::addColumn<bool>("hasValue");
    QTest::addColumn<double>("value");

    // Native has no number at all: neither 0 nor 1 may stand in for "keep the camera's proportions".
    QTest::newRow("native") << PreviewAspectRatio::native << false << 0.0;
    // Floating-point division matters: with integers both 16 / 9 and 4 / 3 would give 1, the same
    // number as square.
    QTest::newRow("sixteenNine") << PreviewAspectRatio::sixteenNine << true << 16.0 / 9.0;
    QTest::newRow("fourThree") << PreviewAspectRatio::fourThree << true << 4.0 / 3.0;
    QTest::newRow("square") << PreviewAspectRatio::square << true << 1.0;
}

void TestSettingsValueTypes::numericValue()
{
    QFETCH(PreviewAspectRatio, ratio);
    QFETCH(bool, hasValue);
    QFETCH(double, value);

    // As with colorScheme(), the :: reaches past the slot of the same name. The value is compared
    // by QCOMPARE, which allows doubles a tiny relative difference, so the last bit of the
    // quotient does not matter.
    const std::optional<double> number = ::numericValue(ratio);
    QCOMPARE(number.has_value(), hasValue);
    if (hasValue)
        QCOMPARE(*number, value);
}

void TestSettingsValueTypes::sizeEquality_data()
{
    QTest::addColumn<CGSizeValue>("left");
    QTest::addColumn<CGSizeValue>("right");
    QTest::addColumn<bool>("equal");

    const double notANumber = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("same") << CGSizeValue{480.0, 360.0} << CGSizeValue{480.0, 360.0} << true;
    // Braces without values must give zeros, not indeterminate members.
    QTest::newRow("default is zero by zero") << CGSizeValue{} << CGSizeValue{0.0, 0.0} << true;
    QTest::newRow("widths differ") << CGSizeValue{480.0, 360.0} << CGSizeValue{481.0, 360.0} << false;
    // Half a unit apart, so a comparison that cut the heights down to whole numbers would wrongly
    // find them equal.
    QTest::newRow("heights differ") << CGSizeValue{480.0, 360.0} << CGSizeValue{480.0, 360.5} << false;
    // Both sizes have the area 76800 and the same sum of sides, so only a comparison side by side
    // tells them apart.
    QTest::newRow("swapped") << CGSizeValue{320.0, 240.0} << CGSizeValue{240.0, 320.0} << false;
    // The two zeros have different bits but compare equal as numbers, so comparing the memory of
    // the structs would fail this row.
    QTest::newRow("negative zero equals zero") << CGSizeValue{-0.0, 0.0} << CGSizeValue{0.0, -0.0} << true;
    // The heights are equal, so the NaN widths alone decide. The two sizes are written alike and
    // still differ, because NaN is unequal even to itself.
    QTest::newRow("NaN equals nothing") << CGSizeValue{notANumber, 240.0} << CGSizeValue{notANumber, 240.0} << false;
}

void TestSettingsValueTypes::sizeEquality()
{
    QFETCH(CGSizeValue, left);
    QFETCH(CGSizeValue, right);
    QFETCH(bool, equal);

    // Equality is tested in both directions, and != must be its exact opposite, also for the NaN
    // row, where == is false and != is true.
    QCOMPARE(left == right, equal);
    QCOMPARE(right == left, equal);
    QCOMPARE(left != right, !equal);
}

// Each row names the home folder, the problem and the whole message. All rows are built before the
// first one runs, so the problems hold full paths here and the shortening to ~ is left to
// message().
void TestSettingsValueTypes::storageProblemMessage_data()
{
    using Problem = SettingsStorageProblem;
    using Kind = Problem::Kind;
    QTest::addColumn<QString>("home");
    QTest::addColumn<SettingsStorageProblem>("problem");
    QTest::addColumn<QString>("expected");

    const QString home = QStringLiteral("/home/ada");
    const QString file = QStringLiteral("/home/ada/.config/quorvel/quorvel.conf");
    // Puts the part that differs between rows into the fixed sentence around it, so every row
    // still compares the complete message.
    const auto line = [](const char *reason) {
        return QStringLiteral("Settings cannot be saved: %1. Changes last until Quorvel quits.")
            .arg(QString::fromUtf8(reason));
    };

    QTest::newRow("read-only folder in the home folder")
        << home << Problem(Kind::folderReadOnly, QStringLiteral("/home/ada/.config/quorvel"))
        << line("the folder ~/.config/quorvel is read-only");
    // The path ends in a slash and the home folder does not, yet both mean the same folder and the
    // message shows a bare ~ with no slash after it.
    QTest::newRow("the home folder itself")
        << home << Problem(Kind::folderReadOnly, QStringLiteral("/home/ada/")) << line("the folder ~ is read-only");
    // Only whole folder names are the home folder's.
    QTest::newRow("a neighbour of the home folder")
        << home << Problem(Kind::folderReadOnly, QStringLiteral("/home/adam/.config"))
        << line("the folder /home/adam/.config is read-only");
    QTest::newRow("outside the home folder") << home << Problem(Kind::diskFull, QStringLiteral("/srv/config"))
                                             << line("the disk that holds /srv/config is full");
    // Every absolute path lies below the root, but here nothing is shortened: the message keeps
    // /etc/q.
    QTest::newRow("home is the root") << QStringLiteral("/") << Problem(Kind::fileReadOnly, QStringLiteral("/etc/q"))
                                      << line("the file /etc/q is read-only");
    // The second argument is the target of a link. Without one, the message says what the path
    // itself is; with one, as in the next row, it says where the path links to and what is there.
    QTest::newRow("a folder at the path") << home << Problem::notAFile(file, QString(), Problem::FileType::folder)
                                          << line("~/.config/quorvel/quorvel.conf is a folder, not a file");
    QTest::newRow("a link to a device")
        << home << Problem::notAFile(file, QStringLiteral("/dev/sda"), Problem::FileType::device)
        << line("~/.config/quorvel/quorvel.conf links to /dev/sda, which is a device, not a file");
    // The target of a link is shortened like the path itself, so both sides of the message show ~.
    QTest::newRow("a link to a named pipe")
        << home << Problem::notAFile(file, QStringLiteral("/home/ada/pipe"), Problem::FileType::namedPipe)
        << line("~/.config/quorvel/quorvel.conf links to ~/pipe, which is a named pipe, not a file");
    QTest::newRow("a dangling link") << home
                                     << Problem(Kind::danglingLink, file, QStringLiteral("/home/ada/dotfiles/q.conf"))
                                     << line("~/.config/quorvel/quorvel.conf links to ~/dotfiles/q.conf, which does "
                                             "not exist");
    QTest::newRow("another user's file")
        << home << Problem(Kind::linkToOthersFile, file, QStringLiteral("/etc/passwd"))
        << line("~/.config/quorvel/quorvel.conf links to /etc/passwd, which belongs to another user");
    // A single path is enough here: the message names the place where a folder was expected and
    // mentions no link.
    QTest::newRow("a file where the folder belongs")
        << home << Problem(Kind::notAFolder, QStringLiteral("/home/ada/.config/quorvel"))
        << line("~/.config/quorvel is not a folder");
    QTest::newRow("failed, with the reason") << home << Problem::writeFailed(file, QStringLiteral("Input/output error"))
                                             << line("~/.config/quorvel/quorvel.conf could not be written "
                                                     "(Input/output error)");
    // Without a reason the parentheses disappear too, instead of staying empty.
    QTest::newRow("failed, without a reason")
        << home << Problem::writeFailed(file) << line("~/.config/quorvel/quorvel.conf could not be written");
}

void TestSettingsValueTypes::storageProblemMessage()
{
    QFETCH(QString, home);
    QFETCH(SettingsStorageProblem, problem);
    QFETCH(QString, expected);
    const QByteArray savedHome = qgetenv("HOME");
    // The row's home folder has to be in place before message() runs, since the message is
    // shortened against it.
    qputenv("HOME", home.toUtf8());

    const QString message = problem.message();

    // Restored before the comparison, because a failed QCOMPARE returns at once and would leave
    // this row's HOME to the rows after it.
    qputenv("HOME", savedHome);
    QCOMPARE(message, expected);
}

// The translation test needs an application object; nothing else does.
QTEST_GUILESS_MAIN(TestSettingsValueTypes)

#include "tst_SettingsValueTypes.moc"
