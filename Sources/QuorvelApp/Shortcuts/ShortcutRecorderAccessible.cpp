// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRecorderAccessible.h"

#include "Shortcuts/ShortcutRecorderView.h"

namespace {

// Qt asks the factory about objects of other classes too. The cast goes by the object itself, not
// the class name passed in, and null leaves the object to Qt's other factories.
QAccessibleInterface *recorderFactory(const QString &, QObject *object)
{
    if (auto *recorder = qobject_cast<ShortcutRecorderView *>(object))
        return new ShortcutRecorderAccessible(recorder);
    return nullptr;
}

} // namespace

ShortcutRecorderAccessible::ShortcutRecorderAccessible(ShortcutRecorderView *recorder)
    : QAccessibleWidget(recorder, QAccessible::Button)
{}

void ShortcutRecorderAccessible::install()
{
    // Each recorder's constructor calls install(), but a static local is initialised only once, so
    // the factory is not registered again for a second recorder.
    static const bool installed = [] {
        QAccessible::installFactory(recorderFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString ShortcutRecorderAccessible::text(QAccessible::Text t) const
{
    // Only the value is answered here; the name and description come from the base class, which
    // reads what the view set on itself.
    if (t == QAccessible::Value)
        return recorder()->shortcut().displayString();
    return QAccessibleWidget::text(t);
}

QStringList ShortcutRecorderAccessible::actionNames() const
{
    QStringList names = QAccessibleWidget::actionNames();
    // A disabled recorder offers no press, in line with startListening(), which returns at once
    // when disabled.
    if (widget()->isEnabled())
        names.prepend(pressAction());
    return names;
}

void ShortcutRecorderAccessible::doAction(const QString &actionName)
{
    if (actionName == pressAction())
        recorder()->startListening();
    else
        QAccessibleWidget::doAction(actionName);
}

QStringList ShortcutRecorderAccessible::keyBindingsForAction(const QString &actionName) const
{
    // These names have to stay in step with the keys startsListening() accepts in the view.
    if (actionName == pressAction())
        return {QStringLiteral("Space"), QStringLiteral("Return")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

ShortcutRecorderView *ShortcutRecorderAccessible::recorder() const
{
    // The cast holds because the constructor accepts nothing but a ShortcutRecorderView.
    return static_cast<ShortcutRecorderView *>(widget());
}
