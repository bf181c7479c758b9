// SPDX-License-Identifier: MIT
#include "MenuBar/PreviewPanel.h"

#include "Utilities/AppConstants.h"
#include "Utilities/RoundedFrameShape.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace {

/// Near a corner, a press on one edge also takes the adjacent edge, so that the corners, which
/// are rounded away, are easy to catch.
constexpr int cornerReach = 16;

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    const bool top = edges.testFlag(Qt::TopEdge);
    const bool bottom = edges.testFlag(Qt::BottomEdge);
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

/// A top-level QWidget reads to screen readers as an anonymous filler; the panel is a window.
QAccessibleInterface *panelAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("PreviewPanel") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

} // namespace

PreviewPanel::PreviewPanel(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(AppConstants::appName);
    setMinimumSize(static_cast<int>(AppConstants::minimumPanelWidth),
                   static_cast<int>(AppConstants::minimumPanelHeight));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    updateMaterial();
}

PreviewPanel::~PreviewPanel() = default;

void PreviewPanel::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
        content->installEventFilter(this);
        content->show();
    }
    updateMaterial();
}

Qt::Edges PreviewPanel::resizeEdgesAt(const QPoint &pos) const
{
    if (!rect().contains(pos))
        return {};
    const bool nearLeft = pos.x() < resizeMargin;
    const bool nearRight = pos.x() >= width() - resizeMargin;
    const bool nearTop = pos.y() < resizeMargin;
    const bool nearBottom = pos.y() >= height() - resizeMargin;

    Qt::Edges edges;
    if (nearLeft || nearRight) {
        edges |= nearLeft ? Qt::LeftEdge : Qt::RightEdge;
        if (pos.y() < cornerReach)
            edges |= Qt::TopEdge;
        else if (pos.y() >= height() - cornerReach)
            edges |= Qt::BottomEdge;
    }
    if (nearTop || nearBottom) {
        edges |= nearTop ? Qt::TopEdge : Qt::BottomEdge;
        if (pos.x() < cornerReach)
            edges |= Qt::LeftEdge;
        else if (pos.x() >= width() - cornerReach)
            edges |= Qt::RightEdge;
    }
    return edges;
}

QPalette PreviewPanel::materialPalette() const
{
    // The content may take a colour scheme of its own (the appearance setting); the material
    // under it follows that scheme rather than the desktop's.
    return m_content ? m_content->palette() : palette();
}

bool PreviewPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::PaletteChange)
            updateMaterial();
        return false;
    }
    if (watched != m_watchedWindow)
        return false;

    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::NoButton)
            updateResizeCursor(resizeEdgesAt(mouse->position().toPoint()));
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = resizeEdgesAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && edges && m_watchedWindow->startSystemResize(edges))
            return true;
        break;
    }
    case QEvent::Leave:
        updateResizeCursor({});
        break;
    default:
        break;
    }
    return false;
}

void PreviewPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        updateMaterial();
}

void PreviewPanel::paintEvent(QPaintEvent *)
{
    const QPalette colors = materialPalette();
    // Opaque: what lies behind the panel never shows through its frame or its control bar.
    const QColor fill = colors.color(QPalette::Window);
    QColor hairline = colors.color(QPalette::WindowText);
    hairline.setAlphaF(0.18);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hairline, 1.0));
    painter.setBrush(fill);
    const QRectF outline = RoundedFrameShape::insideHairline(QRectF(rect()));
    if (m_composited) {
        painter.drawRoundedRect(outline, cornerRadius, cornerRadius);
    } else {
        // Without a compositor transparent pixels show as black: the panel is square, like every
        // other window on such a desktop, and its corners still take the presses that resize it.
        painter.fillRect(rect(), fill);
        painter.drawRect(outline);
    }
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void PreviewPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
}

void PreviewPanel::closeEvent(QCloseEvent *event)
{
    // Closing means hiding: the panel is kept for the next showing.
    event->ignore();
    Q_EMIT closeRequested();
    if (isVisible())
        hide();
}

void PreviewPanel::mousePressEvent(QMouseEvent *event)
{
    // Only presses that no child control took arrive here: the background drags the panel.
    if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PreviewPanel::watchWindow()
{
    QWindow *window = windowHandle();
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    if (window)
        window->installEventFilter(this);
}

void PreviewPanel::updateResizeCursor(Qt::Edges edges)
{
    if (edges == m_cursorEdges)
        return;
    m_cursorEdges = edges;
    if (edges)
        setCursor(cursorFor(edges));
    else
        unsetCursor();
}

void PreviewPanel::setComposited(bool composited)
{
    if (composited == m_composited)
        return;
    m_composited = composited;
    update();
}

void PreviewPanel::updateMaterial()
{
    update();
}
