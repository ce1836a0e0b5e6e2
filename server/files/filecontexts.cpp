/*
 * Translates context codes to names and back through two hashes; an unknown name yields -1, since
 * 0 already means "preview".
 */
#include "filecontexts.h"

namespace AppServer {

FileContexts::FileContexts()
{
    add(0, QStringLiteral("preview"));
}

void FileContexts::add(int code, const QString& name)
{
    m_idToName.insert(code, name);
    m_nameToId.insert(name, code);
}

QString FileContexts::text(int code) const
{
    return m_idToName.value(code);
}

int FileContexts::id(const QString& name) const
{
    return m_nameToId.value(name, -1);
}

} // namespace AppServer
