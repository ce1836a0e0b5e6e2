/*
 * Provides one shared, read-only set of project file contexts, built on first use with
 * "attachment".
 */
#include "projectfilecontexts.h"

namespace AppServer {

const ProjectFileContexts* ProjectFileContexts::instance()
{
    static const ProjectFileContexts contexts;
    return &contexts;
}

ProjectFileContexts::ProjectFileContexts()
{
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
