// SPDX-License-Identifier: MIT
#pragma once

/// A size in screen points; the stored size of the preview panel.
struct CGSizeValue final {
    double width = 0.0;
    double height = 0.0;

    friend constexpr bool operator==(const CGSizeValue &, const CGSizeValue &) = default;
};
