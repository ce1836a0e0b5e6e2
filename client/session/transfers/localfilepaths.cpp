/*
 * Turns foreign texts into file names and decides whether a path may be used. Names pass through
 * component, which the other name builders call last; index paths are checked by shape in
 * isIndexPath and by real location in resolvedInside. The first reads only the text, the second
 * follows links on disk.
 */
#include "localfilepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool isSeparatorOrControl(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
}

// The longest prefix of text whose UTF-8 form fits into maxBytes, never splitting a surrogate
// pair.
QString cutToBytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int end = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and taken as one step: it needs four bytes, so with three
        // left the cut falls before it.
        const int length = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int size = text.midRef(end, length).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end += length;
    }
    return text.left(end);
}

} // namespace

QString LocalFilePaths::component(const QString& name, int maxBytes)
{
    QString safe = name;
    for (QChar& c : safe) {
        if (isSeparatorOrControl(c))
            c = QLatin1Char('_');
    }
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return QStringLiteral("_");
    if (safe.toUtf8().size() <= maxBytes)
        return safe;
    // A suffix is kept when it is short enough to leave room for a part of the base.
    const int dot = safe.lastIndexOf(QLatin1Char('.'));
    // Testing for dot > 0 keeps a leading dot, as in ".profile", from making the whole name a
    // suffix. With 255 bytes a suffix may take up to 63.
    QString suffix = dot > 0 ? safe.mid(dot) : QString();
    if (suffix.toUtf8().size() > maxBytes / 4)
        suffix.clear();
    const QString base = suffix.isEmpty() ? safe : safe.left(dot);
    return cutToBytes(base, maxBytes - suffix.toUtf8().size()) + suffix;
}

QString LocalFilePaths::workingCopyName(const QString& serverName)
{
    // The incomplete suffix takes 11 bytes, which leaves 244 of the 255 for the name.
    return component(serverName, MaxComponentBytes - incompleteSuffix().toUtf8().size());
}

QString LocalFilePaths::legacyName(const QString& name, const QDateTime& modified, const QString& userName)
{
    // Split at the first dot: "a.tar.gz" set aside for "user1" can become
    // "a_20240305_140709_user1.tar.gz".
    const int dot = name.indexOf(QLatin1Char('.'));
    QString legacy = dot < 0 ? name : name.left(dot);
    legacy += QLatin1Char('_') + modified.toLocalTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    if (!userName.isEmpty())
        legacy += QLatin1Char('_') + component(userName);
    legacy += QLatin1Char('.') + (dot < 0 ? QString() : name.mid(dot + 1));
    // The joined name can exceed the limit although the user part was cut on its own, so the whole
    // is cut again.
    return component(legacy);
}

bool LocalFilePaths::isBracedGuid(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral(
        "^\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}$"));
    return shape.match(text).hasMatch();
}

bool LocalFilePaths::isIndexPath(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    // A name that component would alter, such as ".." or one holding a backslash, is refused
    // rather than corrected.
    return parts.size() == 2 && isBracedGuid(parts.at(0)) && component(parts.at(1)) == parts.at(1);
}

QString LocalFilePaths::resolvedInside(const QString& path, const QString& root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty() || path.isEmpty())
        return QString();
    const QFileInfo info(path);
    QString resolved;
    if (info.exists()) {
        resolved = info.canonicalFilePath();
    } else {
        // A link that points nowhere is refused as well: writing through it would create its target.
        if (info.isSymLink())
            return QString();
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (folder.isEmpty() || info.fileName().isEmpty())
            return QString();
        resolved = folder + QLatin1Char('/') + info.fileName();
    }
    // The added slash keeps a sibling out: with root "/d/u1", "/d/u10/x" begins with the root's
    // text but not with "/d/u1/".
    return resolved.startsWith(canonicalRoot + QLatin1Char('/')) ? resolved : QString();
}
