#pragma once

#include "business/customerlistitem.h"
#include "business/recordeditor.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

class DirtyObject;

namespace AppServer {
class EventData;
}

// The editor of one customer behind the customer page: its values in a private CustomerListItem
// (so edits never show in the session's shared record), a photo chosen but not stored yet and the
// unsaved-changes state. An editor without a guid stands for a customer not created yet: save()
// creates it.
//
// Saving, loading and the photo work as RecordEditor says.
//
// The logged-in user's own change of the customer reloads a clean editor that is not saving;
// another user's change only raises the notice of the dirty object.
//
// GUI thread only.
class OpenCustomer : public RecordEditor
{
    Q_OBJECT
    Q_PROPERTY(OpenCustomer* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged)
    Q_PROPERTY(CustomerListItem* customerItem READ customerItem CONSTANT)

public:
    explicit OpenCustomer(QObject* parent = nullptr);

    OpenCustomer* object() { return this; }
    QString guid() const override { return m_item->guid(); }
    CustomerListItem* customerItem() const { return m_item; }
    // A photo chosen and not stored yet.
    bool hasPendingPhoto() const;

public Q_SLOTS:
    // A picked or pasted image (a QImage in the variant).
    void setPhotoImage(const QVariant& image);
    // A picked or dropped file; an empty URL removes the photo at the next save.
    void setPhoto(const QUrl& url);

Q_SIGNALS:
    void guidChanged();

protected:
    void setItemGuid(const QString& guid) override;
    void loadItem() override;
    void setItemCountryCode(const QString& code) override;
    QString pictureGuid() const override;
    bool hasPicture() const override;
    void showPicture(const ImagePtr& picture) override;
    void loadPicture(const QString& fileGuid) override;
    QString pictureContext() const override;
    AppServer::ClientModule* createModule() override;
    void sendValues(AppServer::ClientModule* module, const QString& guid,
                    const std::function<void(const QString&)>& confirmed) override;
    void listenToChanges(AppServer::ClientModule* module) override;

private:
    QList<AppServer::EventData> saveValues() const;

    CustomerListItem* m_item;
};
