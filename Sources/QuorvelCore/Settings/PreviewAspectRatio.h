// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/StringEnum.h"

#include <optional>

/// The frame into which the preview picture is fitted.
enum class PreviewAspectRatio { native, sixteenNine, fourThree, square };

template <>
struct StringEnumTraits<PreviewAspectRatio> {
    // Must equal the context in the QT_TRANSLATE_NOOP entries below, under which lupdate files the
    // labels.
    static constexpr const char *context = "PreviewAspectRatio";
    // A new enumerator needs its own entry and a higher count here; more entries than the count do
    // not compile.
    static constexpr std::array<StringEnumCase<PreviewAspectRatio>, 4> cases{{
        {PreviewAspectRatio::native, "native", QT_TRANSLATE_NOOP("PreviewAspectRatio", "Camera Native")},
        {PreviewAspectRatio::sixteenNine, "sixteenNine", QT_TRANSLATE_NOOP("PreviewAspectRatio", "16:9")},
        {PreviewAspectRatio::fourThree, "fourThree", QT_TRANSLATE_NOOP("PreviewAspectRatio", "4:3")},
        {PreviewAspectRatio::square, "square", QT_TRANSLATE_NOOP("PreviewAspectRatio", "1:1")},
    }};
};

/// Width divided by height; none keeps the camera's own proportions.
constexpr std::optional<double> numericValue(PreviewAspectRatio ratio)
{
    switch (ratio) {
    case PreviewAspectRatio::sixteenNine:
        // Floating-point operands matter: 16.0 / 9.0 is about 1.78, while 16 / 9 would give 1.
        return 16.0 / 9.0;
    case PreviewAspectRatio::fourThree:
        return 4.0 / 3.0;
    case PreviewAspectRatio::square:
        return 1.0;
    // Leaves the switch for the empty optional, so callers must check for a value before using the
    // ratio.
    case PreviewAspectRatio::native:
        break;
    }
    return std::nullopt;
}
