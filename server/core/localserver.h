#pragma once

#include <QLocalServer>

namespace AppServer {

// A local server that hands every accepted connection on as its bare native descriptor, so
// that the socket object can be created in the thread that will use it.
class LocalServer : public QLocalServer
{
    Q_OBJECT

public:
    explicit LocalServer(QObject* parent = nullptr);

Q_SIGNALS:
    // The receiver owns descriptor from now on.
    void newLocalConnection(quintptr descriptor);

protected:
    void incomingConnection(quintptr descriptor) override;
};

} // namespace AppServer
