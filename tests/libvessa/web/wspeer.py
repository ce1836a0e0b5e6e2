"""Independent WebSocket peer for tst_websocketinterop, built on the websockets package.

    client URL [CAFILE]   connect to URL (wss: trust CAFILE), run the exchange, close with 1000
    client-unix PATH      the same over the unix socket PATH
    server                echo server on 127.0.0.1, free port; first line "LISTENING <port>"
    server-unix PATH      echo server on the unix socket PATH; first line "LISTENING <path>"

The server serves one connection: it pings the client, echoes every message and expects the
client to close with 1000. The last output line is "OK ..." or "FAIL <what>"; the exit code is
0 only for OK. Everything is bounded by TIMEOUT seconds, so a silent peer cannot hang the test.
"""

import asyncio
import random
import ssl
import sys

import websockets

TIMEOUT = 15
# Above the 1.5 MB message and the largest frame either side sends.
MAX_SIZE = 4 * 1024 * 1024
LARGE = 1536 * 1024


class Failure(Exception):
    pass


def describe(value):
    if isinstance(value, (bytes, str)) and len(value) > 40:
        return f"{type(value).__name__} of length {len(value)}"
    return repr(value)


def expect(what, seen, wanted):
    if seen != wanted:
        raise Failure(f"{what}: expected {describe(wanted)}, seen {describe(seen)}")


def joined(message):
    if isinstance(message, list):
        return type(message[0])().join(message)
    return message


async def exchange(ws):
    messages = [
        ("text", "Grüße, Welt – ✓ 𝄞"),
        ("binary", bytes(range(256))),
        ("fragmented text", ["Frag", "men", "tiert – ü"]),
        ("fragmented binary with an empty fragment", [b"\x00\x01", b"", b"\xff"]),
        # Random bytes: frames that came back out of order or doubled would not compare equal.
        ("1.5 MB binary", random.Random(7).randbytes(LARGE)),
        # 600000 UTF-8 bytes of three-byte characters: a sender that cuts frames at a fixed size
        # splits characters across frames, which the receiver must put back together.
        ("large text", "€" * 200000),
    ]
    for what, message in messages:
        await ws.send(message)
        expect(what, await ws.recv(), joined(message))

    pong = await ws.ping(b"interop")
    await pong
    await ws.close(code=1000, reason="done")
    expect("close code from the server", ws.close_code, 1000)
    return "OK client exchange done, closed with 1000"


async def client(args):
    options = {"max_size": MAX_SIZE, "open_timeout": TIMEOUT, "close_timeout": TIMEOUT}
    if args[0] == "client":
        if len(args) > 2:
            options["ssl"] = ssl.create_default_context(cafile=args[2])
        ws = await websockets.connect(args[1], **options)
    else:
        ws = await websockets.unix_connect(args[1], "ws://localhost/interop", **options)
    return await exchange(ws)


async def server(args):
    done = asyncio.get_running_loop().create_future()

    async def handler(ws):
        try:
            pong = await ws.ping(b"from-peer")
            async for message in ws:
                await ws.send(message)
            expect("pong to the server's ping", pong.done() and pong.exception() is None, True)
            expect("close code from the client", ws.close_code, 1000)
            result = "OK server echoed, client closed with 1000"
        except Exception as error:  # reported, not raised: the handler's errors are only logged
            result = f"FAIL {type(error).__name__}: {error}"
        if not done.done():
            done.set_result(result)

    if args[0] == "server":
        listener = await websockets.serve(handler, "127.0.0.1", 0, max_size=MAX_SIZE)
        where = listener.sockets[0].getsockname()[1]
    else:
        listener = await websockets.unix_serve(handler, args[1], max_size=MAX_SIZE)
        where = args[1]
    print(f"LISTENING {where}", flush=True)
    try:
        return await done
    finally:
        listener.close()
        await listener.wait_closed()


def main(args):
    needed = {"client": 2, "client-unix": 2, "server": 1, "server-unix": 2}
    if not args or len(args) < needed.get(args[0], len(args) + 1):
        print("FAIL usage: wspeer.py client URL [CAFILE] | client-unix PATH | server | server-unix PATH")
        return 2
    run = client if args[0].startswith("client") else server
    try:
        result = asyncio.run(asyncio.wait_for(run(args), TIMEOUT))
    except asyncio.TimeoutError:
        result = f"FAIL timeout after {TIMEOUT} s"
    except Exception as error:
        result = f"FAIL {type(error).__name__}: {error}"
    print(result, flush=True)
    return 0 if result.startswith("OK") else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
