// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUuid>

/// One page of the first-run window, fixed once made: a symbol above a heading and a short text.
/// Each value gets an identifier of its own, so two pages with the same texts are still told apart.
struct OnboardingPage final {
    /// A page showing symbolName (one of the application's symbol names), title and message.
    OnboardingPage(const QString &symbolName, const QString &title, const QString &message)
        : symbolName(symbolName),
          title(title),
          message(message)
    {}

    const QUuid id = QUuid::createUuid();
    const QString symbolName;
    const QString title;
    const QString message;
};
