// SPDX-License-Identifier: MIT
#include "Preview/CameraErrorView.h"

#include <utility>

// Builds the status view shown when the preview fails to start. The base class needs its content
// before this object exists, so a static function assembles it, moving retry into the button's
// action.
CameraErrorView::CameraErrorView(const QString &message, std::function<void()> retry, QWidget *parent)
    : StatusContentView(contentFor(message, std::move(retry)), parent)
{}

StatusContentView::Content CameraErrorView::contentFor(const QString &message, std::function<void()> retry)
{
    Content content;
    content.symbolName = QStringLiteral("exclamationmark.triangle");
    content.title = tr("Preview Could Not Start");
    content.message = message;
    content.buttonTitle = tr("Try Again");
    content.action = std::move(retry);
    return content;
}
