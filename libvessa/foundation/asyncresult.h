#pragma once

#include "vessa_export.h"

#include <QJsonValue>
#include <QObject>
#include <QVariant>

// One-shot result of an asynchronous operation, shared by native code and QML.
//
// Producers set the success flag and a result or an error, then call setFinished() last.
// Every field is written once: the first value wins; for the result and the error the first
// value that is not null (a stored JSON null may still be replaced). finished() is always
// delivered on a later turn of the event loop of the object's thread, so a receiver that
// connects right after starting a synchronously completing operation still gets it. After
// that delivery the object deletes itself; nothing may keep a pointer past the handler.
class VESSA_EXPORT AsyncResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJsonValue jsonResult READ jsonResult WRITE setJsonResult NOTIFY jsonResultChanged FINAL)
    Q_PROPERTY(QJsonValue jsonError READ jsonError WRITE setJsonError NOTIFY jsonErrorChanged FINAL)
    Q_PROPERTY(bool success READ isSuccess NOTIFY successChanged FINAL)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finishedChanged FINAL)

public:
    explicit AsyncResult(QObject* parent = nullptr);

    bool isSuccess() const { return m_success; }
    bool isFinished() const { return m_finished; }

    QVariant result() const { return m_result; }
    QVariant error() const { return m_error; }
    QJsonValue jsonResult() const;
    QJsonValue jsonError() const;

    void setResult(const QVariant& value);
    void setJsonResult(const QJsonValue& value);
    void setError(const QVariant& value);
    void setJsonError(const QJsonValue& value);

    Q_INVOKABLE void setSuccess();
    Q_INVOKABLE void setFinished();

Q_SIGNALS:
    void finished();
    void finishedChanged();
    void successChanged();
    void jsonErrorChanged();
    void jsonResultChanged();

private:
    bool m_success = false;
    bool m_finished = false;
    QVariant m_result;
    QVariant m_error;
};
