#pragma once

// The pushes that reached one session, kept in the test thread in order of arrival: fill it
// from a PushListener's handler. An index into it (size()) marks a point in time, so a test
// reads what came after. Header-only and without Q_OBJECT.

#include "support/pushlistener.h"

#include <QList>
#include <QTest>
#include <QVariantMap>

class PushLog
{
public:
    static constexpr int Wait = 10000;

    void append(const PushListener::Push& push) { m_pushes.append(push); }
    void clear() { m_pushes.clear(); }
    int size() const { return m_pushes.size(); }
    const PushListener::Push& at(int index) const { return m_pushes.at(index); }

    // The data of the pushes from index from on whose id (PushEvent::makeId) is id.
    QList<QVariantMap> dataSince(int from, const QString& id) const
    {
        QList<QVariantMap> data;
        for (const PushListener::Push& push : m_pushes.mid(from)) {
            if (push.id == id)
                data << push.data;
        }
        return data;
    }

    // The data of the pushes of that event name.
    QList<QVariantMap> dataOfEvent(const QString& event) const
    {
        QList<QVariantMap> data;
        for (const PushListener::Push& push : m_pushes) {
            if (push.event == event)
                data << push.data;
        }
        return data;
    }

    // Whether a push of id whose "guid" is guid has come from index from on within timeoutMs,
    // the event loop running meanwhile.
    bool waitForGuid(int from, const QString& id, const QString& guid, int timeoutMs = Wait)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QVariantMap& data : dataSince(from, id)) {
                    if (data.value(QStringLiteral("guid")).toString() == guid)
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

private:
    QList<PushListener::Push> m_pushes;
};
