// SPDX-License-Identifier: MIT
#pragma once

#include "Preview/StatusContentView.h"

#include <functional>

/// Says that no camera is connected and offers to look again.
class NoCameraView final : public StatusContentView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoCameraView)

public:
    /// refresh runs on each press of "Refresh Cameras".
    explicit NoCameraView(std::function<void()> refresh, QWidget *parent = nullptr);

private:
    static Content contentFor(std::function<void()> refresh);
};
