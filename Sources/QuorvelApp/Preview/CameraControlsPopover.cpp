// SPDX-License-Identifier: MIT
#include "Preview/CameraControlsPopover.h"

#include "Camera/CameraControlsModel.h"
#include "Preview/CameraControlRow.h"
#include "Preview/PreviewFonts.h"
#include "Utilities/RoundedFrameShape.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int contentMargin = 12;
constexpr int rowSpacing = 10;

/// The popover as a child of the widget it opens from (the panel's control bar lists it among its
/// children while it shows), as a popover is on other desktops' accessibility buses: a popup window
/// is no child of the application there, so a screen reader walking the panel would not find it.
class AccessiblePopover final : public QAccessibleWidget
{
public:
    explicit AccessiblePopover(CameraControlsPopover *popover) : QAccessibleWidget(popover, QAccessible::Window) {}

    QAccessibleInterface *parent() const override
    {
        if (QWidget *opener = widget()->parentWidget())
            return QAccessible::queryAccessibleInterface(opener);
        return QAccessibleWidget::parent();
    }
};

QAccessibleInterface *accessiblePopover(const QString &className, QObject *object)
{
    if (className == QLatin1String("CameraControlsPopover") && object && object->isWidgetType())
        return new AccessiblePopover(static_cast<CameraControlsPopover *>(object));
    return nullptr;
}

} // namespace

