// SPDX-License-Identifier: MIT
#include "Preview/ControlComboBox.h"

#include "Preview/PreviewFonts.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/SymbolIcon.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int leftPadding = 9;
constexpr int arrowsWidth = 7;
constexpr int arrowsGap = 5;
constexpr int rightPadding = 8;
constexpr int symbolSize = 16;
constexpr qreal cornerRadius = 7.0;
/// Fewer characters than this before the ellipsis say nothing; the symbol says more.
constexpr int shortestReadablePrefix = 3;

/// What a screen reader meets: a combo box named by its accessible name (Qt's own interface names
/// a combo box by its current text on Linux, so that a reader would announce "USB Camera" with no
/// word of what it chooses), with the current entry as its value and the popup's list as its child.
class ControlComboBoxAccessible final : public QAccessibleWidget
{
public:
    explicit ControlComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return box()->accessibleName().isEmpty() ? box()->toolTip() : box()->accessibleName();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QComboBox *box() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *controlComboBoxAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1StringView(ControlComboBox::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ControlComboBoxAccessible(static_cast<QComboBox *>(object));
    return nullptr;
}

} // namespace

ControlComboBox::ControlComboBox(QWidget *parent) : QComboBox(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(controlComboBoxAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The popup shortens a name too long for the screen in the middle, where names differ least.
    view()->setTextElideMode(Qt::ElideMiddle);
    setAttribute(Qt::WA_Hover);
    // A step below the body text, as compact toolbar controls are, so the entries fit the bar.
    setFont(PreviewFonts::callout(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ControlComboBox::showEntry(int index)
{
    {
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
    // The list otherwise learns the current entry only when it opens.
    if (QItemSelectionModel *selection = view()->selectionModel())
        selection->select(model()->index(currentIndex(), modelColumn(), rootModelIndex()),
                          QItemSelectionModel::ClearAndSelect);
}

void ControlComboBox::setCompactSymbol(const QString &symbolName)
{
    m_compactSymbol = symbolName;
    update();
}

QSize ControlComboBox::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (int index = 0; index < count(); ++index)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(index)));
    return QSize(leftPadding + int(std::ceil(widest)) + arrowsGap + arrowsWidth + rightPadding, controlHeight);
}

QSize ControlComboBox::minimumSizeHint() const
{
    return QSize(leftPadding + symbolSize + arrowsGap + arrowsWidth + rightPadding, controlHeight);
}

bool ControlComboBox::showsCompactSymbol() const
{
    if (m_compactSymbol.isEmpty() || currentText().isEmpty())
        return false;
    const QString shown = shownText();
    // The ellipsis alone, or a stub of a word before it.
    return shown != currentText() && shown.size() < shortestReadablePrefix + 1;
}

QRect ControlComboBox::textRect() const
{
    return rect().adjusted(leftPadding, 0, -(arrowsGap + arrowsWidth + rightPadding), 0);
}

QString ControlComboBox::shownText() const
{
    // Camera names tend to differ at their ends ("USB Camera A", "USB Camera B"): both ends stay.
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textRect().width());
}

bool ControlComboBox::isTextShortened() const
{
    return !currentText().isEmpty() && shownText() != currentText();
}

bool ControlComboBox::event(QEvent *event)
{
    // A shortened entry is given in full under the box's own tooltip.
    if (event->type() == QEvent::ToolTip && isTextShortened()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString tip = toolTip().isEmpty() ? currentText() : toolTip() + QLatin1Char('\n') + currentText();
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QComboBox::event(event);
}

void ControlComboBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const bool dark = AppearanceColorScheme::isDark(palette());
    const QColor foreground = palette().color(QPalette::ButtonText);
    QColor fill = foreground;
    qreal fillAlpha = dark ? 0.11 : 0.06;
    if (view()->isVisible() || (underMouse() && isEnabled()))
        fillAlpha += 0.05;
    fill.setAlphaF(float(fillAlpha));
    QColor border = foreground;
    border.setAlphaF(dark ? 0.14f : 0.17f);

    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(border, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(shape, cornerRadius, cornerRadius);

    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    }

    // Up and down chevrons: a menu that opens over its current entry.
    QColor arrows = foreground;
    arrows.setAlphaF(0.7f);
    const qreal arrowsLeft = width() - rightPadding - arrowsWidth;
    const qreal middle = height() / 2.0;
    QPainterPath chevrons;
    chevrons.moveTo(arrowsLeft, middle - 1.5);
    chevrons.lineTo(arrowsLeft + arrowsWidth / 2.0, middle - 5);
    chevrons.lineTo(arrowsLeft + arrowsWidth, middle - 1.5);
    chevrons.moveTo(arrowsLeft, middle + 1.5);
    chevrons.lineTo(arrowsLeft + arrowsWidth / 2.0, middle + 5);
    chevrons.lineTo(arrowsLeft + arrowsWidth, middle + 1.5);
    painter.setPen(QPen(arrows, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevrons);

    const QRect text = textRect();
    if (currentText().isEmpty() && !m_compactSymbol.isEmpty()) {
        // Nothing to show (no entries, or none for the current value): a faint symbol says what
        // the menu is for rather than leaving an empty box.
        QColor faint = foreground;
        faint.setAlphaF(0.4f);
        SymbolIcon::paint(painter, m_compactSymbol,
                          QRectF(text.left(), (height() - symbolSize) / 2.0, symbolSize, symbolSize), faint);
        return;
    }
    if (showsCompactSymbol()) {
        const QRectF symbol(text.left(), (height() - symbolSize) / 2.0, symbolSize, symbolSize);
        SymbolIcon::paint(painter, m_compactSymbol, symbol, foreground);
        return;
    }
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
