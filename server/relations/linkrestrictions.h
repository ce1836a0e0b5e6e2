#pragma once

#include "linkserverquerytype.h"

#include <QList>
#include <QString>

#include <functional>

namespace AppServer {

class Database;
class QueryCache;

// The process-wide hook through which the application hands its own link rules to the link
// store. The store refuses on its own only self-links and cycles; for every other test it asks
// ruleFactory which rules apply to the link and runs them in list order until one refuses.
//
// Contract of what is installed:
// - The factory decides from the link type and the two guids alone (it may read the entity and
//   relation caches) and keeps no state between calls. It never returns an empty Rule.
// - A rule answers true to refuse and then sets conflictingGuid to the guid the caller is to
//   report; answering false it leaves the text alone. It prepares its statements through the
//   given cache on the given database, on the calling thread, and opens no transaction. A
//   database failure is the rule's to interpret.
//
// Threads: installed on the main thread before the server listens and afterwards only read,
// without a lock, by every session thread at once; the factory and its rules must be safe to
// call concurrently.
class LinkRestrictions
{
public:
    using Rule = std::function<bool(Database* db, const QString& srcGuid, const QString& tgtGuid,
                                    const LinkServerQueryType& linkType, QString& conflictingGuid,
                                    QueryCache& cache)>;
    using RuleFactory = std::function<QList<Rule>(Database* db, const LinkServerQueryType& linkType,
                                                  const QString& srcGuid, const QString& tgtGuid)>;

    // Empty factory: no restriction.
    LinkRestrictions() = default;

    // The object of the process, made on first use with an empty factory; lives until exit.
    static LinkRestrictions* instance();

    // Empty while nothing is installed.
    RuleFactory ruleFactory;
};

} // namespace AppServer
