#pragma once

#include "vessa_export.h"

#include <QJsonObject>
#include <QObject>

class QFileSystemWatcher;

// The content of one JSON configuration file, reloaded whenever the file changes on disk.
//
// path is the file the watcher currently watches; it becomes empty when the watcher drops the
// file (removed or moved away, as an editor's save-by-rename does), and later changes under
// that name go unnoticed until setPath() is called again. contentChanged() is emitted only
// when the object really changed. A file that is not valid JSON, or whose top level is not an
// object, reads as an empty object; a file that cannot be opened or is empty leaves the content
// as it is. Single-threaded: watcher notifications arrive through the owner thread's event loop.
class VESSA_EXPORT DynConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(QJsonObject content READ content NOTIFY contentChanged)

public:
    explicit DynConfig(QObject* parent = nullptr);

    QString path() const;
    // Watches p instead of the current file; does not load it. A p that is not an existing
    // regular file changes nothing.
    void setPath(const QString& p);

    QJsonObject content() const { return m_content; }
    // Replaces the content in memory only; the file is not written.
    void setContent(const QJsonObject& content);

Q_SIGNALS:
    void pathChanged();
    void contentChanged();

public Q_SLOTS:
    void load();

private:
    QFileSystemWatcher* m_watcher = nullptr;
    QJsonObject m_content;
};
