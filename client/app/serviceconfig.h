#pragma once

#include <QString>
#include <QUrl>

// Where the vendor's services are: the cloud account service, the web host serving the demo
// archive, the update server with the key that signs its packages, and the feedback mail account.
// They are read from "services.cfg", a JSON file beside "server.cfg"; every key is optional:
//
//   {"accountServiceUrl": "https://...", "webHost": "host[:port]", "updateServerUrl": "wss://...",
//    "updateKeyFile": "path", "feedbackMail": {"host", "port", "user", "password", "address"}}
//
// The defaults name hosts under the program's organisation domain that a company installation
// does not run, so an unconfigured program finds the services unreachable; no mail account is
// built in. One value per process (current()), set by the program entry and by tests.
class ServiceConfig
{
public:
    struct FeedbackMail
    {
        QString host;
        int port = 587;
        QString user;
        QString password;
        QString address;
    };

    // The defaults; fromFile() starts from them.
    ServiceConfig();

    // Reads path over the defaults. A missing file is no error; a file that is not a JSON object
    // is logged and leaves the defaults. The mail password is taken only from a file that its
    // owner alone may read; otherwise it stays empty and the log says why.
    static ServiceConfig fromFile(const QString& path);
    // "services.cfg" in the folder of the given server configuration file.
    static QString pathBeside(const QString& serverConfigPath);

    static const ServiceConfig& current();
    static void setCurrent(const ServiceConfig& config);

    // https and wss reach any host; http and ws only this machine (localhost, 127.0.0.0/8, ::1),
    // where tests run their stand-ins. Nothing else is a transport for the vendor's services.
    static bool isAllowedTransport(const QUrl& url);

    QUrl accountServiceUrl;
    // host[:port] of the web host, reached over https. A full URL is taken as it is when
    // isAllowedTransport() lets it through (a test's plain stand-in on this machine).
    QString webHost;
    QUrl updateServerUrl;
    QString updateKeyFile;
    FeedbackMail feedbackMail;
};
