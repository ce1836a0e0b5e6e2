#pragma once

#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

// A picture handed to QML by value: a shared pointer to a QImage that backends and painters share.
// Copies share the pointer and have no parent, so holders return it from their properties as a
// value; the image itself is never copied here. A pointer to a null QImage is not null: it is a
// picture slot that is empty for now.
class ImagePtr : public QObject
{
    Q_OBJECT
    /// The picture's size in pixels; 0 without a picture.
    Q_PROPERTY(double imageWidth READ imageWidth NOTIFY contentChanged)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY contentChanged)
    /// Reading gives a copy (same picture); writing takes the other value's picture.
    Q_PROPERTY(ImagePtr content READ content WRITE setContent NOTIFY contentChanged)

public:
    explicit ImagePtr(QObject* parent = nullptr);
    explicit ImagePtr(QSharedPointer<QImage> image);
    ImagePtr(const ImagePtr& other);
    ImagePtr& operator=(const ImagePtr& other);

    bool isNull() const { return m_image.isNull(); }
    QSharedPointer<QImage> sharedPtr() const { return m_image; }

    double imageWidth() const;
    double imageHeight() const;

    ImagePtr content() const { return *this; }
    // Always signals, also for the same picture: QML re-reads what it shows.
    void setContent(const ImagePtr& other);

Q_SIGNALS:
    void contentChanged();

private:
    QSharedPointer<QImage> m_image;
};

Q_DECLARE_METATYPE(ImagePtr)
