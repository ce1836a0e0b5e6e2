/*
 * Keeps a calendar's values in one reference-counted block and turns them into JSON and back. The
 * accessors go straight through d, which does not detach by itself, so a setter reaches each
 * handle on the block and only copy() separates two of them. The JSON form is not an exact mirror:
 * it carries the displayed colour rather than the own one.
 */
#include "calendar.h"

#include "foundation/colortext.h"
#include "foundation/palette.h"
#include "foundation/textutils.h"

#include <QJsonArray>
#include <QSharedData>
#include <QUuid>

namespace AppServer {

// The QSharedData base holds the reference count. Its copy constructor starts a new count instead
// of copying the old one, which copy() relies on when it duplicates a block.
class CalendarData : public QSharedData
{
public:
    QString guid;
    QJsonObject parent;
    QString name;
    QString annotation;
    QString creator;
    QColor color;
    QString calendarClass;
    QString module;
    QStringList publishedBy;
    // Needs the initializer: a plain bool has no default of its own, unlike the Qt types above.
    bool subscribed = false;
};

// Allocates a block at once, so the accessors can use d without a null test.
Calendar::Calendar()
    : d(new CalendarData)
{
}

// Defaulted here and not in the header, because the shared pointer's members need the complete
// CalendarData to count and delete it.
Calendar::Calendar(const Calendar& other) = default;
Calendar& Calendar::operator=(const Calendar& other) = default;
Calendar::~Calendar() = default;

Calendar Calendar::copy(const Calendar& other)
{
    Calendar calendar;
    // The assignment releases the empty block that the default constructor made and takes over the
    // duplicate.
    calendar.d = new CalendarData(*other.d);
    // Has to follow the assignment: before it, the new guid would land in the released block and
    // the copy would keep other's guid.
    calendar.autoGuid();
    return calendar;
}

void Calendar::autoGuid()
{
    d->guid = QUuid::createUuid().toString();
}

QString Calendar::guid() const { return d->guid; }
void Calendar::setGuid(const QString& guid) { d->guid = guid; }
QJsonObject Calendar::parent() const { return d->parent; }
void Calendar::setParent(const QJsonObject& parent) { d->parent = parent; }
QString Calendar::name() const { return d->name; }
void Calendar::setName(const QString& name) { d->name = name; }
QString Calendar::annotation() const { return d->annotation; }
void Calendar::setAnnotation(const QString& annotation) { d->annotation = annotation; }
QString Calendar::creator() const { return d->creator; }
void Calendar::setCreator(const QString& creator) { d->creator = creator; }
QColor Calendar::ownColor() const { return d->color; }
void Calendar::setColor(const QColor& color) { d->color = color; }
QString Calendar::calendarClass() const { return d->calendarClass; }
void Calendar::setCalendarClass(const QString& calendarClass) { d->calendarClass = calendarClass; }
QString Calendar::module() const { return d->module; }
void Calendar::setModule(const QString& module) { d->module = module; }
QStringList Calendar::publishedBy() const { return d->publishedBy; }
void Calendar::setPublishedBy(const QStringList& publishedBy) { d->publishedBy = publishedBy; }
bool Calendar::subscribed() const { return d->subscribed; }
void Calendar::setSubscribed(bool subscribed) { d->subscribed = subscribed; }

QColor Calendar::color() const
{
    if (d->color.isValid())
        return d->color;
    return Palette::instance()->color(Palette::Blue, Palette::Shade500);
}

QJsonObject Calendar::toJson() const
{
    // "color" is written from color(), not d->color. A calendar without a colour of its own
    // therefore goes out with the palette's blue, and a reader cannot tell that from a blue set on
    // purpose.
    return {
        { QStringLiteral("guid"), d->guid },
        { QStringLiteral("parent"), d->parent },
        { QStringLiteral("name"), d->name },
        { QStringLiteral("annotation"), d->annotation },
        { QStringLiteral("creator"), d->creator },
        { QStringLiteral("color"), colorToHexString(color().rgba()) },
        { QStringLiteral("class"), d->calendarClass },
        { QStringLiteral("module"), d->module },
        { QStringLiteral("publishedBy"), QJsonArray::fromStringList(d->publishedBy) },
        { QStringLiteral("subscribed"), d->subscribed },
    };
}

Calendar Calendar::fromJson(const QJsonObject& json)
{
    // The QJsonValue conversions give exactly the defaults for a missing key or another type.
    Calendar calendar;
    CalendarData& data = *calendar.d;
    // Taken as it is: a missing guid stays empty, none is generated here.
    data.guid = json.value(QStringLiteral("guid")).toString();
    data.parent = json.value(QStringLiteral("parent")).toObject();
    data.name = json.value(QStringLiteral("name")).toString();
    data.annotation = json.value(QStringLiteral("annotation")).toString();
    data.creator = json.value(QStringLiteral("creator")).toString();
    data.color = colorFromHexString(json.value(QStringLiteral("color")).toString());
    data.calendarClass = json.value(QStringLiteral("class")).toString();
    data.module = json.value(QStringLiteral("module")).toString();
    data.publishedBy = jsonArrayToStringList(json.value(QStringLiteral("publishedBy")).toArray());
    // Only a JSON true subscribes; the number 1 or the text "true" gives false.
    data.subscribed = json.value(QStringLiteral("subscribed")).toBool();
    return calendar;
}

} // namespace AppServer
