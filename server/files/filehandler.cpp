/*
 * Keeps one process-wide table from entity type to the factory of its file handlers, and builds
 * the factory that entity types with pictures can register.
 */
#include "filehandler.h"

#include <QStringList>

namespace AppServer {

FileHandler* FileHandler::instance()
{
    static FileHandler registry;
    return &registry;
}

void FileHandler::setFactory(int entityType, Factory factory)
{
    m_factories.insert(entityType, std::move(factory));
}

FileHandler::Factory FileHandler::factory(int entityType) const
{
    // A type without an entry gives a default-constructed Factory.
    return m_factories.value(entityType);
}

FileHandler::Factory FileHandler::avatarFactory(HandlerMaker makeAvatarHandler)
{
    return [makeAvatarHandler](IFileHandler::OpenMode mode, const QString&, const QString& context) {
        static const QString uploadContext = QStringLiteral("avatarFull");
        static const QStringList pictureContexts = {uploadContext, QStringLiteral("avatarPortrait"),
                                                    QStringLiteral("avatarThumb")};
        switch (mode) {
        case IFileHandler::New:
        case IFileHandler::Replace:
            // A null pointer means no handler for this combination: New with "avatarThumb" gives
            // null, while Remove with "avatarThumb" gives a handler, as removal accepts all three
            // picture contexts.
            return context == uploadContext ? makeAvatarHandler() : QSharedPointer<IFileHandler>();
        case IFileHandler::Remove:
            return pictureContexts.contains(context) ? makeAvatarHandler() : QSharedPointer<IFileHandler>();
        default:
            return QSharedPointer<IFileHandler>();
        }
    };
}

} // namespace AppServer
