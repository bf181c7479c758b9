// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/StringEnum.h"

/// How much resolution the camera session asks for.
enum class PreviewQuality { efficient, balanced, high };

template <>
struct StringEnumTraits<PreviewQuality> {
    // The same context string as in the entries below, so that a label is looked up where lupdate
    // filed it.
    static constexpr const char *context = "PreviewQuality";
    // The count must grow along with the enum, with one entry for each quality.
    static constexpr std::array<StringEnumCase<PreviewQuality>, 3> cases{{
        {PreviewQuality::efficient, "efficient", QT_TRANSLATE_NOOP("PreviewQuality", "Efficient")},
        {PreviewQuality::balanced, "balanced", QT_TRANSLATE_NOOP("PreviewQuality", "Balanced")},
        {PreviewQuality::high, "high", QT_TRANSLATE_NOOP("PreviewQuality", "High")},
    }};
};
