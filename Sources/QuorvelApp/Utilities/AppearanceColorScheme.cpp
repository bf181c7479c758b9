// SPDX-License-Identifier: MIT
#include "Utilities/AppearanceColorScheme.h"

#include <QWidget>

namespace {

// Holds a light and a dark colour table and expands the chosen one into a QPalette for the active,
// inactive and disabled groups. apply() first turns the appearance into an optional scheme: with
// one, the widget gets the matching palette, without one an empty palette. The tables are filled
// by position and every field has the same type, so reordering the fields here without reordering
// both tables still compiles but swaps colours. isDark() stands apart from the tables and judges
// whatever palette it is given.
struct SchemeColors {
    QColor window;
    QColor windowText;
    QColor base;
    QColor alternateBase;
    QColor button;
    QColor light;
    QColor midlight;
    QColor mid;
    QColor dark;
    QColor shadow;
    QColor accent;
    QColor link;
    QColor toolTipBase;
    QColor toolTipText;
};

/// Both schemes share one accent, the blue that GNOME and most Linux themes use for selection.
const QColor accentBlue(0x35, 0x84, 0xe4);

const SchemeColors lightColors{
    QColor(0xf2, 0xf2, 0xf3),
    QColor(0x1d, 0x1d, 0x1f),
    QColor(0xff, 0xff, 0xff),
    QColor(0xf6, 0xf6, 0xf7),
    QColor(0xfa, 0xfa, 0xfb),
    QColor(0xff, 0xff, 0xff),
    QColor(0xe9, 0xe9, 0xeb),
    QColor(0xc4, 0xc4, 0xc8),
    QColor(0x9a, 0x9a, 0x9f),
    QColor(0x55, 0x55, 0x5a),
    accentBlue,
    QColor(0x1a, 0x5f, 0xb4),
    QColor(0xff, 0xff, 0xff),
    QColor(0x1d, 0x1d, 0x1f),
};

const SchemeColors darkColors{
    QColor(0x24, 0x24, 0x27),
    QColor(0xf2, 0xf2, 0xf4),
    QColor(0x1b, 0x1b, 0x1d),
    QColor(0x2a, 0x2a, 0x2d),
    QColor(0x35, 0x35, 0x39),
    QColor(0x48, 0x48, 0x4d),
    QColor(0x3d, 0x3d, 0x42),
    QColor(0x2c, 0x2c, 0x30),
    QColor(0x16, 0x16, 0x18),
    QColor(0x00, 0x00, 0x00),
    accentBlue,
    QColor(0x78, 0xae, 0xed),
    QColor(0x31, 0x31, 0x35),
    QColor(0xf2, 0xf2, 0xf4),
};

// Moves each channel linearly from one colour to the other: an amount of 0 gives from, 1 gives to.
// Alpha is not carried over, so the result is opaque. For disabled text in the light scheme, red
// goes from 29 towards 242 by 0.55, about 146.
QColor mixed(const QColor &from, const QColor &to, qreal amount)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

QPalette paletteFrom(const SchemeColors &colors)
{
    QPalette palette;
    // setColor() with a group changes that group alone, so every role is set three times. A role
    // left out here would stay unset and be filled from the inherited palette, mixing foreign
    // colours into the scheme.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        // Disabled text sits halfway to its background, readable but clearly out of use.
        const QColor text = disabled ? mixed(colors.windowText, colors.window, 0.55) : colors.windowText;
        palette.setColor(group, QPalette::Window, colors.window);
        palette.setColor(group, QPalette::WindowText, text);
        // A disabled field takes the window colour, so it no longer stands out as a place to type.
        palette.setColor(group, QPalette::Base, disabled ? colors.window : colors.base);
        palette.setColor(group, QPalette::AlternateBase, colors.alternateBase);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Button, colors.button);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, Qt::white);
        palette.setColor(group, QPalette::Light, colors.light);
        palette.setColor(group, QPalette::Midlight, colors.midlight);
        palette.setColor(group, QPalette::Mid, colors.mid);
        palette.setColor(group, QPalette::Dark, colors.dark);
        palette.setColor(group, QPalette::Shadow, colors.shadow);
        // A disabled selection turns to the scheme's grey, so the accent marks only selections in
        // enabled widgets.
        palette.setColor(group, QPalette::Highlight, disabled ? colors.mid : colors.accent);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, colors.link);
        palette.setColor(group, QPalette::LinkVisited, colors.link);
        palette.setColor(group, QPalette::ToolTipBase, colors.toolTipBase);
        palette.setColor(group, QPalette::ToolTipText, colors.toolTipText);
        // Built from windowText rather than the group's text, so that the disabled group does not
        // fade it twice. The alpha lets whatever field lies behind show through.
        QColor placeholder = colors.windowText;
        placeholder.setAlphaF(0.45f);
        palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    return palette;
}

} // namespace

namespace AppearanceColorScheme {

QPalette palette(ColorScheme scheme)
{
    return paletteFrom(scheme == ColorScheme::dark ? darkColors : lightColors);
}

void apply(QWidget &widget, AppAppearance appearance)
{
    const std::optional<ColorScheme> scheme = colorScheme(appearance);
    // A palette that sets nothing makes the widget inherit again, from its parent or the desktop.
    widget.setPalette(scheme ? palette(*scheme) : QPalette());
}

bool isDark(const QPalette &palette)
{
    // Comparing the two colours instead of testing against a fixed threshold also works for
    // desktop palettes. The dark scheme has a window lightness of about 0.15 against 0.95 for its
    // text, hence true; equal values count as light.
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

} // namespace AppearanceColorScheme
