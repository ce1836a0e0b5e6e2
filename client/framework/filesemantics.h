#pragma once

#include <QObject>

// The state of a file in an editor's list of files, for QML (FileSemantics.StatusRemove).
// GUI thread only.
class FileSemantics : public QObject
{
    Q_OBJECT

public:
    enum Status
    {
        StatusAttached = 0,
        StatusAdd = 1,
        StatusRemove = 2,
        StatusReUpload = 3
    };
    Q_ENUM(Status)

    FileSemantics();

    static FileSemantics* instance();
};
