/*
 * Moves the index between memory and its file. A file that does not open or parse goes to
 * keepCorrupt before read reports an empty array, so that a later write does not replace the
 * user's only copy.
 */
#include "localfileindexfile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

void keepCorrupt(const QString& path)
{
    const QString kept = LocalFileIndexFile::corruptPath(path);
    // QFile::rename does not replace an existing file, so an older corrupt copy has to go first.
    QFile::remove(kept);
    if (QFile::rename(path, kept))
        qWarning().noquote() << "Unreadable LocalFileStorage index kept as" << kept;
    else
        qWarning().noquote() << "FAIL Could not keep the unreadable LocalFileStorage index as" << kept;
}

} // namespace

QString LocalFileIndexFile::corruptPath(const QString& path)
{
    return path + QStringLiteral(".corrupt");
}

QDateTime LocalFileIndexFile::modified(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.lastModified().toUTC() : QDateTime();
}

QJsonArray LocalFileIndexFile::read(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        keepCorrupt(path);
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Closed before keepCorrupt may move it, as Windows generally refuses to rename an open file.
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        keepCorrupt(path);
        return {};
    }
    return document.array();
}

bool LocalFileIndexFile::write(const QString& path, const QJsonArray& array)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    qInfo("Updating LocalFileStorage index on disk.");
    // QSaveFile remembers a failed write and makes commit() return false, so the result needs no
    // test here.
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    return file.commit();
}
