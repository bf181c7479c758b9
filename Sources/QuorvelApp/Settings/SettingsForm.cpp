// SPDX-License-Identifier: MIT
#include "Settings/SettingsForm.h"

#include "Preview/PreviewFonts.h"
#include "Utilities/ColorContrast.h"
#include "Utilities/RoundedFrameShape.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int sectionRadius = 8;
constexpr int rowHorizontalMargin = 12;
constexpr int rowVerticalMargin = 8;
constexpr int minimumRowHeight = 36;
/// The secondary colour: the text colour at this opacity, or stronger where that is too faint.
constexpr double secondaryOpacity = 0.62;
/// What the accessibility guidelines ask of body text.
constexpr double minimumTextContrast = 4.5;

/// The group's box: a step off the window's background towards the text colour, so that it reads
/// as inset in light and dark palettes alike.
QColor sectionFill(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const double amount = 0.045;
    return QColor::fromRgbF(float(window.redF() + (text.redF() - window.redF()) * amount),
                            float(window.greenF() + (text.greenF() - window.greenF()) * amount),
                            float(window.blueF() + (text.blueF() - window.blueF()) * amount));
}

QColor hairline(const QPalette &palette)
{
    QColor line = palette.color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    return line;
}

/// Re-applies the secondary colour to a label whenever its palette changes.
class SecondaryColorFollower final : public QObject
{
public:
    explicit SecondaryColorFollower(QLabel &label) : QObject(&label), m_label(label) { apply(); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_label && !m_applying &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange))
            apply();
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        // The label's own text colour is set here, so the one to follow is its surroundings'.
        QPalette palette = m_label.palette();
        const QWidget *surroundings = m_label.parentWidget();
        palette.setColor(QPalette::WindowText,
                         SettingsFormText::secondaryColor(surroundings ? surroundings->palette() : palette));
        m_label.setPalette(palette);
        m_applying = false;
    }

    QLabel &m_label;
    bool m_applying = false;
};

QWidget *makeRow(QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setMinimumHeight(minimumRowHeight);
    return row;
}

} // namespace

SettingsFormSection::SettingsFormSection(QWidget *parent) : QWidget(parent), m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 2, 0, 2);
    m_rows->setSpacing(0);
}

SettingsFormSection::~SettingsFormSection() = default;

QWidget *SettingsFormSection::addRow(QWidget *widget)
{
    QWidget *row = makeRow(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowHorizontalMargin, rowVerticalMargin, rowHorizontalMargin, rowVerticalMargin);
    layout->addWidget(widget);
    m_rows->addWidget(row);
    return row;
}

QWidget *SettingsFormSection::addRow(const QString &label, QWidget *control)
{
    QWidget *row = makeRow(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowHorizontalMargin, rowVerticalMargin, rowHorizontalMargin, rowVerticalMargin);
    auto *title = new QLabel(label, row);
    title->setBuddy(control);
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(control);
    m_rows->addWidget(row);
    return row;
}

QLabel *SettingsFormSection::addValueRow(const QString &title, const QString &value)
{
    auto *valueLabel = new QLabel(value);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SettingsFormText::makeSecondary(*valueLabel);
    addRow(title, valueLabel);
    return valueLabel;
}

void SettingsFormSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = RoundedFrameShape::insideHairline(rect());
    QPainterPath outline;
    outline.addRoundedRect(box, sectionRadius, sectionRadius);
    painter.fillPath(outline, sectionFill(palette()));
    painter.setPen(QPen(hairline(palette()), 1.0));
    painter.drawPath(outline);

    // A hairline between visible rows, inset from the leading edge as grouped lists do.
    painter.setRenderHint(QPainter::Antialiasing, false);
    bool first = true;
    for (int index = 0; index < m_rows->count(); ++index) {
        const QWidget *row = m_rows->itemAt(index)->widget();
        if (!row || row->isHidden())
            continue;
        if (!first) {
            const int y = row->geometry().top();
            painter.drawLine(QPoint(rowHorizontalMargin, y), QPoint(width() - rowHorizontalMargin - 1, y));
        }
        first = false;
    }
}

SettingsFormPage::SettingsFormPage(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The page's controls take the focus, and the area scrolls to each; a focus stop of its own
    // would be an unnamed, invisible one between the tabs and the first control.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(this);
    // The page shows the window's own background, not a view's.
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(16);
    m_column->addStretch(1);
    setWidget(content);
}

SettingsFormPage::~SettingsFormPage() = default;

SettingsFormSection *SettingsFormPage::addSection()
{
    auto *section = new SettingsFormSection(widget());
    m_column->insertWidget(m_column->count() - 1, section);
    return section;
}

void SettingsFormPage::addWidget(QWidget *widget)
{
    m_column->insertWidget(m_column->count() - 1, widget);
}

namespace SettingsFormText {

QColor secondaryColor(const QPalette &palette)
{
    // Secondary text stands on the window and inside the groups' boxes, a step darker or lighter.
    return ColorContrast::readableFaded(palette.color(QPalette::Active, QPalette::WindowText),
                                        {palette.color(QPalette::Active, QPalette::Window), sectionFill(palette)},
                                        secondaryOpacity, minimumTextContrast);
}

QLabel *note(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(PreviewFonts::callout(label->font()));
    makeSecondary(*label);
    return label;
}

void makeSecondary(QLabel &label)
{
    label.installEventFilter(new SecondaryColorFollower(label));
}

} // namespace SettingsFormText
