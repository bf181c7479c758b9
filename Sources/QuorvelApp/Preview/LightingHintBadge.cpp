// SPDX-License-Identifier: MIT
#include "Preview/LightingHintBadge.h"

#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraControlsModel.h"
#include "Preview/PreviewFonts.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Shows a lighting verdict as two lines of text in a capsule and keeps the advice in step with the
// camera's controls. Changes of verdict, model or control all lead to updateTexts(), which picks
// the texts and, only if they differ from those held, stores them, repaints, and hides, shows or
// renames the badge. sizeForWidth() measures with the fonts and paddings that painting uses, so
// the text wraps alike in both.
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int lineSpacing = 1;
constexpr qreal cornerRadius = 10;
/// Darker than the other badges: two lines of small white text over a bright, washed-out
/// picture (the very case the hint is for) need it to keep their contrast.
const QColor capsuleColor(0, 0, 0, 166);

/// The wrapping used for measuring and for painting alike.
constexpr int adviceFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

class AccessibleLightingHint final : public QAccessibleWidget
{
public:
    explicit AccessibleLightingHint(LightingHintBadge *badge) : QAccessibleWidget(badge, QAccessible::Notification) {}

    QString text(QAccessible::Text type) const override
    {
        const auto *badge = static_cast<const LightingHintBadge *>(widget());
        // The name is put together when asked for, so it follows the texts without being stored.
        // With no title, the widget's ordinary name applies.
        if (type == QAccessible::Name && !badge->title().isEmpty())
            return badge->title() + QStringLiteral(". ") + badge->advice();
        return QAccessibleWidget::text(type);
    }
};

QAccessibleInterface *accessibleHint(const QString &className, QObject *object)
{
    if (className == QLatin1String("LightingHintBadge") && object && object->isWidgetType())
        return new AccessibleLightingHint(static_cast<LightingHintBadge *>(object));
    // Null leaves other objects to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

LightingHintBadge::LightingHintBadge(QWidget *parent) : QWidget(parent)
{
    // The factory serves the whole process; the static's initialiser runs just once, with the
    // first badge made.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessibleHint);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateFonts();
    hide();
}

void LightingHintBadge::setVerdict(LightingVerdict verdict)
{
    if (m_verdict == verdict)
        return;
    m_verdict = verdict;
    updateTexts();
}

void LightingHintBadge::setCameraControls(CameraControlsModel *model)
{
    if (m_cameraControls == model)
        return;
    // Without this, a model no longer in use would go on triggering updates of the texts.
    if (m_cameraControls)
        disconnect(m_cameraControls, nullptr, this, nullptr);
    m_cameraControls = model;
    if (model) {
        connect(model, &CameraControlsModel::controlsChanged, this, &LightingHintBadge::updateTexts);
        connect(model, &CameraControlsModel::controlChanged, this, [this](const CameraControl &control) {
            if (control.id == CameraControlCatalog::backlightCompensation)
                updateTexts();
        });
    }
    // The new camera may differ in its backlight control, so the advice can change while the
    // verdict stays the same.
    updateTexts();
}

bool LightingHintBadge::backlightCompensationCanHelp() const
{
    if (!m_cameraControls || m_cameraControls->availability() != CameraControlsModel::Availability::ready)
        return false;
    const QList<CameraControl> controls = m_cameraControls->controls();
    return std::any_of(controls.cbegin(), controls.cend(), [](const CameraControl &control) {
        // The advice is given only while it can be followed: the control is writable, not grabbed
        // and still at 0. Once its value is 1, the next update falls back to the advice from
        // LightingCheck.
        return control.id == CameraControlCatalog::backlightCompensation && control.isWritable() &&
               !control.flags.testFlag(CameraControl::grabbed) && control.value == 0;
    });
}

void LightingHintBadge::updateTexts()
{
    const QString title = LightingCheck::title(m_verdict);
    const QString advice = m_verdict == LightingVerdict::backlit && backlightCompensationCanHelp()
                               ? tr("Turn on Backlight Compensation in Picture Controls.")
                               : LightingCheck::advice(m_verdict);
    // Compares the texts, not the verdict, because a control's change arrives with the verdict
    // unchanged and often alters nothing shown.
    if (title == m_title && advice == m_advice)
        return;
    m_title = title;
    m_advice = advice;
    updateGeometry();
    update();
    if (m_verdict == LightingVerdict::fine) {
        hide();
        return;
    }
    // Tests the badge's own hidden state, not isVisible(), which would also be false while a
    // parent is hidden.
    if (isHidden()) {
        // Showing it tells assistive technology that it appeared, with its name.
        show();
        return;
    }
    // One hint giving way to another: the same notification, renamed.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QSize LightingHintBadge::sizeForWidth(int maxWidth) const
{
    const QFontMetrics titleMetrics(m_titleFont);
    const QFontMetrics adviceMetrics(font());
    // A maxWidth of 220 leaves 200 for the text; one below the paddings gives 1, never a negative
    // width.
    const int textWidth = std::max(1, maxWidth - 2 * horizontalPadding);
    // The height of 10000 is only a generous limit; the wrapped text decides the height returned.
    const QRect title =
        titleMetrics.boundingRect(QRect(0, 0, textWidth, 10000), Qt::AlignLeft | Qt::TextWordWrap, m_title);
    const QRect advice = adviceMetrics.boundingRect(QRect(0, 0, textWidth, 10000), adviceFlags, m_advice);
    // Texts 90 and 150 wide give a badge of 150 + 20 = 170. A word too long to wrap can measure
    // wider than textWidth, and the inner limit then holds the badge to that width plus paddings.
    const int width = std::min(textWidth, std::max(title.width(), advice.width())) + 2 * horizontalPadding;
    const int height = title.height() + lineSpacing + advice.height() + 2 * verticalPadding;
    return QSize(width, height);
}

QSize LightingHintBadge::sizeHint() const
{
    // Unbounded, it would run the advice along one line.
    return sizeForWidth(QWIDGETSIZE_MAX / 2);
}

QRect LightingHintBadge::contentRect() const
{
    // Takes off the paddings sizeForWidth() added, leaving the text the width it was measured for.
    return rect().adjusted(horizontalPadding, verticalPadding, -horizontalPadding, -verticalPadding);
}

void LightingHintBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(capsuleColor);
    // A badge only 16 high gets a radius of 8, so the corners never exceed a half circle.
    const qreal radius = std::min<qreal>(cornerRadius, height() / 2.0);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);

    const QRect content = contentRect();
    painter.setPen(Qt::white);
    painter.setFont(m_titleFont);
    QRect titleArea;
    // Reports the area the wrapped title took, which places the advice: under a title 14 high it
    // starts 15 below the content's top.
    painter.drawText(content, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_title, &titleArea);
    painter.setFont(font());
    painter.drawText(content.adjusted(0, titleArea.height() + lineSpacing, 0, 0), adviceFlags, m_advice);
}

void LightingHintBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // FontChange is left out on purpose: setFont() in updateFonts() sends it, and answering it
    // would call back into updateFonts().
    if (event->type() == QEvent::ApplicationFontChange)
        updateFonts();
}

void LightingHintBadge::updateFonts()
{
    // Starts from the application's font; starting from font() would apply the caption style to
    // its own result at each change.
    setFont(PreviewFonts::caption(QFont()));
    m_titleFont = PreviewFonts::caption(QFont(), QFont::Bold);
    updateGeometry();
}
