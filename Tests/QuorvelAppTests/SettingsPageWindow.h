// SPDX-License-Identifier: MIT
#pragma once

#include "Settings/AppAppearance.h"
#include "Utilities/AppearanceColorScheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

/// A settings page as the settings window shows it, for screenshots: the window's padding, the
/// tab's pane and the pane's padding around it, in the given appearance and size.
class SettingsPageWindow final : public QWidget
{
public:
    SettingsPageWindow(QWidget *page, const QString &title, AppAppearance appearance, QSize size)
    {
        AppearanceColorScheme::apply(*this, appearance);
        setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *tabs = new QTabWidget;
        layout->addWidget(tabs);
        auto *pane = new QWidget;
        auto *paneLayout = new QVBoxLayout(pane);
        paneLayout->setContentsMargins(16, 16, 16, 16);
        paneLayout->addWidget(page);
        tabs->addTab(pane, title);
        resize(size);
        show();
        QCoreApplication::processEvents();
    }

    /// Saves what the window shows as page-<the test's data tag>.png in directory; the path, or
    /// an empty string when it could not be written.
    QString saveScreenshot(const QString &directory)
    {
        const QDir folder(directory);
        if (!folder.mkpath(QStringLiteral(".")))
            return QString();
        const QString file = folder.filePath(QStringLiteral("page-") + QString::fromLatin1(QTest::currentDataTag()) +
                                             QStringLiteral(".png"));
        return grab().save(file) ? file : QString();
    }
};
