#pragma once

#include "business/customerlistitem.h"
#include "session/sessionobject.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class AsyncResult;
class DirtyObject;
class PendingPicture;

namespace AppServer {
class CustomerClient;
class EventData;
}

// The editor of one customer behind the customer page: its values in a private CustomerListItem
// (so edits never show in the session's shared record), a photo chosen but not stored yet and the
// unsaved-changes state. An editor without a guid stands for a customer not created yet: save()
// creates it.
//
// A save that the server refuses or does not answer keeps the editor dirty with the typed values
// and the chosen photo, finishes its result without success and reports the German text
// (saveFailed); saved() and created() come only after success. A save asked for while a load,
// save or picture is under way runs once the editor is idle.
//
// The logged-in user's own change of the customer reloads a clean editor that is not saving;
// another user's change only raises the notice of the dirty object.
//
// GUI thread only.
class OpenCustomer : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(OpenCustomer* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(CustomerListItem* customerItem READ customerItem CONSTANT)

public:
    explicit OpenCustomer(QObject* parent = nullptr);
    ~OpenCustomer() override;

    OpenCustomer* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString guid() const { return m_item->guid(); }
    CustomerListItem* customerItem() const { return m_item; }
    // A photo chosen and not stored yet.
    bool hasPendingPhoto() const;

    // Sets the country by its exact code; an unknown code changes nothing.
    Q_INVOKABLE void setCountryFromCode(const QString& code);

public Q_SLOTS:
    void load(const QString& guid);
    // Finishes with success once every value and the photo are stored.
    AsyncResult* save();
    // Drops the changes and reloads.
    void refresh();
    // Keeps the values for a new customer: the next save creates one.
    void clear();
    // A picked or pasted image (a QImage in the variant).
    void setPhotoImage(const QVariant& image);
    // A picked or dropped file; an empty URL removes the photo at the next save.
    void setPhoto(const QUrl& url);

Q_SIGNALS:
    void guidChanged();
    void loaded();
    void saved();
    void created();
    // A save failed; notice is the German text for the user.
    void saveFailed(QString notice);
    // A chosen picture could not be read; nothing changed.
    void pictureRefused(QString notice);

protected Q_SLOTS:
    void onCustomerModified(const QString& guid, const QString& requestUserGuid);
    void onImageChanged(const QString& guid, const QString& parentGuid, const QString& context);
    void onImageDeleted(const QString& guid, const QString& parentGuid, const QString& context);

protected:
    void onSessionChanged() override;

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
    QList<AppServer::EventData> saveValues() const;
    void onLoggedIn();
    void releasePushClient();

    DirtyObject* m_dirtyObject;
    CustomerListItem* m_item;
    PendingPicture* m_pendingPhoto;
    QPointer<AppServer::CustomerClient> m_pushClient;
    SaveMode m_saveMode = NotSaving;
};
