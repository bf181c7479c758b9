// SPDX-License-Identifier: MIT
#include "Settings/ExternalLinks.h"

#include "Utilities/AppConstants.h"

namespace ExternalLinks {

QUrl webAddress(const QString &text)
{
    // Strict parsing refuses what a tolerant parse would quietly repair (spaces, stray brackets),
    // so a placeholder or a sentence never turns into an address the browser then guesses at.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme();
    const bool isWeb = scheme.compare(QLatin1StringView("http"), Qt::CaseInsensitive) == 0 ||
                       scheme.compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0;
    if (!isWeb || url.host().isEmpty())
        return {};
    return url;
}

QUrl website(const QString &text)
{
    const QUrl url = webAddress(text);
    return url.isEmpty() ? QUrl(AppConstants::websiteFallbackURLString) : url;
}

QUrl supportEmail(const QString &address)
{
    return QUrl(QStringLiteral("mailto:") + address);
}

} // namespace ExternalLinks
