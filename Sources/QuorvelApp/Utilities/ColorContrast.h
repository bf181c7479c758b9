// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>

/// Contrast between colours as the Web Content Accessibility Guidelines measure it, the measure
/// that screen-reader users and accessibility checkers hold text to.
namespace ColorContrast {

/// The contrast ratio between two opaque colours, from 1 (the same) to 21 (black on white).
double ratio(const QColor &first, const QColor &second);

/// text faded towards background by opacity, as an opaque colour.
QColor blended(const QColor &text, const QColor &background, double opacity);

/// text faded towards the first background at opacity, or made stronger than that, as little as
/// needed, until it reaches minimumRatio against every background; text itself when even that
/// falls short.
QColor readableFaded(const QColor &text, const QList<QColor> &backgrounds, double opacity, double minimumRatio);

} // namespace ColorContrast
