#pragma once

#include "files/filecontexts.h"

namespace AppServer {

// The contexts of the files that hang below a project: 0 "preview" (from the base table) and
// 1 "attachment", whose name the client's project editor reads.
class ProjectFileContexts : public FileContexts
{
public:
    enum Context {
        Preview = 0,
        Attachment = 1,
    };

    // Built on first use, thread-safe; read-only afterwards, so any thread may read it.
    static const ProjectFileContexts* instance();

    ProjectFileContexts();
};

} // namespace AppServer
