// SPDX-License-Identifier: MIT
#include "Xdg/QSettingsUserDefaultsStore.h"

#include "Settings/StoredValueReader.h"

#include <QDir>

using namespace StoredValueReader;

QSettingsUserDefaultsStore::QSettingsUserDefaultsStore() : QSettingsUserDefaultsStore(defaultFilePath()) {}

QSettingsUserDefaultsStore::QSettingsUserDefaultsStore(const QString &filePath)
    : m_settings(filePath, QSettings::IniFormat)
{}

QString QSettingsUserDefaultsStore::defaultFilePath()
{
    // The base directory rules ignore a relative XDG_CONFIG_HOME; Qt 6.4 would take it relative to
    // the working directory, so that each launch could find another file.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/quorvel/quorvel.conf");
}

QString QSettingsUserDefaultsStore::filePath() const
{
    return m_settings.fileName();
}

void QSettingsUserDefaultsStore::registerDefaults(const QVariantHash &defaults)
{
    m_defaults.insert(defaults);
}

bool QSettingsUserDefaultsStore::boolValue(const QString &key) const
{
    return readWithFallback(toBool, m_settings.value(key), m_defaults.value(key)).value_or(false);
}

double QSettingsUserDefaultsStore::doubleValue(const QString &key) const
{
    return readWithFallback(toDouble, m_settings.value(key), m_defaults.value(key)).value_or(0.0);
}

std::optional<QString> QSettingsUserDefaultsStore::stringValue(const QString &key) const
{
    return readWithFallback(toString, m_settings.value(key), m_defaults.value(key));
}

std::optional<QByteArray> QSettingsUserDefaultsStore::dataValue(const QString &key) const
{
    return readWithFallback(toData, m_settings.value(key), m_defaults.value(key));
}

void QSettingsUserDefaultsStore::setBool(const QString &key, bool value)
{
    write(key, value);
}

void QSettingsUserDefaultsStore::setDouble(const QString &key, double value)
{
    write(key, value);
}

void QSettingsUserDefaultsStore::setString(const QString &key, const QString &value)
{
    write(key, value);
}

void QSettingsUserDefaultsStore::setData(const QString &key, const QByteArray &value)
{
    write(key, value);
}

void QSettingsUserDefaultsStore::removeValue(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}

void QSettingsUserDefaultsStore::write(const QString &key, const QVariant &value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}
