#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The one way from the client to the desktop's URL handler. Texts that users wrote (Markdown
// links, web addresses in records) can name any scheme, and a custom scheme or a local file
// would start a program, so only web and mail addresses leave as links, and only existing local
// folders as folders.
//
// GUI thread only.
class LinkOpener
{
public:
    // Receives what is handed to the desktop; returns whether it was opened.
    using Handler = std::function<bool(const QUrl&)>;

    // The address a link text opens: absolute http, https and mailto URLs as they are; a text
    // without a scheme as a typed address ("www.firma.de" is a web address). Anything else
    // (file:, javascript:, custom schemes, local paths) gives an invalid URL.
    static QUrl safeLinkUrl(const QString& text);
    // Opens safeLinkUrl(text); false (logging only the scheme) when it is not to be opened or
    // the desktop refused it.
    static bool openLink(const QString& text);
    static bool openLink(const QUrl& url);
    // Opens an existing local folder: the path itself, or the folder holding an existing file.
    // Anything else, URLs included, opens nothing and gives false.
    static bool openFolder(const QString& localPath);
    // Opens an existing local file with the desktop's default program, only when it lies inside
    // rootFolder once links are resolved: files that others named (working copies of stored
    // files) must not reach the desktop from anywhere else. False when refused or not opened.
    static bool openLocalFileInside(const QString& filePath, const QString& rootFolder);

    // Tests put a recorder in place of the desktop; an empty handler restores the desktop.
    static void setHandler(Handler handler);
};
