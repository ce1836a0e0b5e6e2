/*
 * Builds one shared, constant object on first use and registers "attachment" in it.
 */
#include "taskfilecontexts.h"

namespace AppServer {

const TaskFileContexts* TaskFileContexts::instance()
{
    static const TaskFileContexts contexts;
    return &contexts;
}

TaskFileContexts::TaskFileContexts()
{
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
