/*
 * Keeps two sort settings in memory and moves them to and from a JSON file. The filename has to be
 * set before load() or save(), since path() builds the location from it. load() hands what it
 * reads to the setters, so listeners hear only of values that differ. The setters touch memory
 * alone; a change reaches the disk when save() is called.
 */
#include "maillistconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

MailListConfig::MailListConfig(QObject* parent)
    : QObject(parent)
{
}

void MailListConfig::setFilename(const QString& filename)
{
    if (filename == m_filename)
        return;
    m_filename = filename;
    Q_EMIT filenameChanged();
}

void MailListConfig::setSortRole(int role)
{
    if (role == m_sortRole)
        return;
    m_sortRole = role;
    Q_EMIT sortRoleChanged();
}

void MailListConfig::setSortAscending(bool ascending)
{
    if (ascending == m_sortAscending)
        return;
    m_sortAscending = ascending;
    Q_EMIT sortAscendingChanged();
}

QString MailListConfig::path() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') + m_filename
           + QStringLiteral(".cfg");
}

void MailListConfig::load()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject sorting =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("sorting")).toObject();
    // Malformed JSON, a missing "sorting" key and a value that is no object all end here as an
    // empty object.
    if (sorting.isEmpty())
        return;
    // A key missing from a non-empty object reads as zero: {"role": 2} gives role 2 and ascending
    // false.
    setSortRole(sorting.value(QStringLiteral("role")).toInt());
    setSortAscending(sorting.value(QStringLiteral("ascending")).toBool());
}

void MailListConfig::save()
{
    const QString target = path();
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QJsonObject sorting{{QStringLiteral("role"), m_sortRole}, {QStringLiteral("ascending"), m_sortAscending}};
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("sorting"), sorting}}).toJson(QJsonDocument::Indented));
}
