// SPDX-License-Identifier: MIT
#include "Preview/NoCameraView.h"

#include <utility>

// Fills the shared status content with the no-camera wording and hands it the caller's refresh
// callback as its button action; contentFor is static because it runs before the base class is
// constructed.
NoCameraView::NoCameraView(std::function<void()> refresh, QWidget *parent)
    : StatusContentView(contentFor(std::move(refresh)), parent)
{}

StatusContentView::Content NoCameraView::contentFor(std::function<void()> refresh)
{
    Content content;
    content.symbolName = QStringLiteral("web.camera");
    content.title = tr("No Camera Found");
    content.message = tr("Connect a built-in or USB camera: it appears here as soon as it is plugged in.");
    content.buttonTitle = tr("Refresh Cameras");
    content.action = std::move(refresh);
    return content;
}
