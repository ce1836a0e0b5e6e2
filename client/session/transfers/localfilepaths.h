#pragma once

#include <QDateTime>
#include <QString>

// Where working copies may lie. Their paths join texts that other people chose (a stored file's
// name, a parent guid, a user name, and whatever ".index" holds), so each text becomes exactly
// one harmless path component and every resolved path must lie inside the storage's root, links
// followed, before anything is written, read, removed or opened there.
class LocalFilePaths
{
public:
    // Longest file name the file systems take, in UTF-8 bytes.
    static constexpr int MaxComponentBytes = 255;
    // Appended to a working copy's name while it downloads.
    static QString incompleteSuffix() { return QStringLiteral(".incomplete"); }

    // name as one path component: "/", "\\" and control characters become "_", as do "", "."
    // and ".."; cut to maxBytes UTF-8 bytes at a character boundary, a short suffix (".pdf")
    // kept.
    static QString component(const QString& name, int maxBytes = MaxComponentBytes);
    // The working copy's file name for a stored file's name: a component short enough that its
    // download name (with incompleteSuffix()) is one as well.
    static QString workingCopyName(const QString& serverName);
    // "<base>_<yyyyMMdd_hhmmss local time>[_<user>].<complete suffix>" of a working copy's
    // name, the base ending at the name's first "."; one component.
    static QString legacyName(const QString& name, const QDateTime& modified, const QString& userName);
    // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", hexadecimal digits.
    static bool isBracedGuid(const QString& text);
    // A path of the index: "<braced guid>/<component>".
    static bool isIndexPath(const QString& relative);
    // path with links resolved (its folder's, when the file does not exist yet) when that lies
    // strictly inside root (resolved too); otherwise an empty text. A folder that does not exist
    // gives an empty text as well.
    static QString resolvedInside(const QString& path, const QString& root);
};
