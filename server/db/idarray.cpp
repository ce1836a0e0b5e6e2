/*
 * Writes ids as a JSON array of decimal numbers in list order, duplicates included; an empty list
 * gives "[]".
 */
#include "idarray.h"

namespace AppServer {

QString idArrayText(const QVector<qint32>& ids)
{
    QString text;
    text.reserve(ids.size() * 8 + 2);
    text.append(QLatin1Char('['));
    for (int i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text.append(QLatin1Char(','));
        text.append(QString::number(ids.at(i)));
    }
    text.append(QLatin1Char(']'));
    return text;
}

} // namespace AppServer
