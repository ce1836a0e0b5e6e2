#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The program's command line: the seventeen options (no help or version option of the parser's
// own), and the raw scans of argv that must run before the application object exists.
//
// Lives on the main thread from the application object's creation until the end of the run.
class AppOptions
{
public:
    // The vendor's web address: organisation domain and the example in a value name.
    static QString vendorDomain();

    AppOptions();

    // Parses the application's arguments; "-name" and "--name" are the same option. An unknown option or a valued option without a value
    // ends the process with the parser's own message and a non-zero exit code.
    void process(const QCoreApplication& application);

    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    QString value(const QString& name) const { return m_parser.value(name); }
    // Names of the options in their declared order.
    QStringList optionNames() const;

    // True when any element of argv (the program path included), read as Latin-1, equals one of
    // names. Usable before any Qt application object exists.
    static bool rawScan(int argc, const char* const* argv, const QStringList& names);
    static bool scanServerOnly(int argc, const char* const* argv);
    static bool scanOpenGles(int argc, const char* const* argv);

    // The web-account password from its command-line form: Base64 of UTF-8. Null when the
    // decoding gives nothing; otherwise the text up to the first NUL byte.
    static QString decodePassword(const QString& base64);

private:
    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_options;
};
