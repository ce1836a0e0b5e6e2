/*
 * Keeps one local date-time with its guid, name and owner, and translates it to and from texts,
 * numbers and JSON. The setters for hours, minutes and time texts lead through storeTimeOfDay() to
 * storeDateTime(), which converts to local time and compares with the stored value; setDate()
 * changes the date-time directly. The change signals drive the dirty object, so loading through
 * the setters marks it too, and takeStoredDate() resets it at the end. The digits typed in the
 * picker live apart in m_pendingTimeText and leave the date-time alone.
 */
#include "datetimeevent.h"

#include "foundation/datetimeutils.h"
#include "foundation/localclock.h"
#include "session/dirtyobject.h"
#include "framework/nativeutils.h"

namespace {

QString withoutColons(QString text)
{
    return text.remove(QLatin1Char(':'));
}

} // namespace

DateTimeEvent::DateTimeEvent(QObject* parent)
    : QObject(parent)
    , m_dateTime(LocalClock::now().toLocalTime())
    , m_dirtyObject(new DirtyObject(this))
{
    // Owner type and the typed time are no change of the fact itself.
    for (auto changed : {&DateTimeEvent::guidChanged, &DateTimeEvent::ownerChanged, &DateTimeEvent::nameChanged})
        connect(this, changed, m_dirtyObject, &DirtyObject::setToDirty);
    // The flag is read while the signal is being delivered, so this relies on a direct call: a
    // queued one would run after showValueAgain() had reset it.
    connect(this, &DateTimeEvent::dateTimeChanged, m_dirtyObject, [this] {
        if (!m_showingValueAgain)
            m_dirtyObject->setToDirty();
    });
}

void DateTimeEvent::setGuid(const QString& guid)
{
    if (m_guid == guid)
        return;
    m_guid = guid;
    emit guidChanged();
}

void DateTimeEvent::setOwner(const QString& owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    emit ownerChanged();
}

void DateTimeEvent::setOwnerEntityType(EntitySemantics::EntityType type)
{
    if (m_ownerEntityType == type)
        return;
    m_ownerEntityType = type;
    emit ownerEntityTypeChanged();
}

void DateTimeEvent::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

void DateTimeEvent::setDateTime(const QDateTime& dateTime)
{
    storeDateTime(dateTime);
}

void DateTimeEvent::setDate(const QDate& date)
{
    // Compares the date alone, whatever the time of day. Handing in an invalid date turns a set
    // date-time invalid.
    if (m_dateTime.date() == date)
        return;
    m_dateTime.setDate(date);
    emit dateTimeChanged();
}

QString DateTimeEvent::dateTimeText() const
{
    return NativeUtils::instance()->prettyPrintTimestamp(m_dateTime);
}

QString DateTimeEvent::dateText() const
{
    return NativeUtils::instance()->prettyPrintDate(m_dateTime.date());
}

QString DateTimeEvent::timeText() const
{
    return m_dateTime.time().toString(QStringLiteral("hh:mm"));
}

void DateTimeEvent::setTimeText(const QString& text)
{
    QString digits = withoutColons(text);
    // Zeros go in front, so short input fills the minutes first: "930" becomes 09:30, "5" becomes
    // 00:05 and an empty text midnight. Five digits or letters do not parse, and the field shows
    // the stored time again.
    while (digits.size() < 4)
        digits.prepend(QLatin1Char('0'));
    const QTime typed = QTime::fromString(digits, QStringLiteral("hhmm"));
    if (!typed.isValid()) {
        showValueAgain();
        return;
    }
    // Stored seconds count too: typing 14:05 over 14:05:30 stores 14:05:00.
    if (typed == m_dateTime.time())
        return;
    storeTimeOfDay(typed);
}

QString DateTimeEvent::isoString() const
{
    return m_dateTime.toString(Qt::ISODate);
}

void DateTimeEvent::setIsoString(const QString& text)
{
    storeDateTime(QDateTime::fromString(text, Qt::ISODate));
}

uint DateTimeEvent::hours() const
{
    // hour() is -1 without a valid time; qMax keeps that from wrapping to a huge uint.
    return uint(qMax(0, m_dateTime.time().hour()));
}

void DateTimeEvent::setHours(uint hours)
{
    // The cap keeps a large uint within int and still makes no valid time, so 24 and 99 both end
    // at 00:00. The seconds are dropped.
    const QTime time(int(qMin(hours, 24u)), m_dateTime.time().minute());
    storeTimeOfDay(time.isValid() ? time : QTime(0, 0));
}

uint DateTimeEvent::minutes() const
{
    return uint(qMax(0, m_dateTime.time().minute()));
}

void DateTimeEvent::setMinutes(uint minutes)
{
    // Capped like the hours: 75 becomes 60, which makes no time, and the whole time of day falls
    // to 00:00, hour included.
    const QTime time(m_dateTime.time().hour(), int(qMin(minutes, 60u)));
    storeTimeOfDay(time.isValid() ? time : QTime(0, 0));
}

QString DateTimeEvent::hoursText() const
{
    return m_dateTime.time().toString(QStringLiteral("hh"));
}

void DateTimeEvent::setHoursText(const QString& text)
{
    const QTime typed = QTime::fromString(text, QStringLiteral("hh"));
    if (!typed.isValid()) {
        showValueAgain();
        return;
    }
    setHours(uint(typed.hour()));
}

QString DateTimeEvent::minutesText() const
{
    return m_dateTime.time().toString(QStringLiteral("mm"));
}

