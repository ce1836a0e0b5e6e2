/*
 * Empties the cookie jar by walking a copy of its list, since deleteCookie() changes the original.
 */
#include "mynetworkcookiejar.h"

#include <QNetworkCookie>

MyNetworkCookieJar::MyNetworkCookieJar(QObject* parent)
    : QNetworkCookieJar(parent)
{
}

void MyNetworkCookieJar::deleteAllCookies()
{
    const QList<QNetworkCookie> cookies = allCookies();
    for (const QNetworkCookie& cookie : cookies)
        deleteCookie(cookie);
}
