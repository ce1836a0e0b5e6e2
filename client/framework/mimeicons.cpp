/*
 * Fills a hash once from a table of icons and MIME type names, then answers lookups from it,
 * trying the type's own name before its ancestors.
 */
#include "mimeicons.h"

#include <QStringList>

MimeIcons::MimeIcons()
{
    // Rows are grouped by icon so that several types can share one; the loop below turns them
    // round into one hash entry per type.
    const struct {
        const char* icon;
        QStringList types;
    } table[] = {
        { "community/note-text-outline", { "text/plain" } },
        { "community/file-pdf-box", { "application/pdf" } },
        { "community/zip-box-outline", { "application/zip", "application/x-7z-compressed" } },
        { "community/file-excel-outline", { "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet" } },
        { "community/file-image-outline", { "image/png", "image/jpeg", "image/gif" } },
        { "community/file-video-outline", { "video/mp4", "video/x-matroska" } },
        { "community/file-word-outline", { "application/vnd.openxmlformats-officedocument.wordprocessingml.document" } },
        { "community/xml", { "application/xml" } },
        { "community/file-powerpoint", { "application/vnd.ms-powerpoint" } },
        { "community/file-delimited", { "text/csv" } },
    };
    for (const auto& row : table) {
        for (const QString& type : row.types)
            m_icons.insert(type, QLatin1String(row.icon));
    }
}

MimeIcons& MimeIcons::instance()
{
    static MimeIcons icons;
    return icons;
}

QString MimeIcons::iconFromMimeType(const QMimeType& type) const
{
    const QString own = m_icons.value(type.name());
    // An unknown name gives an empty string, so an empty result means no entry and the search
    // moves on to the ancestors.
    if (!own.isEmpty())
        return own;
    // Parents before grandparents, as the MIME database orders them: the closest icon wins.
    const QStringList ancestors = type.allAncestors();
    // For example text/x-csrc has no row, but its ancestor text/plain has one, which gives
    // "community/note-text-outline".
    for (const QString& ancestor : ancestors) {
        const QString icon = m_icons.value(ancestor);
        if (!icon.isEmpty())
            return icon;
    }
    return {};
}
