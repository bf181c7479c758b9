// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/AppAppearance.h"

#include <QPalette>

class QWidget;

/// Turns the appearance setting into colours: a light or a dark palette of the application's own,
/// or the desktop's palette when the setting follows the system.
namespace AppearanceColorScheme {

/// The application's palette for scheme.
QPalette palette(ColorScheme scheme);

/// Gives widget and everything inside it the palette that appearance asks for. For system, the
/// widget takes no palette of its own again and so follows the desktop's, changes included.
void apply(QWidget &widget, AppAppearance appearance);

/// Whether text is drawn light on dark in palette.
bool isDark(const QPalette &palette);

} // namespace AppearanceColorScheme
