#pragma once

#include "framework/imageptr.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class BusyObject;
class QTemporaryFile;

// A logo or photo chosen in an editor and not stored yet: the file to upload, whole (a picked
// file's bytes unchanged, a pasted image as PNG), and the picture to show meanwhile, at most
// ImageTransformer::MaxUnscaledSide pixels on its longer side. Reading, decoding, encoding and
// scaling run on the thread pool; the owner's busy object counts busy until the choice is
// ready, so that a save waits for its file. A later choice replaces an earlier one, also while
// that one is still being prepared.
//
// GUI thread only.
class PendingPicture : public QObject
{
    Q_OBJECT

public:
    PendingPicture(BusyObject* busy, QObject* parent);
    ~PendingPicture() override;

    void chooseImage(const QImage& image);
    // An empty URL clears the picture: nothing to upload, shown() with a null image. A file that
    // cannot be read or is no picture changes nothing and emits refused().
    void chooseFile(const QUrl& url);
    // Forgets the file (stored, or dropped by a reload).
    void drop();

    bool isPending() const { return bool(m_file); }
    // The file to upload; empty when none is pending.
    QString fileName() const;

Q_SIGNALS:
    // The picture to show for the choice; a null image for a cleared one.
    void shown(ImagePtr picture);
    void refused(QString notice);

private:
    struct Prepared
    {
        bool ok = false;
        QImage shown;
    };

    void prepare(const std::function<Prepared(const QString& target)>& work);
    static Prepared fromImage(const QImage& image, const QString& target);
    static Prepared fromFile(const QString& source, const QString& target);

    BusyObject* m_busy;
    std::shared_ptr<QTemporaryFile> m_file;
    quint64 m_generation = 0;
};
