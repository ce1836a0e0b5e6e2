/*
 * Stores a publish record in a shared PublishData block, so copying a record copies only a
 * pointer. Writing through d detaches first, which keeps a setter on one copy from changing the
 * others.
 */
#include "publish.h"

#include <QSharedData>
#include <QUuid>

class PublishData : public QSharedData
{
public:
    QString guid;
    QString creator;
    QString publishToken;
};

namespace {

const QString GuidKey = QStringLiteral("guid");
const QString CreatorKey = QStringLiteral("creator");
const QString TokenKey = QStringLiteral("publishToken");

} // namespace

// Allocated at once and never null afterwards, so getters and setters use d without a check.
Publish::Publish()
    : d(new PublishData)
{
}

// Defaulted here, not in the header, because copying and destroying d needs the complete
// PublishData.
Publish::Publish(const Publish& other) = default;
Publish& Publish::operator=(const Publish& other) = default;
Publish::~Publish() = default;

QString Publish::guid() const
{
    return d->guid;
}

void Publish::setGuid(const QString& guid)
{
    d->guid = guid;
}

QString Publish::creator() const
{
    return d->creator;
}

void Publish::setCreator(const QString& creator)
{
    d->creator = creator;
}

QString Publish::publishToken() const
{
    return d->publishToken;
}

void Publish::setPublishToken(const QString& token)
{
    d->publishToken = token;
}

void Publish::autoGuid()
{
    d->guid = QUuid::createUuid().toString();
}

void Publish::autoToken()
{
    d->publishToken = QUuid::createUuid().toString();
}

QJsonObject Publish::toJson() const
{
    return {{GuidKey, d->guid}, {CreatorKey, d->creator}, {TokenKey, d->publishToken}};
}

Publish Publish::fromJson(const QJsonObject& object)
{
    Publish record;
    // The record is not shared yet, so these writes go straight to its own block without a copy.
    record.d->guid = object.value(GuidKey).toString();
    record.d->creator = object.value(CreatorKey).toString();
    record.d->publishToken = object.value(TokenKey).toString();
    return record;
}
