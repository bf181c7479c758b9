// SPDX-License-Identifier: MIT
#include "App/AppTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {

const QString catalogName = QStringLiteral("quorvel");

/// The translator of the catalog for language in the first folder that has one; null if none does.
std::unique_ptr<QTranslator> loadCatalog(const QString &name, const QLocale &language, const QStringList &folders)
{
    for (const QString &folder : folders) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(language, name, QStringLiteral("_"), folder))
            return translator;
    }
    return nullptr;
}

} // namespace

QStringList AppTranslations::catalogFolders()
{
    return {QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                QStringLiteral(QUORVEL_TRANSLATIONS_FROM_BINARY),
            QStringLiteral(":/i18n")};
}

QStringList AppTranslations::install(QObject &owner, const QLocale &locale, const QStringList &folders)
{
    // Each of the user's languages in turn, rather than QTranslator's own walk through the list,
    // which would skip an English that comes before German.
    for (const QString &name : locale.uiLanguages()) {
        const QLocale language(name);
        if (language.language() == QLocale::English || language.language() == QLocale::C)
            return {};
        std::unique_ptr<QTranslator> own = loadCatalog(catalogName, language, folders);
        if (!own)
            continue;
        std::unique_ptr<QTranslator> qt =
            loadCatalog(QStringLiteral("qtbase"), language, {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
        QStringList loaded;
        for (QTranslator *translator : {own.release(), qt.release()}) {
            if (!translator)
                continue;
            translator->setParent(&owner);
            QCoreApplication::installTranslator(translator);
            loaded.append(translator->filePath());
        }
        return loaded;
    }
    return {};
}
