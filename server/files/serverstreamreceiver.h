#pragma once

#include "abstractserverstreamreceiver.h"

#include <QSharedPointer>

namespace AppServer {

class DbFile;

// The upload receiver of ordinary stored files: writes the stream into a write handle (opened
// by openNew or openReplace) and, once the whole stream has arrived and the handle committed,
// registers the file: contentHash, modification by the session's user, a 400 x 400 PNG preview
// of pictures (context "preview", child of the file), the new storage figures and a
// "FileModified" push for the file (and one for its preview) to every subscribed session.
//
// An abandoned upload, or one whose bytes could not all be written and committed, leaves no
// trace: a new file loses its entity, a replacement keeps its old bytes, and nothing is pushed.
//
// Shares the handle with the file handler that opened it; the handle is closed here.
class ServerStreamReceiver : public AbstractServerStreamReceiver
{
    Q_OBJECT

public:
    static constexpr int PreviewSide = 400;

    // file must be a write handle; newFile tells a new file from a replacement.
    ServerStreamReceiver(RequestEvent* request, const QSharedPointer<DbFile>& file, bool newFile);
    ~ServerStreamReceiver() override;

    bool isNewFile() const { return m_newFile; }

    // The upright picture in path, cut and scaled to PreviewSide x PreviewSide, as PNG bytes;
    // empty when path holds no readable picture.
    static QByteArray previewPng(const QString& path);

protected:
    bool onData(const QByteArray& data) override;
    void onDone() override;
    void onAborted() override;

private:
    // Writes the preview of the committed picture; the preview's handle, or null when none
    // could be opened.
    QSharedPointer<DbFile> writePreview(Session* session);
    void announce(Session* session, const QString& guid, const QString& parentGuid, const QString& context);

    QSharedPointer<DbFile> m_file;
    bool m_newFile;
};

} // namespace AppServer
