#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace AppServer {

// "[3,5,8]" for the ids 3, 5 and 8: one bound text that json_each turns back into rows, so that
// a statement over a list of ids has the same text, and is kept, whatever the list's length.
QString idArrayText(const QVector<qint32>& ids);

} // namespace AppServer
