"""A mail server for the feedback tests, on aiosmtpd: STARTTLS required (with --cert/--key;
without them none is offered and AUTH is offered in the clear, to see that the client still
never sends it), AUTH PLAIN/LOGIN against --user/--password, and refusals on demand.

Prints "PORT <n>" once it listens on 127.0.0.1. Every accepted mail is written to --out as
mail-<n>.json, read with Python's email package; every connection, AUTH attempt and refused
command is a line of --out/events.txt."""

import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--out", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
parser.add_argument("--refuse", choices=["rcpt", "data"])
parser.add_argument("--only-login", action="store_true", help="offer AUTH LOGIN but not PLAIN")
args = parser.parse_args()


def event(line):
    with open(os.path.join(args.out, "events.txt"), "a", encoding="utf-8") as f:
        f.write(line + "\n")


def header_lines(raw):
    head = raw.split(b"\r\n\r\n", 1)[0]
    names = {}
    for line in head.split(b"\r\n"):
        if line[:1] in (b" ", b"\t") or b":" not in line:
            continue
        name = line.split(b":", 1)[0].decode("ascii", "replace").lower()
        names[name] = names.get(name, 0) + 1
    return names


def describe(raw, envelope):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    sender = message["from"]
    parts = []
    for part in message.iter_parts():
        payload = part.get_payload(decode=True) or b""
        entry = {
            "contentType": part.get_content_type(),
            "filename": part.get_filename(),
            "size": len(payload),
            "base64": base64.b64encode(payload).decode("ascii"),
        }
        if part.get_content_maintype() == "text":
            entry["text"] = part.get_content()
        parts.append(entry)
    return {
        "mailFrom": envelope.mail_from,
        "rcptTos": envelope.rcpt_tos,
        "headerLines": header_lines(raw),
        "longestLine": max(len(line) for line in raw.split(b"\r\n")),
        "bareLineBreaks": raw.count(b"\n") - raw.count(b"\r\n") + raw.count(b"\r") - raw.count(b"\r\n"),
        "subject": str(message["subject"]),
        "fromName": sender.addresses[0].display_name if sender and sender.addresses else None,
        "fromAddress": sender.addresses[0].addr_spec if sender and sender.addresses else None,
        "contentType": message.get_content_type(),
        "defects": [str(d) for d in message.defects],
        "parts": parts,
    }


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        if args.refuse == "rcpt":
            event("REFUSED RCPT")
            return "550 5.1.1 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if args.refuse == "data":
            event("REFUSED DATA")
            return "550 5.7.1 Refused"
        self.count += 1
        path = os.path.join(args.out, "mail-%d.json" % self.count)
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(describe(envelope.original_content, envelope), f)
        os.rename(path + ".tmp", path)
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else ""
    encrypted = session.ssl is not None
    event("AUTH %s %s %s" % (mechanism, login, "tls" if encrypted else "clear"))
    ok = (isinstance(auth_data, LoginPassword) and login == args.user
          and auth_data.password.decode() == args.password)
    return AuthResult(success=ok, handled=False)


context = None
if args.cert:
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

loop = asyncio.new_event_loop()
asyncio.set_event_loop(loop)
handler = Handler()


class RecordingSMTP(SMTP):
    def connection_made(self, transport):
        event("CONNECT")
        super().connection_made(transport)


def factory():
    return RecordingSMTP(handler, hostname="localhost", tls_context=context, require_starttls=context is not None,
                auth_require_tls=context is not None, authenticator=authenticate,
                         auth_exclude_mechanism=["PLAIN"] if args.only_login else None, loop=loop)


server = loop.run_until_complete(loop.create_server(factory, host="127.0.0.1", port=0))
print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
loop.run_forever()
