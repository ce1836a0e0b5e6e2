#pragma once

#include <QByteArray>

// One part of a multipart mail: its content type, how its body is encoded, and the encoded
// body. toBytes() gives the part's headers, the blank line and the body, without a line break
// after it (that belongs to the boundary that follows).
class MimePart
{
public:
    virtual ~MimePart() = default;

    virtual QByteArray toBytes() const = 0;

protected:
    MimePart() = default;
    Q_DISABLE_COPY(MimePart)
};
