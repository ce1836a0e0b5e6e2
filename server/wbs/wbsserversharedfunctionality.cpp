#include "wbsserversharedfunctionality.h"

#include "access/accessvalidator.h"
#include "protocol/dispatchresult.h"
#include "schema/applicationids.h"
#include "wbs/wbstreeloader.h"

namespace AppServer {

WbsServer::SharedFunctionality::SharedFunctionality(Database* db, Session* session)
    : m_db(db)
    , m_session(session)
{
}

QJsonObject WbsServer::SharedFunctionality::loadTree(const QString& rootGuid, QJsonObject& errorInfo,
                                                     const QString& filterString, const QStringList& tagFilter,
                                                     const QStringList& userFilter,
                                                     const QMap<qint32, QStringList>& additionalProperties) const
{
    // Only the root is checked against the context rights; the loader leaves out what lies
    // below it and the user may still not see.
    if (!m_session || !m_db
        || AccessValidator::instance()
               ->contextAccessFilter(m_session, {rootGuid}, AccessTypeIds::ReadContext)
               .isEmpty())
        throw DispatchResult::AccessDenied;
    WbsTreeLoader::Filter filter;
    filter.text = filterString;
    filter.tags = tagFilter;
    filter.users = userFilter;
    return WbsTreeLoader(m_db, m_session, additionalProperties).load(rootGuid, filter, errorInfo);
}

} // namespace AppServer
