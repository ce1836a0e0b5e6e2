#pragma once

#include <QString>
#include <QStringList>

// What the Linux installer does with a downloaded package, off the GUI thread: finds the tools
// of the update script, proves the package (announced SHA-256, RSA signature against the update
// key) before anything unpacks it, copies the update script out of the install root into the
// private work folder (0700), unpacks the package with tar into "unpacked" there and starts the
// script detached with bash. Every failure stops at once and names itself in message.
//
// Plain value object: run() may be called on any thread; it touches nothing but the files it
// names and starts processes of its own.
class UpdateInstallJob
{
public:
    // How long tar may take.
    static constexpr int TarTimeoutMs = 30000;
    // The tools the update script and the job need, looked up on PATH.
    static const QStringList& tools();

    // Inputs.
    QString workDir;       // private folder holding the package; the script copy and the
                           // unpacked folder go there too
    QString packagePath;   // workDir/package.tar.gz
    QString sha256;        // announced, hex
    QByteArray signature;  // announced, raw
    QString keyFile;       // PEM public key the package must be signed with
    QString installRoot;   // the folder the script replaces; holds update.sh
    QString logPath;       // the script's log
    qint64 processId = 0;  // the process the script waits for
    QStringList runArguments; // handed to the new program
    QString workingDirectory; // the program's, so that relative paths among them still hold

    // Outcome.
    bool succeeded = false;
    QString message;

    // The unpacked program folder ("Veltrane" below the work folder's "unpacked").
    QString unpackedPath() const;
    QString scriptCopyPath() const;

    // Runs every step; sets succeeded or message.
    void run();

private:
    bool fail(const QString& text);
    bool checkPackage();
    bool unpack(const QString& tar);
};
