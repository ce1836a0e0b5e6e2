#pragma once

#include "mimepart.h"

#include <QString>

// A text/plain part in UTF-8, quoted-printable: lines stay as the user wrote them, umlauts
// and lines that start with "." included.
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString& text);

    QString text() const { return m_text; }
    QByteArray toBytes() const override;

private:
    QString m_text;
};
