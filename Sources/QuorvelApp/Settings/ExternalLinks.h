// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

/// The addresses the settings pages hand to the desktop: which texts count as web addresses, and
/// the product's website and support links built from the constants.
namespace ExternalLinks {

/// text as a web address, when it parses strictly as a URL whose scheme is exactly http or https
/// (in any letter case) and which names a host; an empty URL otherwise. Placeholders, other schemes
/// (ftp:, javascript:, httpx:) and text that is not an address are all refused.
QUrl webAddress(const QString &text);

/// The website link: text when it is a web address, else the product's fallback website.
QUrl website(const QString &text);

/// The support link: "mailto:" directly followed by address, with nothing else added.
QUrl supportEmail(const QString &address);

} // namespace ExternalLinks
