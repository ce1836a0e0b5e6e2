"""Stand-in of the vendor's update server for the update tests, built on the websockets package.

    updateserver.py FILES TRUSTED_CERT TRUSTED_KEY UNTRUSTED_CERT UNTRUSTED_KEY

Listens on 127.0.0.1 on three ports: plain (ws, http), TLS with the trusted certificate and TLS
with the untrusted one; the first output line is "LISTENING <plain> <trusted> <untrusted>".
Every version query is printed as "QUERY <json>" on one line.

  ws(s) /proxy/updater/version  reads one text message (the query) and answers with the text of
                                FILES/version-<account>.json; without that file it stays silent
  ws(s) /download/NAME          {"size": n}, then FILES/NAME in binary messages of 64 KiB
  ws(s) /download-MODE/NAME     a broken transfer: MODE "noheader" (binary first), "zero"
                                (size 0), "twoheaders" (a second text message), "short" (closes
                                before size bytes)
  http(s) GET /files/NAME       200 with FILES/NAME
  http(s) GET /status/CODE      CODE with a short body

Ends when its standard input closes, so a test that dies takes it along.
"""

import asyncio
import http
import json
import os
import ssl
import sys

import websockets

CHUNK = 64 * 1024


def read_file(files, name):
    path = os.path.join(files, os.path.basename(name))
    with open(path, "rb") as handle:
        return handle.read()


def make_request_handler(files):
    async def process_request(path, headers):
        if "upgrade" in headers.get("Connection", "").lower():
            return None
        if path.startswith("/files/"):
            try:
                body = read_file(files, path[len("/files/"):])
            except OSError:
                return http.HTTPStatus.NOT_FOUND, [("Content-Type", "text/plain")], b"missing\n"
            return http.HTTPStatus.OK, [("Content-Type", "application/octet-stream")], body
        if path.startswith("/status/"):
            return http.HTTPStatus(int(path[len("/status/"):])), [("Content-Type", "text/plain")], b"refused\n"
        return http.HTTPStatus.NOT_FOUND, [("Content-Type", "text/plain")], b"unknown\n"

    return process_request


def make_handler(files):
    async def handler(ws, path):
        if path == "/proxy/updater/version":
            query = await ws.recv()
            print("QUERY " + json.dumps(json.loads(query), sort_keys=True), flush=True)
            account = json.loads(query).get("account", "")
            try:
                answer = read_file(files, "version-" + account + ".json").decode("utf-8")
            except OSError:
                await asyncio.sleep(3600)
                return
            await ws.send(answer)
            await ws.wait_closed()
            return
        parts = path.strip("/").split("/", 1)
        if len(parts) != 2 or not parts[0].startswith("download"):
            await ws.close(code=1008)
            return
        mode, name = parts[0][len("download-"):] if "-" in parts[0] else "", parts[1]
        data = read_file(files, name)
        if mode == "noheader":
            await ws.send(data[:CHUNK])
        elif mode == "zero":
            await ws.send(json.dumps({"size": 0}))
        elif mode == "twoheaders":
            await ws.send(json.dumps({"size": len(data)}))
            await ws.send(json.dumps({"size": len(data)}))
        else:
            await ws.send(json.dumps({"size": len(data) + (100 if mode == "short" else 0)}))
            for start in range(0, len(data), CHUNK):
                await ws.send(data[start:start + CHUNK])
        if mode == "short":
            await ws.close(code=1000)
        await ws.wait_closed()

    return handler


def tls(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


async def main(args):
    files, trusted_cert, trusted_key, untrusted_cert, untrusted_key = args
    options = {"process_request": make_request_handler(files), "max_size": None}
    handler = make_handler(files)
    plain = await websockets.serve(handler, "127.0.0.1", 0, **options)
    trusted = await websockets.serve(handler, "127.0.0.1", 0, ssl=tls(trusted_cert, trusted_key), **options)
    untrusted = await websockets.serve(handler, "127.0.0.1", 0, ssl=tls(untrusted_cert, untrusted_key), **options)
    ports = [server.sockets[0].getsockname()[1] for server in (plain, trusted, untrusted)]
    print("LISTENING %d %d %d" % tuple(ports), flush=True)
    loop = asyncio.get_running_loop()
    await loop.run_in_executor(None, sys.stdin.read)


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1:]))
