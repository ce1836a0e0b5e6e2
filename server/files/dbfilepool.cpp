#include "dbfilepool.h"

#include <QMutexLocker>

namespace AppServer {

DbFilePool* DbFilePool::instance()
{
    static DbFilePool pool;
    return &pool;
}

void DbFilePool::setBasePath(const QString& path)
{
    QMutexLocker locker(&m_lock);
    m_basePath = path;
}

QString DbFilePool::basePath() const
{
    QMutexLocker locker(&m_lock);
    return m_basePath;
}

} // namespace AppServer
