// SPDX-License-Identifier: MIT
#include "Preview/StatusContentView.h"

#include "Preview/PreviewFonts.h"
#include "Preview/SymbolImageView.h"

#include <QLabel>
#include <QPainter>
#include <QShortcut>

namespace {

constexpr int symbolSize = 36;
/// A little more air above the button than between the texts.
constexpr int buttonExtraSpacing = 4;

QColor secondaryWhite()
{
    return QColor(255, 255, 255, 158);
}

QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, const QString &objectName,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

StatusContentView::StatusContentView(const Content &content, QWidget *parent)
    : QWidget(parent),
      m_action(content.action)
{
    m_symbol = new SymbolImageView(content.symbolName, symbolSize,
                                   content.secondarySymbol ? secondaryWhite() : QColor(Qt::white), this);
    m_symbol->setObjectName(QStringLiteral("statusIcon"));
    m_title = makeLabel(content.title, PreviewFonts::headline(font()), Qt::white, QStringLiteral("statusTitle"), this);
    m_message = makeLabel(content.message, PreviewFonts::callout(font()), secondaryWhite(),
                          QStringLiteral("statusMessage"), this);

    if (!content.buttonTitle.isEmpty()) {
        m_button = new StatusButton(content.buttonTitle, content.buttonStyle, this);
        m_button->setObjectName(QStringLiteral("statusButton"));
        // A screen reader that lands on the button (as the keyboard focus does after "Try Again")
        // reads why it is there and what to do along with it.
        m_button->setAccessibleDescription(content.message.isEmpty() ? content.title : content.message);
        connect(m_button, &QPushButton::clicked, this, [this] {
            if (m_action)
                m_action();
        });
        if (content.isDefaultAction) {
            m_button->setDefault(true);
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
                auto *shortcut = new QShortcut(QKeySequence(key), this);
                shortcut->setContext(Qt::WindowShortcut);
                connect(shortcut, &QShortcut::activated, m_button, &QPushButton::click);
            }
        }
    }
}

StatusContentView::~StatusContentView() = default;

QString StatusContentView::title() const
{
    return m_title->text();
}

QString StatusContentView::message() const
{
    return m_message->text();
}

void StatusContentView::setMessage(const QString &message)
{
    m_message->setText(message);
    if (m_button)
        m_button->setAccessibleDescription(message);
    updateGeometry();
    layoutColumn();
}

QSize StatusContentView::sizeHint() const
{
    // The texts' one-line widths, wrapped at the message width.
    int natural = m_button ? m_button->sizeHint().width() : 0;
    for (const QLabel *label : {m_title, m_message}) {
        if (!label->text().isEmpty())
            natural = std::max(natural, label->fontMetrics().horizontalAdvance(label->text()) + 1);
    }
    const int columnWidth = std::clamp(natural, symbolSize, messageWidth);
    return QSize(columnWidth + 2 * padding, columnHeight(columnWidth, true) + 2 * padding);
}

QSize StatusContentView::minimumSizeHint() const
{
    return QSize(2 * padding, 2 * padding);
}

void StatusContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 224));
}

void StatusContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutColumn();
}

QList<QWidget *> StatusContentView::columnItems(bool withSymbol) const
{
    QList<QWidget *> items;
    if (withSymbol)
        items.append(m_symbol);
    items.append(m_title);
    // An empty message would only leave a gap between the title and the button.
    if (!m_message->text().isEmpty())
        items.append(m_message);
    if (m_button)
        items.append(m_button);
    return items;
}

int StatusContentView::columnHeight(int columnWidth, bool withSymbol) const
{
    int height = 0;
    const QList<QWidget *> items = columnItems(withSymbol);
    for (QWidget *item : items) {
        if (item != items.first())
            height += item == m_button ? spacing + buttonExtraSpacing : spacing;
        height += item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
    }
    return height;
}

void StatusContentView::layoutColumn()
{
    // Laid out by hand: a box layout would measure wrapped text at the full width and then show it
    // narrower, cutting off its last lines.
    const int columnWidth = std::max(0, std::min(width() - 2 * padding, messageWidth));
    // In a panel near its smallest size the column does not fit; the symbol is the one part that
    // explains nothing the title does not, so it goes first rather than the text being cut.
    const bool withSymbol = columnHeight(columnWidth, true) + 2 * padding <= height();
    m_symbol->setVisible(withSymbol);
    m_message->setVisible(!m_message->text().isEmpty());

    const QList<QWidget *> items = columnItems(withSymbol);
    int y = (height() - columnHeight(columnWidth, withSymbol)) / 2;
    for (QWidget *item : items) {
        if (item != items.first())
            y += item == m_button ? spacing + buttonExtraSpacing : spacing;
        const bool text = item->hasHeightForWidth();
        const int itemWidth = text ? columnWidth : std::min(item->sizeHint().width(), columnWidth);
        const int itemHeight = text ? item->heightForWidth(columnWidth) : item->sizeHint().height();
        item->setGeometry((width() - itemWidth) / 2, y, itemWidth, itemHeight);
        y += itemHeight;
    }
}
