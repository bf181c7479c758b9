// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

/// The text styles of the preview, derived from the desktop's body font so that they follow the
/// user's font and size: caption and callout a step below it, headline bold.
namespace PreviewFonts {

QFont caption(const QFont &body, QFont::Weight weight = QFont::Normal);
QFont callout(const QFont &body);
QFont headline(const QFont &body);

} // namespace PreviewFonts
