#pragma once

#include "files/filecontexts.h"

namespace AppServer {

// The contexts of the files that hang below a user: 0 "avatarFull" (the uploaded picture as
// it came), 1 "avatarPortrait", 2 "avatarThumb" (the derived pictures), 3 "attachment". The
// name "preview" of the base table still resolves to 0. Customers and businesses take this
// table under their own names (CustomerFileContexts, BusinessFileContexts).
class UserFileContexts : public FileContexts
{
public:
    enum Context {
        AvatarFull = 0,
        AvatarPortrait = 1,
        AvatarThumb = 2,
        Attachment = 3,
    };

    // Built on first use, thread-safe; read-only afterwards, so any thread may read it.
    static const UserFileContexts* instance();

    UserFileContexts();
};

} // namespace AppServer
