#pragma once

#include "files/filecontexts.h"

namespace AppServer {

// The contexts of the files that hang below a business, the codes of a user's: 0 "avatarFull"
// (the uploaded picture as it came; "preview" also resolves to 0), 1 "avatarPortrait",
// 2 "avatarThumb" (the derived pictures), 3 "attachment". A new file in context 0 is a new
// logo.
class BusinessFileContexts : public FileContexts
{
public:
    enum Context {
        AvatarFull = 0,
        AvatarPortrait = 1,
        AvatarThumb = 2,
        Attachment = 3,
    };

    // Built on first use, thread-safe; read-only afterwards, so any thread may read it.
    static const BusinessFileContexts* instance();

    BusinessFileContexts();
};

} // namespace AppServer
