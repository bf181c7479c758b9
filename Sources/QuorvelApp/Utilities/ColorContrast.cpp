// SPDX-License-Identifier: MIT
#include "Utilities/ColorContrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Measures contrast by undoing the sRGB transfer curve of each channel, weighting the results into
// one luminance and dividing the lighter by the darker. On top of that, readableFaded() searches
// for a faint blend of text that still passes, building candidates with blended() and testing them
// with ratio().
double linear(float channel)
{
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

namespace ColorContrast {

// The order of the arguments does not matter. Adding 0.05 keeps black from dividing by zero: white
// on black gives 1.05 / 0.05 = 21.
double ratio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor blended(const QColor &text, const QColor &background, double opacity)
{
    const QColor top = text.toRgb();
    const QColor bottom = background.toRgb();
    const auto mix = [opacity](float over, float under) { return float(under + (over - under) * opacity); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

QColor readableFaded(const QColor &text, const QList<QColor> &backgrounds, double opacity, double minimumRatio)
{
    // Must come before the candidates are built, since they blend towards the first background.
    if (backgrounds.isEmpty())
        return text;
    const auto readable = [&](const QColor &candidate) {
        return std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                           [&](const QColor &background) { return ratio(candidate, background) >= minimumRatio; });
    };
    // Measured as it is drawn, in eight bits a channel, so that rounding cannot take it below.
    const auto at = [&](double candidateOpacity) {
        return QColor(blended(text, backgrounds.first(), candidateOpacity).rgb());
    };
    // Contrast grows with opacity, so the weakest that is still readable is found by halving.
    double low = std::clamp(opacity, 0.0, 1.0);
    if (readable(at(low)))
        return at(low);
    if (!readable(at(1.0)))
        return text;
    double high = 1.0;
    // Throughout the loop low is unreadable and high readable, so returning high is sure to pass.
    // Twenty halvings narrow the gap to under a millionth, far finer than an eight-bit step.
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        (readable(at(middle)) ? high : low) = middle;
    }
    return at(high);
}

} // namespace ColorContrast
