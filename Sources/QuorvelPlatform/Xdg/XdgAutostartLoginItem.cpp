// SPDX-License-Identifier: MIT
#include "Xdg/XdgAutostartLoginItem.h"

#include "Utilities/AppConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

/// The string escapes of the Desktop Entry format, which every string value gets last.
QString escapedString(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QLatin1StringView("\\\\");
            break;
        case u'\n':
            escaped += QLatin1StringView("\\n");
            break;
        case u'\t':
            escaped += QLatin1StringView("\\t");
            break;
        case u'\r':
            escaped += QLatin1StringView("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

/// One argument of an Exec value, before the string escapes: quoted when it holds a character the
/// launcher would read as syntax, so that the launcher passes it on exactly as it is.
QString execArgument(const QString &text)
{
    // The reserved characters of the Exec key, and a carriage return, which some launchers split on.
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    const bool quoted = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return reserved.contains(c); });
    QString argument;
    if (quoted)
        argument += u'"';
    for (const QChar c : text) {
        if (quoted && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += u'\\';
        // Launchers expand field codes inside quotes too.
        if (c == u'%')
            argument += u'%';
        argument += c;
    }
    if (quoted)
        argument += u'"';
    return argument;
}

/// The Exec value, before the string escapes, that starts the executable at path and nothing else.
QString execCommand(const QString &path)
{
    if (!path.contains(u'%'))
        return execArgument(path);
    // GLib and KIO look the program up before they undo %%, so they would not find this path and
    // would skip the entry. The shell finds it instead, as a positional parameter, which it runs
    // without reading it as syntax.
    const QStringList command{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\""), path};
    QStringList arguments;
    for (const QString &argument : command)
        arguments.append(execArgument(argument));
    return arguments.join(u' ');
}

/// The keys of the [Desktop Entry] group with their raw values, of a key given twice the last one;
/// comments and other groups are left out, and a localised key keeps its locale in its name. None
/// when the file has no such group, so is no desktop entry.
std::optional<QHash<QString, QString>> desktopEntryKeys(const QByteArray &content)
{
    QHash<QString, QString> keys;
    bool found = false;
    bool inDesktopEntry = false;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inDesktopEntry = line == QLatin1StringView("[Desktop Entry]");
            found = found || inDesktopEntry;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inDesktopEntry || equals <= 0)
            continue;
        keys.insert(line.first(equals).trimmed(), line.sliced(equals + 1).trimmed());
    }
    if (!found)
        return std::nullopt;
    return keys;
}

bool isTrue(const QString &value)
{
    return value == QLatin1StringView("true") || value == QLatin1StringView("1");
}

bool isFalse(const QString &value)
{
    return value == QLatin1StringView("false") || value == QLatin1StringView("0");
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem()
    : XdgAutostartLoginItem(defaultAutostartDirectory(), QCoreApplication::applicationFilePath())
{}

XdgAutostartLoginItem::XdgAutostartLoginItem(const QString &autostartDirectory, const QString &executablePath)
    : m_directory(autostartDirectory),
      m_executablePath(executablePath.isEmpty() ? QString() : QFileInfo(executablePath).absoluteFilePath())
{}

QString XdgAutostartLoginItem::defaultAutostartDirectory()
{
    // The base directory rules ignore a relative XDG_CONFIG_HOME, as the session's autostart does.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::filePath() const
{
    return m_directory + u'/' + AppConstants::bundleIdentifier + QStringLiteral(".desktop");
}

LoginItemStatus XdgAutostartLoginItem::status() const
{
    QFile file(filePath());
    // A directory, an unreadable file or one that is no desktop entry starts nothing at login: the
    // session skips it, and registering replaces it.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return LoginItemStatus::notRegistered;
    const std::optional<QHash<QString, QString>> keys = desktopEntryKeys(file.readAll());
    if (!keys)
        return LoginItemStatus::notRegistered;
    if (!executableKnown())
        return LoginItemStatus::notFound;
    if (isTrue(keys->value(QStringLiteral("Hidden"))) ||
        isFalse(keys->value(QStringLiteral("X-GNOME-Autostart-enabled"))))
        return LoginItemStatus::requiresApproval;
    return LoginItemStatus::enabled;
}

bool XdgAutostartLoginItem::registerItem()
{
    if (!executableKnown() || !QDir().mkpath(m_directory))
        return false;
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray content = entry();
    // Without a commit the save file is discarded and the previous entry stays as it was.
    if (file.write(content) != content.size())
        return false;
    return file.commit();
}

bool XdgAutostartLoginItem::unregisterItem()
{
    const QFileInfo info(filePath());
    // A dangling link does not exist, yet it is the entry's name and is removed with it.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(info.filePath());
}

bool XdgAutostartLoginItem::executableKnown() const
{
    return !m_executablePath.isEmpty() && QFileInfo(m_executablePath).isFile();
}

QByteArray XdgAutostartLoginItem::entry() const
{
    // No NoDisplay: the desktop's startup settings list the entry, so the user can see and change it.
    // TryExec makes the session skip an entry whose executable has gone, instead of failing at login.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Comment=%2\n"
                                        "Exec=%3\n"
                                        "TryExec=%4\n"
                                        "Icon=%5\n"
                                        "Terminal=false\n"
                                        "StartupNotify=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(escapedString(AppConstants::appName), escapedString(AppConstants::tagline),
                                  escapedString(execCommand(m_executablePath)), escapedString(m_executablePath),
                                  escapedString(AppConstants::bundleIdentifier));
    return text.toUtf8();
}
