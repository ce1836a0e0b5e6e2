#pragma once

#include <QJsonObject>
#include <QSharedDataPointer>
#include <QString>

class PublishData;

// A publish record: the publish entity's guid, its creator's guid (empty until stored) and the
// token its public link carries. Implicitly shared. Shared by the server and the client side.
class Publish
{
public:
    Publish();
    Publish(const Publish& other);
    Publish& operator=(const Publish& other);
    ~Publish();

    QString guid() const;
    void setGuid(const QString& guid);
    QString creator() const;
    void setCreator(const QString& creator);
    QString publishToken() const;
    void setPublishToken(const QString& token);

    // A new random (version 4) UUID in brace form as guid or as token.
    void autoGuid();
    void autoToken();

    // Exactly "guid", "creator" and "publishToken", all texts, empty ones included.
    QJsonObject toJson() const;
    // A missing key or one that is not a text reads as an empty text.
    static Publish fromJson(const QJsonObject& object);

private:
    QSharedDataPointer<PublishData> d;
};
