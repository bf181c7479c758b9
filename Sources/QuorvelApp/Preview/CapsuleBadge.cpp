// SPDX-License-Identifier: MIT
#include "Preview/CapsuleBadge.h"

#include "Preview/PreviewFonts.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {

// Paints a caption capsule from a cached image and describes it to assistive technology. A new
// text or font drops the image, and paintEvent renders another when none is left or when the
// widget's size or pixel ratio no longer matches it. Size hints and rendering share the paddings
// and dot measures below, so a badge given its hinted size has room for its whole text.
constexpr int horizontalPadding = 9;
constexpr int verticalPadding = 5;
constexpr int dotSize = 8;
constexpr int dotSpacing = 6;

const QColor capsuleColor(0, 0, 0, 107);
const QColor liveGreen(0x30, 0xd1, 0x58);

/// A badge is read by its accessible name, or its caption where it has none, in its role.
class AccessibleCapsuleBadge final : public QAccessibleWidget
{
public:
    explicit AccessibleCapsuleBadge(CapsuleBadge *badge) : QAccessibleWidget(badge, badge->accessibleRole()) {}

    // Asked of the badge each time, since setAccessibleRole may be called after the base class was
    // given its role.
    QAccessible::Role role() const override { return badge()->accessibleRole(); }

    QString text(QAccessible::Text type) const override
    {
        QString text = QAccessibleWidget::text(type);
        if (type == QAccessible::Name && text.isEmpty())
            text = badge()->text();
        return text;
    }

private:
    CapsuleBadge *badge() const { return static_cast<CapsuleBadge *>(widget()); }
};

QAccessibleInterface *accessibleBadge(const QString &className, QObject *object)
{
    // Returning null for other classes leaves them to Qt's remaining accessibility factories.
    if (className == QLatin1String("CapsuleBadge") && object && object->isWidgetType())
        return new AccessibleCapsuleBadge(static_cast<CapsuleBadge *>(object));
    return nullptr;
}

} // namespace

CapsuleBadge::CapsuleBadge(bool showsLiveDot, QFont::Weight weight, QWidget *parent)
    : QWidget(parent),
      m_showsLiveDot(showsLiveDot),
      m_weight(weight)
{
    // A function-local static runs once, so further badges do not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleBadge);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateFont();
}

void CapsuleBadge::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    // Dropped explicitly because a new text can leave the size unchanged, which paintEvent's
    // comparison would not notice.
    m_rendered = QImage();
    updateGeometry();
    update();
    // An explicit accessible name hides the text from readers, so only without one does the name
    // they hear change.
    if (accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QSize CapsuleBadge::sizeHint() const
{
    // Rounded up from the exact advance, which is what eliding compares against when painting.
    const QFontMetricsF metrics(font());
    // An advance of 41.3 gives 18 + 42 = 60, or 74 with the dot and its spacing.
    int width = 2 * horizontalPadding + int(std::ceil(metrics.horizontalAdvance(m_text)));
    if (m_showsLiveDot)
        width += dotSize + dotSpacing;
    return QSize(width, std::max(int(std::ceil(metrics.height())), dotSize) + 2 * verticalPadding);
}

QSize CapsuleBadge::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return QSize(2 * horizontalPadding + metrics.horizontalAdvance(QChar(0x2026)), sizeHint().height());
}

void CapsuleBadge::paintEvent(QPaintEvent *)
{
    const qreal ratio = devicePixelRatioF();
    if (m_rendered.isNull() || m_rendered.deviceIndependentSize() != QSizeF(size()) ||
        !qFuzzyCompare(m_rendered.devicePixelRatio(), ratio))
        m_rendered = render(ratio);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_rendered);
}

QImage CapsuleBadge::render(qreal ratio) const
{
    // Allocated in device pixels but painted in widget coordinates: a 60 by 25 badge at ratio 2
    // gets 120 by 50 pixels.
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF shape = rect();
    const qreal radius = shape.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsuleColor);
    painter.drawRoundedRect(shape, radius, radius);

    QRect content = rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
    if (m_showsLiveDot) {
        // QRect's centre is a whole number, hence the half: content 15 high from y 5 has centre
        // 12, true middle 12.5, and the dot starts at 8.5.
        const QRectF dot(content.left(), content.center().y() + 0.5 - dotSize / 2.0, dotSize, dotSize);
        painter.setBrush(liveGreen);
        painter.drawEllipse(dot);
        // Moves only the left edge, so the text is elided to the width left beside the dot.
        content.setLeft(content.left() + dotSize + dotSpacing);
    }

    painter.setPen(Qt::white);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, shown);
    return image;
}

void CapsuleBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_rendered = QImage();
    // The caption style follows the body font, which the desktop may change while the panel shows.
    if (event->type() == QEvent::ApplicationFontChange)
        updateFont();
}

void CapsuleBadge::updateFont()
{
    // Starts from the application's font, not the badge's own, which is already a caption. Setting
    // a different font sends FontChange, and changeEvent then drops the image.
    setFont(PreviewFonts::caption(QFont(), m_weight));
    updateGeometry();
}
