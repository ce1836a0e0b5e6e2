#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// Drives libvessa's WebSocket parsers with bytes from a peer, as the device WebSocket does:
// frames through message assembly, and the opening handshake through the incremental request
// parser and the response. The first input byte chooses the read size (1 to 256).
namespace WebSocketFuzzer {

void runFrames(const uint8_t* data, size_t size);
void runHandshake(const uint8_t* data, size_t size);

// Well-formed starting points: RFC 6455 example frames, and complete handshake requests.
QList<QByteArray> frameSeeds();
QList<QByteArray> handshakeSeeds();

} // namespace WebSocketFuzzer
