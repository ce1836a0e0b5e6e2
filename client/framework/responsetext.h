#pragma once

#include <QString>

class QVariant;

// What the views tell the user when the server refuses or fails a request, or does not answer:
// one German sentence per response code, so every page words the same outcome the same way.
// QML reaches it through OrvoSession::responseText.
class ResponseText
{
public:
    // Stands for a request that got no answer within its time-out.
    static constexpr int Timeout = -1;

    // Text of a response code of the wire (AppServer::DispatchResult::ResponseCode), or of
    // Timeout; empty for OK (0). A code the client does not know reads like a failed execution.
    static QString forCode(int code);
    // Text of a failed request's error as RequestOutcome leaves it: the response code, or none
    // when no answer came (a time-out or a lost connection), which reads as Timeout.
    static QString forError(const QVariant& error);
};
