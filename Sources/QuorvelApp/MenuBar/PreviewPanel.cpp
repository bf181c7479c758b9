// SPDX-License-Identifier: MIT
#include "MenuBar/PreviewPanel.h"

#include "Utilities/AppConstants.h"
#include "Utilities/RoundedFrameShape.h"
#include "Utilities/SymbolIcon.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

/// Near a corner, a press on one edge also takes the adjacent edge, so that the corners, which
/// are rounded away, are easy to catch.
constexpr int cornerReach = 16;
/// The close button's circle, and the margin of its hit area around it; the circle sits in the
/// corner between the panel's edge and the content's rounded frame.
constexpr int closeCircleSize = 14;
constexpr int closeHitMargin = 3;
constexpr int closeButtonSize = closeCircleSize + 2 * closeHitMargin;
constexpr int closeCircleInset = 5;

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

/// base moved towards other by amount (0 to 1).
QColor blend(const QColor &base, const QColor &other, qreal amount)
{
    return QColor::fromRgbF(base.redF() + (other.redF() - base.redF()) * amount,
                            base.greenF() + (other.greenF() - base.greenF()) * amount,
                            base.blueF() + (other.blueF() - base.blueF()) * amount);
}

QString rgba(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

} // namespace

PreviewPanel::PreviewPanel(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(AppConstants::appName);
    setMinimumSize(static_cast<int>(AppConstants::minimumPanelWidth),
                   static_cast<int>(AppConstants::minimumPanelHeight));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_closeButton = new QToolButton(this);
    m_closeButton->setIcon(SymbolIcon::icon(QStringLiteral("xmark")));
    m_closeButton->setIconSize(QSize(10, 10));
    m_closeButton->setFixedSize(closeButtonSize, closeButtonSize);
    m_closeButton->setAccessibleName(tr("Close preview"));
    m_closeButton->setToolTip(tr("Close preview"));
    m_closeButton->setCursor(Qt::ArrowCursor);
    connect(m_closeButton, &QToolButton::clicked, this, &PreviewPanel::closeRequested);
    placeCloseButton();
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
    m_closeButton->raise();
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
    QColor fill = colors.color(QPalette::Window);
    fill.setAlphaF(0.94);
    QColor hairline = colors.color(QPalette::WindowText);
    hairline.setAlphaF(0.18);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(hairline, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(RoundedFrameShape::insideHairline(QRectF(rect())), cornerRadius, cornerRadius);
}

void PreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCloseButton();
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

void PreviewPanel::updateMaterial()
{
    const QPalette colors = materialPalette();
    const QColor base = colors.color(QPalette::Window);
    const QColor text = colors.color(QPalette::WindowText);
    // Opaque, so that the content under the circle's edge does not show through it.
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { margin: %1px; padding: 0px; border: 1px solid %2;"
                                                " border-radius: %3px; background: %4; }"
                                                "QToolButton:hover { background: %5; }"
                                                "QToolButton:pressed { background: %6; }")
                                     .arg(closeHitMargin)
                                     .arg(rgba(blend(base, text, 0.3), 1.0))
                                     .arg(closeCircleSize / 2)
                                     .arg(rgba(blend(base, text, 0.06), 1.0), rgba(blend(base, text, 0.18), 1.0),
                                          rgba(blend(base, text, 0.3), 1.0)));
    update();
}

void PreviewPanel::placeCloseButton()
{
    m_closeButton->move(closeCircleInset - closeHitMargin, closeCircleInset - closeHitMargin);
    m_closeButton->raise();
}
