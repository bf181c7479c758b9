// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/StringEnum.h"

#include <optional>

/// A two-valued colour scheme that a window can prefer.
enum class ColorScheme { light, dark };

/// The colour scheme of the application's own windows.
enum class AppAppearance { system, light, dark };

template <>
struct StringEnumTraits<AppAppearance> {
    static constexpr const char *context = "AppAppearance";
    static constexpr std::array<StringEnumCase<AppAppearance>, 3> cases{{
        {AppAppearance::system, "system", QT_TRANSLATE_NOOP("AppAppearance", "Follow System")},
        {AppAppearance::light, "light", QT_TRANSLATE_NOOP("AppAppearance", "Light")},
        {AppAppearance::dark, "dark", QT_TRANSLATE_NOOP("AppAppearance", "Dark")},
    }};
};

/// The scheme a window should prefer; none leaves it following the desktop.
constexpr std::optional<ColorScheme> colorScheme(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::light:
        return ColorScheme::light;
    case AppAppearance::dark:
        return ColorScheme::dark;
    case AppAppearance::system:
        break;
    }
    return std::nullopt;
}
