#pragma once

#include <QByteArray>
#include <QString>

// The login item of a Linux desktop: the file "veltrane.desktop" in the autostart folder of the
// user's configuration folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), which
// session managers following the XDG autostart rules start at login. The file names the
// program by its absolute path with "--autostart".
//
// Stateless; any thread, though the settings call it from the main thread only.
class AutostartEntry
{
public:
    static QString filePath();
    // The desktop entry that starts program; program is quoted for the Exec key.
    static QByteArray contents(const QString& program);
    // Writes the file (on) or removes it (off) so that it exists exactly while on. Writing
    // replaces the file only when its contents differ. False when the file could not be
    // written or removed; the reason is logged.
    static bool apply(bool on, const QString& program);

    // One argument of an Exec key: quoted when it holds a reserved character, with the
    // characters that stay special inside quotes escaped, and "%" doubled; then escaped as a
    // string value of a desktop file.
    static QString execArgument(const QString& argument);
};
