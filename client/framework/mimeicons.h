#pragma once

#include <QHash>
#include <QMimeType>
#include <QString>

// The icon of the control library's icon set ("community/file-pdf-box") that file lists show for
// a MIME type. Types without an entry of their own take the icon of their nearest ancestor that
// has one, so HTML and source code show the text icon and XML dialects the XML icon.
//
// The table is fixed at construction; instance() is created on first use and destroyed at process
// exit. iconFromMimeType() only reads, so any thread may call it once the instance exists.
class MimeIcons
{
public:
    MimeIcons();

    static MimeIcons& instance();

    // Empty when neither the type nor any of its ancestors has an icon: the caller picks the
    // fallback.
    QString iconFromMimeType(const QMimeType& type) const;

private:
    QHash<QString, QString> m_icons;
};
