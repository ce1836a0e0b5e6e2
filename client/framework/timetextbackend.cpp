/*
 * Builds the entries of a time list. The setters only store and signal; update() walks the day's
 * slots, lets entry() form each row from the focus day and the duration start, and replaces the
 * content in one step.
 */
#include "timetextbackend.h"

#include "foundation/datetimeutils.h"

#include <QJsonObject>
#include <QTime>

#include <algorithm>
#include <chrono>

namespace {

constexpr int SlotsPerDay = 48;
constexpr int SlotSeconds = 30 * 60;
constexpr int MsecsPerDay = 24 * 60 * 60 * 1000;

} // namespace

TimeTextBackend::TimeTextBackend(QObject* parent)
    : QObject(parent)
{
}

void TimeTextBackend::setFocusDateTime(const QDateTime& focusDateTime)
{
    if (focusDateTime == m_focusDateTime)
        return;
    m_focusDateTime = focusDateTime;
    emit focusDateTimeChanged();
}

void TimeTextBackend::setDurationFrom(const QDateTime& durationFrom)
{
    if (durationFrom == m_durationFrom)
        return;
    m_durationFrom = durationFrom;
    emit durationFromChanged();
}

void TimeTextBackend::setFocusTime(const QString& isoTimeString)
{
    const QTime time = timeFromISOString(isoTimeString);
    QDateTime focus = m_focusDateTime;
    // Only the clock time is replaced, the date stays; setFocusDateTime() then compares and
    // signals.
    focus.setTime(time.isValid() ? time : QTime(0, 0));
    setFocusDateTime(focus);
}

QJsonObject TimeTextBackend::entry(const QTime& time) const
{
    QDateTime at = m_focusDateTime;
    at.setTime(time);
    QString label = time.toString(QStringLiteral("HH:mm"));
    // A slot at or before durationFrom shows the bare time. From 09:00 to 10:30 is 5400 seconds,
    // so that label gets a duration.
    if (m_durationFrom.isValid() && m_durationFrom.secsTo(at) >= 1)
        label += QStringLiteral(" (%1)").arg(localShortDurationText(std::chrono::seconds(m_durationFrom.secsTo(at))));
    return { { QStringLiteral("label"), label },
             { QStringLiteral("focus"), time == m_focusDateTime.time() },
             { QStringLiteral("isoDateTime"), at.toString(Qt::ISODate) } };
}

void TimeTextBackend::update()
{
    const QTime focus = m_focusDateTime.time();
    // -1 lies below the first slot's 0, so an invalid focus time adds no entry.
    const int focusMsecs = focus.isValid() ? focus.msecsSinceStartOfDay() : -1;
    QJsonArray content;
    for (int slot = 0; slot < SlotsPerDay; ++slot) {
        const QTime slotTime = QTime(0, 0).addSecs(slot * SlotSeconds);
        content.append(entry(slotTime));
        // The chosen time between two slots gets its own entry; after 23:30 too, up to midnight.
        const int slotMsecs = slotTime.msecsSinceStartOfDay();
        // A focus of 10:10 is 36600000 and lies between 36000000 and 37800000, so it follows the
        // 10:00 entry. Both comparisons are strict, so a focus of exactly 10:30 is not listed
        // twice.
        const int nextMsecs = std::min(slotMsecs + SlotSeconds * 1000, MsecsPerDay);
        if (focusMsecs > slotMsecs && focusMsecs < nextMsecs)
            content.append(entry(focus));
    }
    if (content == m_content)
        return;
    m_content = content;
    emit contentChanged();
}
