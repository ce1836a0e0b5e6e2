/*
 * Creates, refreshes or removes the desktop entry that starts the program at login. apply()
 * compares the file with what contents() builds and touches the disk only when they differ;
 * contents() passes the program path through execArgument(), which applies the quoting rules of
 * the Exec key and then those of desktop-file strings.
 */
#include "autostartentry.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QString AutostartEntry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/veltrane.desktop");
}

QString AutostartEntry::execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes too, or it would vanish from the command line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString text;
    if (needsQuotes) {
        text += QLatin1Char('"');
        for (const QChar c : argument) {
            // These four stay special inside double quotes. The path /opt/a b$ becomes "/opt/a
            // b\$" here, and the string escaping below turns that into "/opt/a b\\$".
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            text += c;
        }
        text += QLatin1Char('"');
    } else {
        text = argument;
    }
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is also a desktop-file string, in which a backslash is itself escaped.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Must follow the doubling of backslashes: the other way round, the backslash of this \n would
    // be doubled and read back as a backslash and an n.
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return text;
}

QByteArray AutostartEntry::contents(const QString& program)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Veltrane\n");
    text += QStringLiteral("Comment=Startet Veltrane mit der Sitzung\n");
    text += QStringLiteral("Exec=%1 --autostart\n").arg(execArgument(program));
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

bool AutostartEntry::apply(bool on, const QString& program)
{
    const QString path = filePath();
    if (!on) {
        // A file that is already absent counts as success.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        qDebug() << "FAIL AutostartEntry::apply(bool, const QString&) cannot remove" << path;
        return false;
    }
    const QByteArray wanted = contents(program);
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == wanted)
        return true;
    existing.close();
    // QSaveFile writes to a temporary file and replaces the old entry in commit(), so a failure on
    // the way leaves the old entry whole. The chain below stops at its first failing step.
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly)
        || file.write(wanted) != wanted.size() || !file.commit()) {
        qDebug() << "FAIL AutostartEntry::apply(bool, const QString&) cannot write" << path << file.errorString();
        return false;
    }
    return true;
}
