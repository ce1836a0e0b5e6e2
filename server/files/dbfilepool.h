#pragma once

#include <QMutex>
#include <QString>

namespace AppServer {

// The pool of stored files on disk. So far it knows only its base path, the directory under
// which every stored file of the account lives; opening, reference counting and storage
// accounting join it later.
//
// Threads: the base path is set on the server's thread before the server listens (and again
// when the server is pointed at other data); it may be read from any thread.
class DbFilePool
{
public:
    // Created on first use; lives until program exit.
    static DbFilePool* instance();

    // The directory of the stored files, as given (no trailing separator added or removed).
    void setBasePath(const QString& path);
    QString basePath() const;

private:
    DbFilePool() = default;
    Q_DISABLE_COPY(DbFilePool)

    mutable QMutex m_lock;
    QString m_basePath;
};

} // namespace AppServer
