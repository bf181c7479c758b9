// SPDX-License-Identifier: MIT
#pragma once

#include "Preview/StatusContentView.h"

#include <functional>

/// Says that the preview could not start, with the camera manager's message, and offers to try
/// again.
class CameraErrorView final : public StatusContentView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraErrorView)

public:
    /// message is shown as it is; retry runs on each press of "Try Again".
    CameraErrorView(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);

private:
    static Content contentFor(const QString &message, std::function<void()> retry);
};
