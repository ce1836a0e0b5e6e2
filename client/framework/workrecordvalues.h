#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the task and the project record (SharedTaskData, SharedProjectData) share of one object of
// a property answer, as plain values read on any thread, so that thousands of objects can be read
// off the GUI thread (see RecordBatchLoader): no QObject is involved. The texts of priority and
// status and the invoice and offer lists become the records' types on the GUI thread, where their
// vocabularies live.
struct WorkRecordValues
{
    QString name;
    // The display number.
    int id = 0;
    QString priority;
    QString status;
    QColor color;
    bool top = false;
    QJsonArray invoicedBy;
    QJsonArray invoices;
    QJsonArray offeredBy;
    QJsonArray offers;
    // A user guid.
    QString responsibleUser;
    // Seconds.
    int estimatedEffort = 0;
    QString rootProjectName;

    // The fields from object; an absent or odd value gives the field's default.
    static WorkRecordValues of(const QJsonObject& object);
};
