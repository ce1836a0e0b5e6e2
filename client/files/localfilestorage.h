#pragma once

#include "session/sessionobject.h"

#include <QString>

// The local working copies of stored files, kept per logged-in user in a folder of their own.
//
// So far the folder; the index of the copies, their downloads and their synchronisation with
// the server come with the files client.
//
// GUI thread only.
class LocalFileStorage : public SessionObject
{
    Q_OBJECT
    /// The logged-in user's folder of working copies; empty while nobody is logged in.
    Q_PROPERTY(QString userDirPath READ userDirPath NOTIFY userDirPathChanged FINAL)

public:
    explicit LocalFileStorage(QObject* parent = nullptr);

    // "<per-user application data folder>/downloads/<logged-in user's guid>", braces included;
    // empty without a session or a logged-in user. Creates the application data folder when it
    // is missing, but neither "downloads" nor the user's folder: the first download makes them.
    QString userDirPath() const;

Q_SIGNALS:
    void userDirPathChanged();

protected Q_SLOTS:
    void onSessionChanged() override;
};
