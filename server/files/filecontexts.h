#pragma once

#include <QHash>
#include <QString>

namespace AppServer {

// Small integer codes for the named contexts under which a stored file hangs below its parent
// ("preview", "attachment", "avatarFull", ...), and back. A fresh table knows 0 <-> "preview";
// the tables of entity families derive from this class and add their own codes.
//
// The codes are this program's own: the database numbers the same names differently
// (field_file_context_options), so a code is never written to the database; stored files carry
// their context by name.
//
// A plain copyable value; not thread-safe while it is being filled, read-only afterwards.
class FileContexts
{
public:
    FileContexts();

    // Maps code to name and name to code. An existing code's name is replaced, but the old
    // name keeps its entry for lookups by name; several names may thus share one code.
    void add(int code, const QString& name);

    // The name of code; an empty text for an unknown code.
    QString text(int code) const;
    // The code of name (exact, case-sensitive); -1 for an unknown name.
    int id(const QString& name) const;

private:
    QHash<int, QString> m_idToName;
    QHash<QString, int> m_nameToId;
};

} // namespace AppServer