void DateTimeEvent::setMinutesText(const QString& text)
{
    const QTime typed = QTime::fromString(text, QStringLiteral("mm"));
    if (!typed.isValid()) {
        showValueAgain();
        return;
    }
    setMinutes(uint(typed.minute()));
}

QString DateTimeEvent::pendingTimeText() const
{
    // "0930" is shown as "09:30"; before anything is typed, only the colon is left.
    return QStringLiteral("%1:%2").arg(m_pendingTimeText.left(2), m_pendingTimeText.right(2));
}

void DateTimeEvent::setPendingTimeText(const QString& text)
{
    const QString digits = withoutColons(text);
    if (!QTime::fromString(digits, QStringLiteral("hhmm")).isValid() || digits == m_pendingTimeText)
        return;
    m_pendingTimeText = digits;
    emit pendingTimeTextChanged();
}

void DateTimeEvent::setToToday()
{
    storeDateTime(LocalClock::now());
}

void DateTimeEvent::clear()
{
    setGuid(QString());
    setName(QString());
    setOwner(QString());
    setOwnerEntityType(EntitySemantics::EntityType(0));
    storeDateTime(QDateTime());
}

void DateTimeEvent::copy(DateTimeEvent* other)
{
    if (!other)
        return;
    // The copy counts as an edit of this object; the other's dirty state and typed digits are not
    // taken over.
    setName(other->name());
    setGuid(other->guid());
    setOwner(other->owner());
    setOwnerEntityType(other->ownerEntityType());
    storeDateTime(other->dateTime());
}

int DateTimeEvent::pushNumberInput(const QString& s, int position)
{
    bool isNumber = false;
    const int digit = s.toInt(&isNumber);
    // toInt() also reads "12" and "-3", so the range is checked as well.
    if (!isNumber || digit < 0 || digit > 9)
        return position;
    // Typing 1, 7, 5, 9 from position 0 gives 0001, 0017, 0175 and 1759. The steps in between need
    // not be times (01:75), so the check of setPendingTimeText() would refuse the third digit
    // here.
    const QString base = position % 4 == 0 ? QStringLiteral("0000") : m_pendingTimeText;
    const QString typed = base.right(3) + QString::number(digit);
    if (typed != m_pendingTimeText) {
        m_pendingTimeText = typed;
        emit pendingTimeTextChanged();
    }
    return position + 1;
}

bool DateTimeEvent::isISODateString(const QString& text) const
{
    return QDateTime::fromString(text, Qt::ISODate).isValid();
}

void DateTimeEvent::setTimeFromISOString(const QString& isoTimeString)
{
    const QTime time = timeFromISOString(isoTimeString);
    storeTimeOfDay(time.isValid() ? time : QTime(0, 0));
}

void DateTimeEvent::fromJson(const QJsonObject& json)
{
    setGuid(json.value(QLatin1String("guid")).toString());
    setName(json.value(QLatin1String("name")).toString());
    setOwner(json.value(QLatin1String("ownerGuid")).toString());
    setOwnerEntityType(EntitySemantics::entityTypeFromString(json.value(QLatin1String("ownerType")).toString()));
    // Text without an offset is read as local time, text with "Z" as UTC; a missing key leaves the
    // date-time invalid. The dirty object is not reset here, unlike in takeStoredDate().
    storeDateTime(QDateTime::fromString(json.value(QLatin1String("dateTime")).toString(), Qt::ISODate));
}

QJsonObject DateTimeEvent::toJson() const
{
    // At UTC+1 a stored 15:30 is written as 14:30 with "Z". An invalid date-time gives an empty
    // text, which fromJson() reads back as invalid.
    return {
        {QStringLiteral("guid"), m_guid},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("ownerGuid"), m_owner},
        {QStringLiteral("ownerType"), EntitySemantics::stringFromEntityType(m_ownerEntityType)},
        {QStringLiteral("dateTime"), m_dateTime.toUTC().toString(Qt::ISODate)},
    };
}

void DateTimeEvent::storeDateTime(const QDateTime& value)
{
    // Invalid input of whatever kind is reduced to a null QDateTime. Validity is compared below as
    // well, so that the step between set and unset is noticed whatever == makes of an invalid
    // value.
    const QDateTime local = value.isValid() ? value.toLocalTime() : QDateTime();
    // Two instants compare equal across zones; the stored one is always local.
    if (local == m_dateTime && local.isValid() == m_dateTime.isValid())
        return;
    m_dateTime = local;
    emit dateTimeChanged();
}

void DateTimeEvent::showValueAgain()
{
    m_showingValueAgain = true;
    emit dateTimeChanged();
    m_showingValueAgain = false;
}

void DateTimeEvent::storeTimeOfDay(const QTime& time)
{
    // Without a stored date the result is invalid, so after clear() a time alone does not make the
    // date-time valid.
    storeDateTime(QDateTime(m_dateTime.date(), time, Qt::LocalTime));
}

void DateTimeEvent::takeStoredDate(const QJsonObject& json)
{
    if (json.isEmpty()) {
        clear();
        // Follows clear(), whose setters may just have marked the object dirty.
        dirtyObject()->setDirty(false);
        return;
    }
    setGuid(json.value(QStringLiteral("eventGuid")).toString());
    setOwner(json.value(QStringLiteral("ownerGuid")).toString());
    setOwnerEntityType(EntitySemantics::entityTypeFromString(json.value(QStringLiteral("ownerType")).toString()));
    setDateTime(utcDateTimeFromString(json.value(QStringLiteral("dateTime")).toString()));
    setName(json.value(QStringLiteral("name")).toString());
    // Has to come last, since the setters above mark the object dirty wherever the new values
    // differ from the former ones.
    dirtyObject()->clear();
}
