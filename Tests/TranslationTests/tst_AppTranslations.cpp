// SPDX-License-Identifier: MIT
// The catalogs the application loads for a locale: the real German one built into the
// application, Qt's own beside it, and a catalog in the installed folder before the built-in one.
#include "App/AppTranslations.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Installs the catalogs for a locale and checks the result in two ways: by the list of files that
// AppTranslations::install returns, and by looking up one text of the application and one of Qt.
// Translators act on the whole application, so each one is tied to an owner object whose end takes
// it away again. Without that, one row's language would carry over into the next.
class TestAppTranslations final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsTheLocale_data();
    void followsTheLocale();
    void prefersTheInstalledFolder();
};

namespace {

QString appText()
{
    // Context and source text together are the key into the catalog. Without a match translate
    // returns the source text, which is how the tests recognise English.
    return QCoreApplication::translate("SettingsWindowController", "%1 Settings");
}

QString qtText()
{
    // This text comes from Qt's own catalog, so it shows whether that one was loaded beside the
    // application's.
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

} // namespace

void TestAppTranslations::followsTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expectedAppText");
    QTest::addColumn<QString>("expectedQtText");

    QTest::newRow("German") << QStringLiteral("de_DE") << QStringLiteral("%1-Einstellungen")
                            << QStringLiteral("Abbrechen");
    // The regional variants expect the same texts as de_DE.
    QTest::newRow("Austrian German") << QStringLiteral("de_AT") << QStringLiteral("%1-Einstellungen")
                                     << QStringLiteral("Abbrechen");
    QTest::newRow("Swiss German") << QStringLiteral("de_CH") << QStringLiteral("%1-Einstellungen")
                                  << QStringLiteral("Abbrechen");
    QTest::newRow("English") << QStringLiteral("en_US") << QStringLiteral("%1 Settings") << QStringLiteral("Cancel");
    QTest::newRow("C") << QStringLiteral("C") << QStringLiteral("%1 Settings") << QStringLiteral("Cancel");
    // Qt has French, Quorvel has not: the buttons stay English like the rest.
    QTest::newRow("no catalog") << QStringLiteral("fr_FR") << QStringLiteral("%1 Settings") << QStringLiteral("Cancel");
}

void TestAppTranslations::followsTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expectedAppText);
    QFETCH(QString, expectedQtText);

    {
        // The inner block ends the owner's life before the last two checks.
        QObject owner;
        const QStringList loaded = AppTranslations::install(owner, QLocale(locale));
        QCOMPARE(appText(), expectedAppText);
        QCOMPARE(qtText(), expectedQtText);
        // Either both catalogs are loaded or neither. French must give 0 here, not 1 for Qt's
        // alone.
        QCOMPARE(loaded.size(), expectedAppText == QStringLiteral("%1 Settings") ? 0 : 2);
    }
    // The translators go with their owner.
    QCOMPARE(appText(), QStringLiteral("%1 Settings"));
    QCOMPARE(qtText(), QStringLiteral("Cancel"));
}

void TestAppTranslations::prefersTheInstalledFolder()
{
    const QTemporaryDir installed;
    const QTemporaryDir empty;
    QVERIFY(installed.isValid() && empty.isValid());
    const QString copy = installed.filePath(QStringLiteral("quorvel_de.qm"));
    // The copy has the same content as the built-in catalog, so the texts could not tell them
    // apart and the returned path has to.
    QVERIFY(QFile::copy(QStringLiteral(":/i18n/quorvel_de.qm"), copy));

    QObject owner;
    QStringList loaded =
        AppTranslations::install(owner, QLocale(QStringLiteral("de_DE")), {installed.path(), QStringLiteral(":/i18n")});
    // value() gives an empty string for a missing entry, so a short list fails the check instead
    // of stopping the program.
    QCOMPARE(loaded.value(0), copy);
    QVERIFY(loaded.value(1).endsWith(QStringLiteral("/qtbase_de.qm")));

    // The first owner is still alive with its German texts, so again it is the path that shows
    // where this catalog came from.
    QObject other;
    loaded =
        AppTranslations::install(other, QLocale(QStringLiteral("de_DE")), {empty.path(), QStringLiteral(":/i18n")});
    QCOMPARE(loaded.value(0), QStringLiteral(":/i18n/quorvel_de.qm"));
    QCOMPARE(appText(), QStringLiteral("%1-Einstellungen"));
}

QTEST_GUILESS_MAIN(TestAppTranslations)
#include "tst_AppTranslations.moc"