CameraControlsPopover::CameraControlsPopover(CameraControlsModel &model, QWidget *anchor, QWidget *parent)
    : QWidget(parent, Qt::Popup),
      m_model(model),
      m_anchor(anchor),
      m_title(new QLabel(tr("Picture Controls"), this)),
      m_status(new QLabel(this)),
      m_scroll(new QScrollArea(this)),
      m_rowsWidget(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_rowsWidget)),
      m_resetButton(new QPushButton(tr("Reset to Camera Defaults"), this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&accessiblePopover);
        return true;
    }();
    Q_UNUSED(factoryInstalled)
    setObjectName(QStringLiteral("cameraControlsPopover"));
    setAccessibleName(tr("Picture Controls"));
    // The colours and fonts of the preview it belongs to, which may differ from the desktop's.
    setAttribute(Qt::WA_WindowPropagation);
    // With nothing to operate (no camera, no controls), the popover itself holds the focus, so
    // that Escape still reaches it.
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(popoverWidth);

    m_title->setFont(PreviewFonts::headline(font()));
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    m_scroll->setObjectName(QStringLiteral("controlsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsWidget->setAutoFillBackground(false);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(rowSpacing);
    m_scroll->setWidget(m_rowsWidget);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    column->setSpacing(rowSpacing);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->addWidget(m_title);
    column->addWidget(m_status);
    column->addWidget(m_scroll);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    footer->addWidget(m_resetButton);
    column->addLayout(footer);

    connect(m_resetButton, &QPushButton::clicked, this, [this] { m_model.resetToDefaults(); });
    connect(&m_model, &CameraControlsModel::controlsChanged, this, &CameraControlsPopover::onControlsChanged);
    connect(&m_model, &CameraControlsModel::controlChanged, this, &CameraControlsPopover::onControlChanged);
    connect(&m_model, &CameraControlsModel::errorChanged, this, [this] {
        refreshStatus();
        if (isVisible())
            fitAndPlace();
    });
    onControlsChanged();
}

CameraControlsPopover::~CameraControlsPopover() = default;

QWidget *CameraControlsPopover::panel() const
{
    return m_anchor ? m_anchor->window() : nullptr;
}

void CameraControlsPopover::open()
{
    setAttribute(Qt::WA_NoMouseReplay, false);
    if (QWidget *window = panel(); window != m_watchedPanel) {
        if (m_watchedPanel)
            m_watchedPanel->removeEventFilter(this);
        m_watchedPanel = window;
        if (window)
            window->installEventFilter(this);
    }
    fitAndPlace();
    // Before showing, so that the popup hands the focus to it as it opens; again after, for a
    // platform that moved it elsewhere.
    focusFirstControl();
    show();
    focusFirstControl();
}

QRect CameraControlsPopover::placement(const QSize &size, const QRect &panel, const QRect &available)
{
    const QRect right(QPoint(panel.right() + 1 + gap, panel.top()), size);
    const QRect left(QPoint(panel.left() - gap - size.width(), panel.top()), size);
    QRect frame;
    if (right.right() <= available.right() - gap)
        frame = right;
    else if (left.left() >= available.left() + gap)
        frame = left;
    else
        frame = QRect(QPoint(panel.right() + 1 - gap - size.width(), panel.top() + gap), size);
    // Within the screen, and at its top left where it is larger than the screen.
    frame.moveRight(std::min(frame.right(), available.right() - gap));
    frame.moveLeft(std::max(frame.left(), available.left() + gap));
    frame.moveBottom(std::min(frame.bottom(), available.bottom() - gap));
    frame.moveTop(std::max(frame.top(), available.top() + gap));
    return frame;
}

QString CameraControlsPopover::statusText() const
{
    return m_status->isHidden() ? QString() : m_status->text();
}

void CameraControlsPopover::onControlsChanged()
{
    const bool ready = m_model.availability() == CameraControlsModel::Availability::ready;
    const QList<CameraControl> controls = ready ? m_model.controls() : QList<CameraControl>();
    // Rows that still stand for the same controls keep their widgets, so that a row being used
    // keeps the focus and a slider being dragged its grip.
    bool same = controls.size() == m_rows.size();
    for (qsizetype index = 0; same && index < controls.size(); ++index)
        same = m_rows[index]->controlId() == controls[index].id &&
               m_rows[index]->kind() == CameraControlRow::kindFor(controls[index]);
    if (same) {
        for (qsizetype index = 0; index < controls.size(); ++index)
            m_rows[index]->setControl(controls[index]);
    } else {
        rebuildRows(controls);
    }
    refreshStatus();
    refreshReset();
    if (isVisible())
        fitAndPlace();
}

void CameraControlsPopover::onControlChanged(const CameraControl &control)
{
    for (CameraControlRow *row : std::as_const(m_rows)) {
        if (row->controlId() != control.id)
            continue;
        if (row->kind() != CameraControlRow::kindFor(control)) {
            onControlsChanged();
            return;
        }
        row->setControl(control);
    }
    refreshReset();
}

void CameraControlsPopover::rebuildRows(const QList<CameraControl> &controls)
{
    std::optional<quint32> focusedId;
    const QWidget *focused = QApplication::focusWidget();
    for (CameraControlRow *row : std::as_const(m_rows)) {
        if (focused && row->isAncestorOf(focused))
            focusedId = row->controlId();
    }
    qDeleteAll(m_rows);
    m_rows.clear();

    QWidget *previous = nullptr;
    for (const CameraControl &control : controls) {
        auto *row = new CameraControlRow(control, m_rowsWidget);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
        connect(row, &CameraControlRow::valueChosen, &m_model, &CameraControlsModel::setValue);
        // Tab follows the rows down, then reaches the reset button.
        if (row->input()) {
            if (previous)
                setTabOrder(previous, row->input());
            previous = row->input();
        }
    }
    if (previous)
        setTabOrder(previous, m_resetButton);

    if (!focusedId || !isVisible())
        return;
    for (CameraControlRow *row : std::as_const(m_rows)) {
        if (row->controlId() == *focusedId && row->input() && row->input()->isEnabled()) {
            row->input()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    focusFirstControl();
}

void CameraControlsPopover::refreshStatus()
{
    using Availability = CameraControlsModel::Availability;
    QString text;
    switch (m_model.availability()) {
    case Availability::noCamera:
        text = tr("No camera is in use.");
        break;
    case Availability::loading:
        text = tr("Reading the camera's controls…");
        break;
    case Availability::noControls:
        text = tr("This camera has no adjustable picture controls.");
        break;
    case Availability::failed:
        text = m_model.errorText().isEmpty() ? tr("The camera's controls could not be opened.") : m_model.errorText();
        break;
    case Availability::ready:
        // After a write the camera refused: what went wrong, above the controls that stay usable.
        text = m_model.errorText();
        break;
    }
    m_status->setText(text);
    m_status->setHidden(text.isEmpty());
    m_scroll->setHidden(m_rows.isEmpty());
    // Read as the popover's description, so that a screen reader entering it hears the state.
    setAccessibleDescription(text);
}

void CameraControlsPopover::refreshReset()
{
    m_resetButton->setVisible(m_model.availability() == CameraControlsModel::Availability::ready);
    m_resetButton->setEnabled(m_model.canResetToDefaults());
}

void CameraControlsPopover::fitAndPlace()
{
    QWidget *window = panel();
    const QRect panelFrame = window ? window->frameGeometry() : QRect(QCursor::pos(), QSize(1, 1));
    const QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : panelFrame;

    // As tall as the controls need, scrolled where the screen is shorter than that.
    const int wanted = m_rowsWidget->sizeHint().height();
    m_scroll->setFixedHeight(wanted);
    adjustSize();
    const int tallest = std::max(0, available.height() - 2 * gap);
    if (!m_scroll->isHidden() && height() > tallest) {
        m_scroll->setFixedHeight(std::max(0, wanted - (height() - tallest)));
        adjustSize();
    }
    setGeometry(placement(size(), panelFrame, available));
}

void CameraControlsPopover::focusFirstControl()
{
    for (CameraControlRow *row : std::as_const(m_rows)) {
        if (row->input() && row->input()->isEnabled()) {
            row->input()->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    if (!m_resetButton->isHidden() && m_resetButton->isEnabled()) {
        m_resetButton->setFocus(Qt::PopupFocusReason);
        return;
    }
    setFocus(Qt::PopupFocusReason);
}

void CameraControlsPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette colors = palette();
    QColor hairline = colors.color(QPalette::WindowText);
    hairline.setAlphaF(0.25f);
    painter.fillRect(rect(), colors.color(QPalette::Window));
    painter.setPen(QPen(hairline, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(RoundedFrameShape::insideHairline(QRectF(rect())));
}

void CameraControlsPopover::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CameraControlsPopover::mousePressEvent(QMouseEvent *event)
{
    // A press outside closes the popup (below). On the button that opened it, the press must not
    // then reach the button, which would open it again.
    if (!rect().contains(event->position().toPoint()) && m_anchor && m_anchor->isVisible() &&
        QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()).contains(event->globalPosition().toPoint()))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void CameraControlsPopover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}

bool CameraControlsPopover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedPanel && isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            fitAndPlace();
            break;
        case QEvent::Hide:
            close();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
