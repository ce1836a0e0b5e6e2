/*
 * Plays raw bytes through the frame parser and builds valid inputs for the same path. run() feeds
 * the bytes to a FrameHandler in slices, and its sigEndOfFrame signal passes each protocol to
 * handleFrame(), which creates an event through the hub, parses it and calls the getters of its
 * type. seedInputs() goes the other way: factories build protocols, frame() and streamFrame() turn
 * them into bytes, and a leading byte sets the slice size that run() reads back. initialize() has
 * to come before the rest, as it creates the application object.
 */
#include "framefuzzer.h"

#include "protocol/authdata.h"
#include "protocol/authtoken.h"
#include "protocol/dispatchresult.h"
#include "protocol/eventtarget.h"
#include "protocol/framehandler.h"
#include "protocol/frameheader.h"
#include "protocol/protocol.h"
#include "protocol/protocolevent.h"
#include "protocol/protocolhub.h"
#include "protocol/pushevent.h"
#include "protocol/pushfactory.h"
#include "protocol/pushprotocol.h"
#include "protocol/requestevent.h"
#include "protocol/requestfactory.h"
#include "protocol/requestprotocol.h"
#include "protocol/responseevent.h"
#include "protocol/responsefactory.h"
#include "protocol/responseprotocol.h"
#include "protocol/streamprotocol.h"
#include "protocol/streamprotocolheader.h"

#include <QCoreApplication>
#include <QDateTime>

#include <memory>

using namespace AppServer;

namespace FrameFuzzer {

void initialize()
{
    // QCoreApplication keeps references to argc and argv, so they are static like the object
    // itself. A second call reuses the same application.
    static int argc = 1;
    static char name[] = "framefuzzer";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    // Quiet: the parser's debug lines would dominate the run time.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// What a session does with a complete frame, minus the network.
static void handleFrame(Protocol* protocol, ProtocolHub* hub)
{
    // The event is owned here and is deleted on every return path, while the protocol is left
    // alone. A null event is dropped just like one that fails to parse.
    std::unique_ptr<ProtocolEvent> event(protocol->createEvent(hub));
    if (!event || !event->parse())
        return;
    // The results are thrown away: these calls only run the getters on whatever the parsed input
    // holds.
    event->id();
    event->authToken();
    if (auto* request = qobject_cast<RequestEvent*>(event.get())) {
        request->param(QStringLiteral("moduleName"));
        PushEvent::makeId(request);
    } else if (auto* response = qobject_cast<ResponseEvent*>(event.get())) {
        QList<EventData> all;
        response->allData(&all);
    } else if (auto* push = qobject_cast<PushEvent*>(event.get())) {
        QString module;
        // The id made from the event goes straight back into parseId(), so both directions run on
        // content from the input.
        const QString id = PushEvent::makeId(push);
        PushEvent::parseId(&id, &module, nullptr, nullptr);
    }
}

void run(const uint8_t* data, size_t size)
{
    // Without this check there would be no size byte to read, and size - 1 would wrap around.
    if (size == 0)
        return;
    // Byte 0 gives reads of 1 and byte 255 reads of 256. The size is never 0, which would keep the
    // loop below from advancing.
    const int readSize = 1 + data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));

    // Declared outside the block so that it outlives the parser, whose connected lambda holds a
    // reference to it.
    ProtocolHub hub;
    {
        FrameHandler parser(nullptr);
        QObject::connect(&parser, &FrameHandler::sigEndOfFrame, &parser,
                         [&hub](Protocol* protocol) { handleFrame(protocol, &hub); });
        // mid() shortens the last slice: 10 bytes at a read size of 4 arrive as 4, 4 and 2.
        for (int offset = 0; offset < bytes.size(); offset += readSize)
            parser.processSocketData(bytes.mid(offset, readSize));
        parser.processSocketData(QByteArray());
    }
    // Finished streams delete themselves later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Takes ownership of the protocol and deletes it once its data is copied. The payload comes first
// because the header needs its size.
static QByteArray frame(Protocol* protocol)
{
    const QByteArray payload = protocol->data();
    const QByteArray bytes = FrameHeader::encode(protocol->protocolIdentifier(), payload.size()) + payload;
    delete protocol;
    return bytes;
}

static QByteArray streamFrame(const QString& requestId, const QByteArray& data)
{
    StreamProtocolHeader::XmlHdr header;
    header.name = QStringLiteral("notes.txt");
    header.format = QStringLiteral("text/plain");
    header.requestId = requestId;
    // Counts the data alone, whereas the frame header below also counts the prefix: 300 data bytes
    // give 300 here and prefix.size() + 300 there.
    header.size = data.size();
    const QByteArray prefix = header.streamHeader();
    return FrameHeader::encode(Protocol::Stream, prefix.size() + data.size()) + prefix + data;
}

QList<QByteArray> seedInputs()
{
    const QString guid = QStringLiteral("{6f1c2a9e-0d3b-4c55-9a4e-2b7d8e1f0a11}");
    const QList<EventData> params {
        EventData(QStringLiteral("guid"), guid),
        EventData(QStringLiteral("offsetCount"), 25),
        EventData(QStringLiteral("sortAsc"), true),
        EventData(QStringLiteral("names"), QStringList { QStringLiteral("a"), QStringLiteral("b") }),
        EventData(QStringLiteral("when"), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC)),
    };
    const QByteArray request = frame(RequestFactory::buildWithGuid(
        guid, EventTarget(QStringLiteral("TaskServer"), QStringLiteral("TaskList")),
        AuthData(QStringLiteral("admin"), QStringLiteral("hash")), params));

    DispatchResult result;
    result.requestGuid = guid;
    result.setResponseCode(DispatchResult::OK);
    result.message = QStringLiteral("done");
    result.createData(QStringLiteral("count")).setValue(2);
    result.createData(QStringLiteral("items")).setValue(QVariantList { 1, QStringLiteral("x") });
    const QByteArray response = frame(ResponseFactory::build(&result));

    const QByteArray push = frame(PushFactory::build(
        QStringLiteral("TaskModified"), EventTarget(QStringLiteral("TaskServer"), QStringLiteral("TaskSetProperties")),
        { EventData(QStringLiteral("guid"), guid) }));
    const QByteArray keepAlive = FrameHeader::encode(Protocol::KeepAlive, 0);
    const QByteArray stream = streamFrame(guid, QByteArray(300, 'x'));

    // Puts the read size byte in front, in the layout run() expects.
    auto input = [](quint8 readSize, const QByteArray& frames) { return QByteArray(1, char(readSize)) + frames; };
    // 255 means reads of 256 bytes, so the stream with its 300 data bytes needs at least two. 0
    // delivers single bytes, while 7 and 13 give reads of 8 and 14, which split frames across
    // reads.
    return {
        input(255, request),
        input(255, response),
        input(255, push),
        input(0, keepAlive + request),
        input(255, stream),
        input(7, stream + push),
        input(13, request + response + push + keepAlive + stream),
    };
}

} // namespace FrameFuzzer
