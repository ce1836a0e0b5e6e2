#pragma once

#include "ifilehandler.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>

#include <functional>

namespace AppServer {

class FileContexts;

// The process-wide registry of file handler factories, keyed by the application's entity type
// id of a file's parent. The application definition fills it on the main thread before the
// server listens; afterwards session threads only read it (without a lock), so factories must
// keep no shared mutable state.
class FileHandler
{
public:
    // (open mode, parent guid, context name) -> a new handler, or null to decline (the default
    // handler then serves).
    using Factory = std::function<QSharedPointer<IFileHandler>(IFileHandler::OpenMode, const QString&, const QString&)>;
    using HandlerMaker = std::function<QSharedPointer<IFileHandler>()>;

    // Created on first use; lives until program exit. Empty at first.
    static FileHandler* instance();

    // Replaces an earlier factory of the type.
    void setFactory(int entityType, Factory factory);
    // A copy of the type's factory; an empty callable when the type has none.
    Factory factory(int entityType) const;

    // The factory of entities with a picture (users, customers, businesses): the avatar
    // handler that makeAvatarHandler makes serves uploads (new or replace) in the picture's
    // own context ("avatarFull") and removals of a file in one of the three picture contexts
    // ("avatarFull", "avatarPortrait", "avatarThumb"); every other case (reads, attachments,
    // previews, unknown contexts) declines to the default handler, so that no operation on an
    // attachment ever touches the pictures.
    static Factory avatarFactory(HandlerMaker makeAvatarHandler);

private:
    FileHandler() = default;
    Q_DISABLE_COPY(FileHandler)

    QHash<int, Factory> m_factories;
};

} // namespace AppServer
