/*
 * Turns one table of names into the parser's options, then answers questions about the command
 * line in two ways. The constructor reads the table, process() parses the application's arguments,
 * and isSet() and value() have results to give after that. The static scans bypass the parser and
 * compare argv directly, so they need neither an AppOptions nor an application object.
 */
#include "appoptions.h"

#include <QCoreApplication>

namespace {

struct OptionText
{
    // Without dashes: QCommandLineOption refuses a name that begins with one.
    const char* name;
    // Empty for a flag.
    QString valueName;
};

QList<OptionText> optionTable()
{
    return {
        { "noserver", {} },
        { "barebones", {} },
        { "cfgpath", QStringLiteral("config path") },
        { "serveronly", {} },
        { "remotedesktop", {} },
        { "opengles", {} },
        { "serverui", {} },
        { "resetpasswords", {} },
        { "server", QStringLiteral("server address:port") },
        { "accountId",
          QStringLiteral("Unique ID of the account. Used for the name of the storage folder and the local socket.") },
        { "accountName", QStringLiteral("Name of the account (email)") },
        { "webAccountName", QStringLiteral("Account name for website api access") },
        { "webAccountPass", QStringLiteral("Account password for website api access") },
        { "webAccountBaseUrl",
          QStringLiteral("Base URL for website api access (e.g. https://%1)").arg(AppOptions::vendorDomain()) },
        { "version", {} },
        { "autostart", {} },
        { "minimized", {} },
    };
}

} // namespace

QString AppOptions::vendorDomain()
{
    return QStringLiteral("veltrane.example");
}

AppOptions::AppOptions()
{
    for (const OptionText& text : optionTable()) {
        const QString name = QString::fromLatin1(text.name);
        // An empty value name makes a flag, as for "noserver"; "cfgpath" has one and so takes a
        // value. The option's name doubles as its help description.
        if (text.valueName.isEmpty())
            m_options.append(QCommandLineOption(name));
        else
            m_options.append(QCommandLineOption(name, name, text.valueName));
    }
    // The program is documented and started with single-dash options ("-serveronly"); the
    // parser's default would read those as a row of one-letter options and refuse them.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOptions(m_options);
}

void AppOptions::process(const QCoreApplication& application)
{
    m_parser.process(application);
}

QStringList AppOptions::optionNames() const
{
    QStringList names;
    for (const QCommandLineOption& option : m_options)
        names << option.names();
    return names;
}

bool AppOptions::rawScan(int argc, const char* const* argv, const QStringList& names)
{
    for (int i = 0; i < argc; ++i) {
        // Whole elements are compared, so "--opengles=1" does not match "--opengles".
        if (names.contains(QString::fromLatin1(argv[i])))
            return true;
    }
    return false;
}

bool AppOptions::scanServerOnly(int argc, const char* const* argv)
{
    // Both spellings are listed because the parser's single-dash mode has no effect on a raw scan.
    return rawScan(argc, argv, { QStringLiteral("-serveronly"), QStringLiteral("--serveronly") });
}

bool AppOptions::scanOpenGles(int argc, const char* const* argv)
{
    return rawScan(argc, argv,
                   { QStringLiteral("-remotedesktop"), QStringLiteral("--remotedesktop"),
                     QStringLiteral("-opengles"), QStringLiteral("--opengles") });
}

QString AppOptions::decodePassword(const QString& base64)
{
    const QByteArray bytes = QByteArray::fromBase64(base64.toUtf8());
    if (bytes.isNull())
        return QString();
    // Example: "YWIAY2Q=" decodes to a, b, NUL, c, d; end is 2 and "ab" is returned. Without a
    // NUL, end is -1 and the whole array is converted.
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}
