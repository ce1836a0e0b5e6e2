"""WebSocket client for tst_webrequestserver, built on the websockets package.

    webrequestpeer.py URL [MESSAGE ...]
    webrequestpeer.py unix:SOCKETPATH:REQUESTPATH [MESSAGE ...]

Connects, sends each MESSAGE and reads one reply after each, then waits for the server to close
the connection. Prints one JSON line {"replies": [...], "code": <close code>}; a failure prints
"FAIL <what>" and exits with 1. Everything is bounded by TIMEOUT seconds.
"""

import asyncio
import json
import sys

import websockets

TIMEOUT = 15


async def run(target, messages):
    # The device-mode server leaves ending the stream to its owner; do not wait long for that.
    options = {"open_timeout": TIMEOUT, "close_timeout": 1}
    if target.startswith("unix:"):
        _, socket_path, request_path = target.split(":", 2)
        ws = await websockets.unix_connect(socket_path, "ws://localhost" + request_path, **options)
    else:
        ws = await websockets.connect(target, **options)
    replies = []
    try:
        for message in messages:
            await ws.send(message)
            replies.append(await ws.recv())
        while True:
            extra = await ws.recv()
            replies.append(extra)
    except websockets.ConnectionClosed:
        pass
    await ws.wait_closed()
    return {"replies": replies, "code": ws.close_code}


def main(args):
    try:
        outcome = asyncio.run(asyncio.wait_for(run(args[0], args[1:]), TIMEOUT))
    except Exception as error:  # every failure becomes one line the test can show
        print(f"FAIL {type(error).__name__}: {error}")
        return 1
    print(json.dumps(outcome))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
