// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QStringList>

class QObject;

/// The translations of the user interface: Quorvel's own catalog and Qt's, in one language.
namespace AppTranslations {

/// Where Quorvel's catalogs are looked for, in order: the folder they are installed in beside the
/// executable (a catalog dropped in there is used without a rebuild), then the ones built in.
QStringList catalogFolders();

/// Installs on the application the translators for the first of the locale's languages that
/// Quorvel has a catalog for, and Qt's own for that language (its standard buttons and context
/// menus), so that the windows never mix two languages. A list that reaches English, the
/// language of the texts in the sources, first stays English. The translators belong to owner;
/// returns the catalog files loaded.
QStringList install(QObject &owner, const QLocale &locale = QLocale::system(),
                    const QStringList &folders = catalogFolders());

} // namespace AppTranslations
