#pragma once

#include "framework/imageptr.h"
#include "session/sessionobject.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class AsyncResult;
class DirtyObject;
class PendingPicture;

namespace AppServer {
class ClientModule;
}

// What the editors of a business and of a customer do alike: load a record into a private list
// item, save it (creating it when the editor has no guid) together with a picture chosen but not
// stored yet, keep the unsaved-changes state and follow the server's change notices. The derived
// editor owns the item and says what differs: how the item is reached, which module stores the
// values and which file context the picture has.
//
// A save that the server refuses or does not answer keeps the editor dirty with the typed values
// and the chosen picture, finishes its result without success and reports the German text
// (saveFailed); saved() and created() come only after success. A save asked for while a load,
// save or picture is under way runs once the editor is idle.
//
// GUI thread only.
class RecordEditor : public SessionObject
{
    Q_OBJECT

public:
    ~RecordEditor() override;

    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    virtual QString guid() const = 0;

    // Sets the country by its exact code; an unknown code changes nothing.
    Q_INVOKABLE void setCountryFromCode(const QString& code);

public Q_SLOTS:
    void load(const QString& guid);
    // Finishes with success once every value and the picture are stored.
    AsyncResult* save();
    // Drops the changes and reloads.
    void refresh();
    // Keeps the values for a new record: the next save creates one.
    void clear();

Q_SIGNALS:
    void loaded();
    void saved();
    void created();
    // A save failed; notice is the German text for the user.
    void saveFailed(QString notice);
    // A chosen picture could not be read; nothing changed.
    void pictureRefused(QString notice);

protected:
    explicit RecordEditor(QObject* parent);

    // The derived constructor hands over its item once made: the editor is busy while it is and
    // a picture chosen is shown in it.
    void attachItem(SessionObject* item);
    // The item changed: a user's change unless a load or the editor's own write filled it in.
    void onItemChanged();
    // A chosen picture not stored yet.
    PendingPicture* pendingPicture() const { return m_pendingPicture; }
    // A change notice of the record; the derived push client delivers it.
    void onRecordModified(const QString& guid, const QString& requestUserGuid);

    void onSessionChanged() override;

    // The item's record.
    virtual void setItemGuid(const QString& guid) = 0;
    virtual void loadItem() = 0;
    virtual void setItemCountryCode(const QString& code) = 0;
    // The item's picture: the stored file's guid, whether it shows one, showing a chosen one and
    // showing a stored one (an empty guid shows none).
    virtual QString pictureGuid() const = 0;
    virtual bool hasPicture() const = 0;
    virtual void showPicture(const ImagePtr& picture) = 0;
    virtual void loadPicture(const QString& fileGuid) = 0;
    // The file context a stored picture of the record has.
    virtual QString pictureContext() const = 0;
    // A module of the record's kind; null without a connection.
    virtual AppServer::ClientModule* createModule() = 0;
    // Sends the item's values through module: creates a record when guid is empty, else updates
    // it; confirmed runs with the stored record's guid on the server's confirmation.
    virtual void sendValues(AppServer::ClientModule* module, const QString& guid,
                            const std::function<void(const QString&)>& confirmed) = 0;
    // Lets module deliver the record's change notices to onRecordModified.
    virtual void listenToChanges(AppServer::ClientModule* module) = 0;
    // Whether the user's own change reloads an editor that is updating with unsaved values too;
    // else only a clean editor that is not saving reloads.
    virtual bool reloadsDuringOwnUpdate() const { return false; }

private:
    enum SaveMode
    {
        NotSaving = 0,
        Updating = 1,
        Creating = 2
    };
    struct SaveOutcome;

    void startSave(AsyncResult* result);
    void storePicture(const QString& guid, const std::shared_ptr<SaveOutcome>& outcome);
    void finishSave(AsyncResult* result, const std::shared_ptr<SaveOutcome>& outcome, bool creating);
    void onImageChanged(const QString& guid, const QString& parentGuid, const QString& context);
    void onImageDeleted(const QString& guid, const QString& parentGuid, const QString& context);
    void onLoggedIn();
    void releasePushClient();

    DirtyObject* m_dirtyObject;
    PendingPicture* m_pendingPicture = nullptr;
    QPointer<AppServer::ClientModule> m_pushClient;
    SaveMode m_saveMode = NotSaving;
};
