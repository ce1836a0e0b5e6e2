/*
 * Wraps a shared QImage pointer; copying or assigning takes over that pointer alone, so parents
 * and signal connections stay with each object. Assignment swaps the picture silently, while
 * setContent() also announces it.
 */
#include "imageptr.h"

ImagePtr::ImagePtr(QObject* parent)
    : QObject(parent)
{
}

ImagePtr::ImagePtr(QSharedPointer<QImage> image)
    : m_image(std::move(image))
{
}

ImagePtr::ImagePtr(const ImagePtr& other)
    : QObject(nullptr)
    , m_image(other.m_image)
{
}

ImagePtr& ImagePtr::operator=(const ImagePtr& other)
{
    m_image = other.m_image;
    return *this;
}

double ImagePtr::imageWidth() const
{
    return m_image ? m_image->width() : 0;
}

double ImagePtr::imageHeight() const
{
    return m_image ? m_image->height() : 0;
}

void ImagePtr::setContent(const ImagePtr& other)
{
    m_image = other.m_image;
    emit contentChanged();
}
