#!/usr/bin/env python3
"""Reads the client's settings file the way another program would and reports what it finds.

Usage: read_store.py <settings file> <password hash> <user name>...

Prints a JSON object: "colorScheme" and "connectionMode" of the group "Login", and for
"accounts" and "currentAccount" the given user names found in the unmasked data (Base64, then
hexadecimal, then the 8-byte XOR key in front of the masked bytes, giving Qt's binary JSON).
Exits with 1 when a value is not binary JSON or still holds "pass" or the hash.
"""
import base64
import configparser
import json
import sys


def unmask(text):
    masked = bytes.fromhex(base64.b64decode(text).decode("ascii"))
    key, data = masked[:8], masked[8:]
    return bytes(byte ^ key[index % 8] for index, byte in enumerate(data))


def value(section, key):
    text = section[key]
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1]
    return text


def main():
    path, password_hash, users = sys.argv[1], sys.argv[2], sys.argv[3:]
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    login = parser["Login"]
    report = {"colorScheme": value(login, "colorScheme"), "connectionMode": value(login, "connectionMode")}
    for key in ("accounts", "currentAccount"):
        data = unmask(value(login, key))
        if not data.startswith(b"qbjs"):
            sys.exit(f"{key}: not Qt binary JSON: {data[:16]!r}")
        if b"pass" in data or password_hash.encode("ascii") in data:
            sys.exit(f"{key}: holds the password hash")
        report[key] = [user for user in users
                       if user.encode("latin-1", "replace") in data or user.encode("utf-8") in data]
    print(json.dumps(report, ensure_ascii=False))


if __name__ == "__main__":
    main()
