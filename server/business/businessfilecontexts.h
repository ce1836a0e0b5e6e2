#pragma once

#include "users/userfilecontexts.h"

namespace AppServer {

// The contexts of the files that hang below a business are a user's: 0 "avatarFull" (the
// uploaded picture as it came; "preview" also resolves to 0), 1 "avatarPortrait",
// 2 "avatarThumb" (the derived pictures), 3 "attachment". A new file in context 0 is a new
// logo.
using BusinessFileContexts = UserFileContexts;

} // namespace AppServer
