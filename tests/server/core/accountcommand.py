"""Sends one account command over a local socket and prints the server's reply.

    accountcommand.py SOCKETPATH REQUESTPATH MESSAGE

Prints the reply text on one line; a failure prints "FAIL <what>" and exits with 1. Everything
is bounded by TIMEOUT seconds.
"""

import asyncio
import json
import sys

import websockets

TIMEOUT = 15


async def run(socket_path, request_path, message):
    # The server leaves ending the stream to its owner: do not wait long for its close frame.
    ws = await websockets.unix_connect(socket_path, "ws://localhost" + request_path,
                                       open_timeout=TIMEOUT, close_timeout=0.2)
    try:
        await ws.send(message)
        return json.loads(await ws.recv())
    finally:
        await ws.close()


def main(args):
    try:
        reply = asyncio.run(asyncio.wait_for(run(*args), TIMEOUT))
    except Exception as error:  # every failure becomes one line the test can show
        print(f"FAIL {type(error).__name__}: {error}")
        return 1
    print(json.dumps(reply))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
