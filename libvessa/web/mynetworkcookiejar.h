#pragma once

#include "vessa_export.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// Cookie jar that can forget everything at once, so that a session ended by logout leaves no
// cookie behind for the next login.
class VESSA_EXPORT MyNetworkCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit MyNetworkCookieJar(QObject* parent = nullptr);

    // Deletes every cookie the jar holds, for every domain and path.
    void deleteAllCookies();
    // Number of cookies held, whatever their domain.
    int cookieCount() const { return allCookies().size(); }
};
