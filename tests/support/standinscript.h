#pragma once

// What the functions of a stand-in module (ScriptedFunction) answer and what they were asked,
// shared by the test thread and the session threads under a lock of its own. Header-only and
// without Q_OBJECT.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <mutex>
#include <utility>

class StandInScript
{
public:
    // One request as a function received it.
    struct Request
    {
        QString function;
        // Sorted: the server keeps no order of the parameters.
        QStringList names;
        QVariantMap values;
        // The request's guid, as the client's dispatch proxy routes its answer.
        QString requestGuid;
    };

    // The data of function's answers; a function without any answers without data.
    void answer(const QString& function, const QVariantMap& data)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_answers.insert(function, data);
    }

    // A code (DispatchResult::ResponseCode) other than OK for function's answers.
    void answerCode(const QString& function, int code)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_codes.insert(function, code);
    }

    // Both at once: function's answers carry data under code (0 for OK).
    void answer(const QString& function, const QVariantMap& data, int code)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_answers.insert(function, data);
        m_codes.insert(function, code);
    }

    // function never answers.
    void keepSilent(const QString& function)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_silent.insert(function);
    }

    // Forgets every answer and request.
    void clear()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_answers.clear();
        m_codes.clear();
        m_silent.clear();
        m_received.clear();
    }

    // The requests received so far, in order of arrival, forgetting them.
    QList<Request> takeReceived()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return std::exchange(m_received, {});
    }

    // For the functions, in their session threads: records request and gives the answer's code
    // and data; false when the function does not answer.
    bool receive(const Request& request, int* code, QVariantMap* data)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_received.append(request);
        if (m_silent.contains(request.function))
            return false;
        *code = m_codes.value(request.function, 0);
        *data = m_answers.value(request.function);
        return true;
    }

private:
    // A std::mutex rather than a QMutex: ThreadSanitizer sees through it.
    std::mutex m_mutex;
    QHash<QString, QVariantMap> m_answers;
    QHash<QString, int> m_codes;
    QSet<QString> m_silent;
    QList<Request> m_received;
};
