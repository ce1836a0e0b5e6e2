#pragma once

#include <QObject>
#include <QString>

namespace AppServer {

// Where the embedded server keeps an account's data and how it listens.
//
// The fields are read and written directly by the server, the listener, the database, the
// schema update and program start-up; program start-up fills them once before the first start,
// either from the configuration file (load) or from an account id (the account layout below).
// Afterwards only the desktop program's local connection (local-only flag, setDemo) and
// Server::stop change them. Main thread only, except that the values the server reads while it
// starts are read by session threads while it runs (they do not change then).
//
// Account layout, filled by start-up for an account id: m_accountDirectory =
// dataLocation() + "/" + id, m_dbLocation = that + "/orvo.db3", files directory = that +
// "/files" (setFilesDirectory), m_archiveDirectory = dataLocation() + "/archive/".
//
// The configuration file "server.cfg" holds one JSON object: "port", and optionally the TLS
// material of the TCP listener ("tlsCertificate", "tlsKey": PEM file paths, relative ones taken
// from the file's folder; "tlsPassPhrase": the key's pass phrase). Absent TLS keys mean the
// compiled-in certificate and key, which are written back only when they differ from those.
class ServerConfig : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultPort = 1337;
    // As a listening port: whichever free port the system gives.
    static constexpr int AnyPort = 0;
    static constexpr qint64 NoLimit = -1;
    static constexpr int DefaultMaxRequestParameters = 100000;
    static constexpr qint64 DefaultMaxRequestParameterBytes = qint64(16) << 20;
    static constexpr qint64 DefaultSendQueueLimit = 64 * 1024 * 1024;
    // 0 for the connection caps: derived from the process's descriptor limit.
    static constexpr int DerivedLimit = 0;
    static constexpr int DefaultTlsHandshakeTimeout = 10;   // seconds
    static constexpr int DefaultFirstFrameTimeout = 60;     // seconds
    static constexpr int DefaultFrameProgressTimeout = 30;  // seconds
    static constexpr int DefaultMinFrameRate = 1024;        // bytes per second
    static constexpr int DefaultFrameRateGrace = 30;        // seconds
    static constexpr qint64 DefaultIncompleteFrameBudget = qint64(256) << 20;
    // The compiled-in TLS material (made at build time) and the pass phrase handed to the key
    // loader when none is configured; the compiled-in key is not encrypted.
    static QString defaultTlsCertificate();
    static QString defaultTlsKey();
    static QString defaultTlsPassPhrase();

    // Whether the program runs on a mobile platform; the initial m_localOnly of every
    // configuration made afterwards. Written once by program start-up.
    static bool m_isMobile;

    explicit ServerConfig(QObject* parent = nullptr);

    // m_localPort while m_localOnly is set, otherwise m_port.
    int port() const;

    // Sets m_demo; true also points the database and the stored files at the demo data under
    // dataLocation(). False changes no location.
    void setDemo(bool demo);
    // Sets m_filesDirectory, which the server's file pool takes at its next start.
    void setFilesDirectory(const QString& path);
    // Where the server keeps its stored files: m_filesDirectory, or when that is empty the
    // folder "files" beside the database file (the account layout); empty when neither is set.
    QString filesDirectory() const;

    static QString dataLocation();
    static QString configLocation();
    static QString defaultDbLocation();
    static QString defaultFilesLocation();
    QString cfgLocation() const;
    void ensureAppDataDir() const;
    void ensureAppConfigDir() const;

    QString m_dbLocation;
    // The configuration file in use, set by load(); empty: cfgLocation().
    QString m_cfgPath;
    QString m_filesDirectory;
    QString m_archiveDirectory;
    QString m_accountDirectory;
    int m_port = DefaultPort;
    // Every start is a first start and the schema update is skipped.
    bool m_barebones = false;
    bool m_resetPasswords = false;
    // Listen on the loopback address only, on m_localPort.
    bool m_localOnly = false;
    // The port of the local-only listener. Not part of the file. The headless server on the
    // loopback address announces the configured port; a desktop's embedded server takes
    // AnyPort, as its own program is its only client and learns the port from it.
    int m_localPort = DefaultPort;
    bool m_demo = false;
    // Not empty: the server listens on the two local sockets named after it instead of TCP.
    QString m_accountId;
    QString m_accountName;
    // The vendor's web host that published links name (host, optionally ":port").
    QString m_publishHost = QStringLiteral("localhost");
    // PEM files of the TCP listener's certificate and private key and the key's pass phrase;
    // Server::start installs them. Secrets: never logged.
    QString m_tlsCertificate = defaultTlsCertificate();
    QString m_tlsKey = defaultTlsKey();
    QString m_tlsPassPhrase = defaultTlsPassPhrase();
    // Storage limits for the server's file pool: bytes the files directory may hold and bytes
    // of one upload; NoLimit for none. Server::start hands them on.
    qint64 m_storageQuota = NoLimit;
    qint64 m_maxFileSize = NoLimit;
    // What one peer may make the server spend: parameters of one request and their bytes, and
    // bytes of answers and pushes queued for a peer that does not read. Server::start hands
    // them on.
    int m_maxRequestParameters = DefaultMaxRequestParameters;
    qint64 m_maxRequestParameterBytes = DefaultMaxRequestParameterBytes;
    qint64 m_sendQueueLimit = DefaultSendQueueLimit;
    // Connections served at once, in all and from one address (DerivedLimit: from the
    // descriptor limit); seconds a peer may take for its TLS handshake, for its first frame
    // and between two reads of a frame; the least average rate (bytes per second) of a frame
    // once it is older than the grace (seconds); bytes all incomplete frames may hold
    // together.
    int m_maxConnections = DerivedLimit;
    int m_maxConnectionsPerAddress = DerivedLimit;
    int m_tlsHandshakeTimeout = DefaultTlsHandshakeTimeout;
    int m_firstFrameTimeout = DefaultFirstFrameTimeout;
    int m_frameProgressTimeout = DefaultFrameProgressTimeout;
    int m_minFrameRate = DefaultMinFrameRate;
    int m_frameRateGrace = DefaultFrameRateGrace;
    qint64 m_incompleteFrameBudget = DefaultIncompleteFrameBudget;

public Q_SLOTS:
    // Default locations for database and files (fields only), then
    // reads the port from the file at path (empty: cfgLocation()); a missing or unreadable file
    // is written with the current values instead. An integral "port" is taken; anything else,
    // including a file that is not JSON, gives DefaultPort and leaves the file alone. A TLS key
    // that is missing, empty or not a text gives its default, as does "publishHost".
    // "storageQuota" and "maxFileSize" are taken when they are integral and not negative,
    // otherwise there is no limit.
    // "maxRequestParameters", "maxRequestParameterBytes", "sendQueueLimit", "maxConnections", "maxConnectionsPerAddress",
    // "tlsHandshakeTimeout", "firstFrameTimeout", "frameProgressTimeout", "minFrameRate",
    // "frameRateGrace" and "incompleteFrameBudget" are taken when integral and at least 1,
    // otherwise their defaults hold.
    void load(const QString& path = QString());
    // Writes {"port": port()} in indented form to m_cfgPath (empty: cfgLocation()), plus each
    // TLS setting and limit that differs from its default, so that configured values
    // survive the rewrite; a target that cannot be opened is skipped silently.
    void save();
};

} // namespace AppServer
