/*
 * Fills the table that ties each file context's number to its name, once, when instance() is first
 * called; later calls return the same object.
 */
#include "businessfilecontexts.h"

namespace AppServer {

const BusinessFileContexts* BusinessFileContexts::instance()
{
    static const BusinessFileContexts contexts;
    return &contexts;
}

BusinessFileContexts::BusinessFileContexts()
{
    add(AvatarFull, QStringLiteral("avatarFull"));
    add(AvatarPortrait, QStringLiteral("avatarPortrait"));
    add(AvatarThumb, QStringLiteral("avatarThumb"));
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
