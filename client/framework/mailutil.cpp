/*
 * Holds mail fields and cuts file names out of paths, which are cleaned first because a trailing
 * slash would leave an empty last segment.
 */
#include "mailutil.h"

#include <QDir>

MailUtil::MailUtil(QObject* parent)
    : QObject(parent)
{
}

QString MailUtil::fileNameFromPath(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const int slash = cleaned.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : cleaned.mid(slash + 1);
}

bool MailUtil::sendMail()
{
    return false;
}
