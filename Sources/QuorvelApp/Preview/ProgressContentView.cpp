// SPDX-License-Identifier: MIT
#include "Preview/ProgressContentView.h"

#include "Preview/PreviewFonts.h"
#include "Preview/ProgressSpinner.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

ProgressContentView::ProgressContentView(QWidget *parent)
    : QWidget(parent),
      // The content sits on near-black in every scheme, so its secondary text is a dimmer white.
      m_spinner(new ProgressSpinner(22, QColor(255, 255, 255, 200), this))
{
    auto *label = new QLabel(tr("Starting camera preview"), this);
    label->setObjectName(QStringLiteral("progressText"));
    label->setFont(PreviewFonts::callout(font()));
    label->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(255, 255, 255, 158));
    label->setPalette(labelPalette);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    layout->addStretch(1);

    // One element for assistive technology: the spinner and its text say one thing.
    setAccessibleName(label->text());
}

QString ProgressContentView::text() const
{
    return accessibleName();
}

void ProgressContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 224));
}
