#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Collects the text of every Qt message written while it lives, from any thread, instead of
// printing it. One capture at a time; the previous handler is restored on destruction.
class MessageCapture
{
public:
    MessageCapture()
    {
        QMutexLocker locker(&mutex());
        sink().clear();
        m_previous = qInstallMessageHandler(&MessageCapture::capture);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }

    QStringList lines() const
    {
        QMutexLocker locker(&mutex());
        return sink();
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    Q_DISABLE_COPY(MessageCapture)

    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& sink()
    {
        static QStringList s;
        return s;
    }
    static void capture(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        QMutexLocker locker(&mutex());
        sink().append(message);
    }

    QtMessageHandler m_previous = nullptr;
};
