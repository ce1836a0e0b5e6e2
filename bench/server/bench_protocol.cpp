// The wire path of one request and of one large response, in process: build, compress, frame,
// cut, parse and dispatch. Prints requests per second and megabytes per second.
#include "core/sessionthread.h"
#include "functions/dispatcher.h"
#include "functions/serverfunction.h"
#include "functions/servermodule.h"
#include "protocol/authdata.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventdata.h"
#include "protocol/eventtarget.h"
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/protocolhub.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"

#include <QCoreApplication>
#include <QDateTime>

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace AppServer;

namespace {

// Answers every request with OK and the number of parameters it read.
class CountFunction : public ServerFunction
{
public:
    // Has to equal the function name in the EventTarget of BM_RequestRoundTrip, as name() of
    // BenchServer has to equal its module name; otherwise the request does not reach this
    // function.
    QString signature() const override { return QStringLiteral("TaskList"); }
    void onDoStuff(ProtocolEvent* event) override
    {
        auto* result = new DispatchResult(event, DispatchResult::OK);
        auto* request = static_cast<RequestEvent*>(event);
        // Sends back the value of offsetCount, which is 50 with typicalParameters().
        result->createData(QStringLiteral("count")).setValue(request->param(QStringLiteral("offsetCount")).value);
        Q_EMIT sigDone(event, result);
    }
};

class BenchServer : public ServerModule
{
public:
    void createFunctions() override { registerFunction(new CountFunction); }
    QString name() const override { return QStringLiteral("TaskServer"); }
};

QByteArray framed(Protocol* protocol)
{
    // Fetched once and used for both the length in the header and the body, so the two agree.
    const QByteArray payload = protocol->data();
    return FrameHeader::encode(protocol->protocolIdentifier(), payload.size()) + payload;
}

QList<EventData> typicalParameters()
{
    return {
        EventData(QStringLiteral("filterString"), QStringLiteral("Angebot Berlin")),
        EventData(QStringLiteral("offsetPosition"), 0),
        EventData(QStringLiteral("offsetCount"), 50),
        EventData(QStringLiteral("sortRole"), QStringLiteral("dueDate")),
        EventData(QStringLiteral("since"), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC)),
    };
}

// Client builds and frames a request; the server cuts it, parses it, dispatches it to the
// module and builds the response payload.
void BM_RequestRoundTrip(benchmark::State& state)
{
    SessionThread thread;
    thread.registerModule(new BenchServer);
    ProtocolHub hub;
    FrameHandler reader(nullptr);
    // Points to the result of the latest dispatch, set by the sigDispatched handler and read by
    // the end-of-frame handler.
    DispatchResult* answered = nullptr;
    QObject::connect(&hub, &ProtocolHub::sigForwardDispatch, thread.dispatcher(), &Dispatcher::onDispatch);
    QObject::connect(thread.dispatcher(), &Dispatcher::sigDispatched,
                     [&answered](ProtocolEvent*, DispatchResult* result) { answered = result; });
    qint64 bytes = 0;
    QObject::connect(&reader, &FrameHandler::sigEndOfFrame, [&](Protocol* protocol) {
        std::unique_ptr<ProtocolEvent> event(protocol->createEvent(&hub));
        if (!event->parse())
            return;
        // Must run synchronously: the request passes through the hub and the dispatcher to the
        // function, and its result comes back through sigDispatched before this call returns. With
        // a queued connection, answered would still be null or hold the previous result on the
        // next line.
        event->dispatch();
        std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(answered));
        // Counts the response payload without a frame header, whereas the request is counted as a
        // whole frame.
        bytes += response->data().size();
    });

    const EventTarget target(QStringLiteral("TaskServer"), QStringLiteral("TaskList"));
    const AuthData auth(QStringLiteral("{0b9a6c1e-7d2f-4f8a-9c3b-5e6d7f8a9b0c}"), QStringLiteral("hash"));
    const QList<EventData> params = typicalParameters();
    for (auto _ : state) {
        QString guid;
        std::unique_ptr<RequestProtocol> request(RequestFactory::build(target, auth, params, guid));
        const QByteArray wire = framed(request.get());
        bytes += wire.size();
        reader.processSocketData(wire);
        // No event loop runs between iterations, so objects released with deleteLater would pile
        // up over the run. This comes after the response is built, when answered is no longer
        // needed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["wire bytes/request"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_RequestRoundTrip);

// Server builds a response carrying 1 MB; the client cuts it in 64 KiB reads and parses it.
void BM_LargeResponse(benchmark::State& state)
{
    QByteArray blob(1 << 20, Qt::Uninitialized);
    // The unsigned product wraps at 32 bits and its top byte is taken: i = 1 gives 158, i = 2
    // gives 60. The blob is the same in every run, and the loop sets each byte that the
    // constructor left uninitialized.
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char((i * 2654435761u) >> 24); // varied bytes, so compression has real work
    FrameHandler reader(nullptr);
    qint64 received = 0;
    QObject::connect(&reader, &FrameHandler::sigEndOfFrame, [&received](Protocol* protocol) {
        std::unique_ptr<ProtocolEvent> event(protocol->createEvent(nullptr));
        event->parse();
        received += static_cast<ResponseEvent*>(event.get())->param(QStringLiteral("blob")).value.toByteArray().size();
    });

    for (auto _ : state) {
        DispatchResult result;
        result.requestGuid = QStringLiteral("{0b9a6c1e-7d2f-4f8a-9c3b-5e6d7f8a9b0c}");
        result.setResponseCode(DispatchResult::OK);
        result.createData(QStringLiteral("blob")).setValue(blob);
        std::unique_ptr<ResponseProtocol> response(ResponseFactory::build(&result));
        const QByteArray wire = framed(response.get());
        // The reader has to keep a partial frame between calls. The last piece may be shorter: a
        // frame of 1,048,700 bytes takes 17 reads, the last of 124 bytes.
        for (int pos = 0; pos < wire.size(); pos += 65536)
            reader.processSocketData(wire.mid(pos, 65536));
    }
    // Checked once after the loop, so it adds nothing to the time. It compares sizes, not
    // contents.
    if (received != qint64(blob.size()) * state.iterations())
        state.SkipWithError("response lost bytes");
    // The rate refers to the blob before compression, not to the bytes on the wire.
    state.SetBytesProcessed(qint64(blob.size()) * state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LargeResponse)->Unit(benchmark::kMillisecond);

} // namespace

VELTRANE_BENCHMARK_MAIN()
