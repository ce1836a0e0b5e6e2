/*
 * Checks links and local paths, then hands what passes to one outlet, handOver(), which calls
 * either an installed handler or QDesktopServices. Text links go through safeLinkUrl(), and the
 * QUrl overload turns its URL into text so that it meets the same check. Folders and files are
 * checked against the file system instead and leave as file URLs. The handler is process-wide
 * state, so a new one applies to every later call.
 */
#include "linkopener.h"

#include <QDesktopServices>
#include <QDebug>
#include <QFileInfo>

namespace {

LinkOpener::Handler& handler()
{
    static LinkOpener::Handler current;
    return current;
}

bool handOver(const QUrl& url)
{
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

bool isSafeLink(const QUrl& url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

QUrl LinkOpener::safeLinkUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    QUrl url(trimmed, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(trimmed);
    return isSafeLink(url) ? url : QUrl();
}

bool LinkOpener::openLink(const QString& text)
{
    const QUrl url = safeLinkUrl(text);
    if (!url.isValid()) {
        // Only the scheme: the rest of a link may carry what its writer did not mean to share.
        const QString scheme = QUrl(text.trimmed(), QUrl::TolerantMode).scheme();
        qWarning().noquote() << "Link not opened, scheme:" << (scheme.isEmpty() ? QStringLiteral("(none)") : scheme);
        return false;
    }
    return handOver(url);
}

bool LinkOpener::openLink(const QUrl& url)
{
    return openLink(url.toString(QUrl::FullyEncoded));
}

bool LinkOpener::openFolder(const QString& localPath)
{
    if (localPath.isEmpty() || localPath.contains(QLatin1String("://")))
        return false;
    const QFileInfo info(localPath);
    if (!info.exists())
        return false;
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return handOver(QUrl::fromLocalFile(folder));
}

bool LinkOpener::openLocalFileInside(const QString& filePath, const QString& rootFolder)
{
    const QFileInfo file(filePath);
    const QString root = QFileInfo(rootFolder).canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    // The added slash keeps siblings out: with root "/a/b", the path "/a/bc/x" starts with the
    // root but not with "/a/b/". A path that does not exist has an empty canonical path and ends
    // here too.
    if (root.isEmpty() || resolved.isEmpty() || !QFileInfo(resolved).isFile()
        || !resolved.startsWith(root + QLatin1Char('/'))) {
        qWarning("Local file not opened: not a file inside its folder");
        return false;
    }
    return handOver(QUrl::fromLocalFile(resolved));
}

void LinkOpener::setHandler(Handler newHandler)
{
    handler() = std::move(newHandler);
}
