#pragma once

class QSqlDatabase;

namespace AppServer {

// The schema version recorded in a database's meta_info table ("dbVersion").
//
// Reads with a plain statement on the given connection and takes no database lock: the
// migration runner uses it on connections that no other thread shares at that time.
class DbMetainfo
{
public:
    // A null connection, a missing table or row, or a value that is not a decimal integer all
    // give version 0.
    explicit DbMetainfo(QSqlDatabase* connection);

    int dbVersion() const { return m_dbVersion; }

private:
    int m_dbVersion = 0;
};

} // namespace AppServer
