// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>

class ShortcutRecorderView;

/// What assistive technology sees of the shortcut recorder: a button named for what it sets, whose
/// value is the shortcut spelled out and whose press action starts listening, as a click does. Its
/// description (the widget's own) says what pressing it does, or while it listens what it waits for.
class ShortcutRecorderAccessible final : public QAccessibleWidget
{
public:
    explicit ShortcutRecorderAccessible(ShortcutRecorderView *recorder);

    /// Makes every recorder use this interface; once per application, later calls do nothing.
    static void install();

    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

private:
    ShortcutRecorderView *recorder() const;
};
