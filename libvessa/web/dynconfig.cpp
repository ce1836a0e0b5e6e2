/*
 * Keeps a JSON object in memory in step with a file on disk: a change notification from the
 * watcher runs load(), which reads the watched file, parses it and hands the object to
 * setContent(). The watcher's own file list serves as the stored path, so once the watcher drops
 * the file, load() finds no path and returns.
 */
#include "dynconfig.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>

DynConfig::DynConfig(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &DynConfig::load);
}

QString DynConfig::path() const
{
    return m_watcher->files().value(0);
}

void DynConfig::setPath(const QString& p)
{
    if (!QFileInfo(p).isFile())
    {
        qDebug().noquote() << "FAIL" << p << "is not a file" << "void DynConfig::setPath(const QString &)";
        return;
    }
    if (p == path())
        return;
    const QStringList watched = m_watcher->files();
    // removePaths() prints a warning when given an empty list, as before the first path is set.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (m_watcher->addPath(p))
        qDebug().noquote() << "OK Watching" << p;
    else
        qDebug().noquote() << "FAIL Watching" << p;
    Q_EMIT pathChanged();
}

void DynConfig::setContent(const QJsonObject& content)
{
    if (content == m_content)
        return;
    // Stored before the signal, so a handler that calls content() sees the new object.
    m_content = content;
    Q_EMIT contentChanged();
}

void DynConfig::load()
{
    const QString current = path();
    if (current.isEmpty())
        return;
    QFile file(current);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    // An editor that truncates before writing shows an empty file for a moment.
    if (bytes.isEmpty())
        return;
    setContent(QJsonDocument::fromJson(bytes).object());
}
