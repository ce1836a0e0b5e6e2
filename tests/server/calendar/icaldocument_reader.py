#!/usr/bin/python3
"""Reads iCalendar documents as a calendar program would, for tst_icaldocument.

Parses each document with python3-icalendar and expands the recurrence of each event with
python3-dateutil. Reads one JSON document from stdin, all documents of a run at once:

  {"documents": [{"id": "hostile/comma", "ical": "<base64 of the UTF-8 octets>",
                  "window": ["20240301T000000", "20250301T000000"]}, ...]}

"window" is optional; both of its bounds belong to it. Writes to stdout

  {"documents": [{"id": ..., "name": ..., "calname": ...,
                  "events": [{"uid", "summary", "description", "location",
                              "dtstart", "dtend", "kinds", "rrules", "exdates", "occurrences"}]}
                 or {"id": ..., "error": "..."}, ...]}

"dtstart" and "dtend" are "YYYYMMDD" for a DATE, "YYYYMMDDTHHMMSS" with "Z" for a UTC date-time,
without it for a floating one or one in the zone that "tzid" names (empty for none).
"kinds" lists, sorted and each once, the value types found in DTSTART, DTEND, RDATE, EXDATE and
every UNTIL: "date", "utc", "floating" or "offset". "rrules" holds each RRULE as the reader writes
it again ("FREQ=WEEKLY;COUNT=5;BYDAY=WE"); "exdates" the values of every EXDATE, written as
"dtstart" is, in the order of the document. "occurrences" (only with a window) holds the
starts of the event's occurrences within the window as "YYYYMMDDTHHMMSS" (a DATE at midnight),
ascending; DTSTART counts as an occurrence as RFC 5545 has it, and EXDATE and EXRULE remove it too.
An event in a zone (DTSTART with TZID) is expanded on the zone's wall clock, as a calendar program
does, with the zone as the document's own VTIMEZONE defines it (read by python3-dateutil, not taken
from the system's zone data), and its occurrences are written as UTC instants.

Exits with 2 when python3-icalendar or python3-dateutil cannot be imported.
"""

import base64
import io
import json
import sys
from datetime import datetime, time, timedelta, timezone

try:
    import icalendar
    from dateutil.rrule import rrulestr, rruleset
    from dateutil.tz import tzical
except ImportError as error:
    sys.stderr.write("a Python module is missing: %s\n" % error)
    sys.exit(2)

TEXT_FORMAT = "%Y%m%dT%H%M%S"


def kind(value):
    if not isinstance(value, datetime):
        return "date"
    if value.tzinfo is None:
        return "floating"
    return "utc" if value.utcoffset() == timedelta(0) else "offset"


def write_value(value):
    if kind(value) == "date":
        return value.strftime("%Y%m%d")
    return value.strftime(TEXT_FORMAT) + ("Z" if kind(value) == "utc" else "")


def as_list(value):
    if value is None:
        return []
    return value if isinstance(value, list) else [value]


def date_values(event, name):
    """The dates of every RDATE or EXDATE line of the event."""
    return [entry.dt for lines in as_list(event.get(name)) for entry in lines.dts]


def as_datetime(value):
    """dateutil expands date-times only; a DATE is its midnight, floating like the DATE itself."""
    return value if isinstance(value, datetime) else datetime.combine(value, time())


def tzid_of(event):
    return str(event["DTSTART"].params.get("TZID", ""))


def in_zone(value, zone):
    """The wall clock of a value written with TZID, in the zone of the document's VTIMEZONE."""
    if zone is None or not isinstance(value, datetime) or value.tzinfo is None:
        return value
    if value.tzinfo == timezone.utc or getattr(value.tzinfo, "zone", None) == "UTC":
        return value
    return value.replace(tzinfo=None).replace(tzinfo=zone)


def read_window(window, dtstart):
    bounds = [datetime.strptime(text, TEXT_FORMAT) for text in window]
    if isinstance(dtstart, datetime) and dtstart.tzinfo is not None:
        bounds = [bound.replace(tzinfo=timezone.utc) for bound in bounds]
    return bounds


def occurrences(event, dtstart, window, zone):
    start = in_zone(as_datetime(dtstart), zone)
    rules = rruleset()
    for rule in as_list(event.get("RRULE")):
        rules.rrule(rrulestr(rule.to_ical().decode(), dtstart=start))
    for rule in as_list(event.get("EXRULE")):
        rules.exrule(rrulestr(rule.to_ical().decode(), dtstart=start))
    for value in date_values(event, "RDATE"):
        rules.rdate(in_zone(as_datetime(value), zone))
    for value in date_values(event, "EXDATE"):
        rules.exdate(in_zone(as_datetime(value), zone))
    rules.rdate(start)
    low, high = read_window(window, dtstart)
    found = rules.between(low, high, inc=True)
    if zone is not None:
        found = [value.astimezone(timezone.utc) for value in found]
    return [value.strftime(TEXT_FORMAT) for value in found]


def read_event(event, window, zones):
    dtstart = event.decoded("DTSTART")
    tzid = tzid_of(event)
    zone = None
    if tzid:
        if zones is None or tzid not in zones.keys():
            raise ValueError("no VTIMEZONE for TZID %s" % tzid)
        zone = zones.get(tzid)
    dtend = event.decoded("DTEND")
    untils = [until for rule in as_list(event.get("RRULE")) + as_list(event.get("EXRULE"))
              for until in rule.get("UNTIL", [])]
    values = [dtstart, dtend] + date_values(event, "RDATE") + date_values(event, "EXDATE") + untils
    result = {
        "uid": str(event.get("UID", "")),
        "summary": str(event.get("SUMMARY", "")),
        "description": str(event.get("DESCRIPTION", "")),
        "location": str(event.get("LOCATION", "")),
        "tzid": tzid,
        "dtstart": write_value(dtstart),
        "dtend": write_value(dtend),
        "kinds": sorted(set(kind(value) for value in values)),
        "rrules": [rule.to_ical().decode() for rule in as_list(event.get("RRULE"))],
        "exdates": [write_value(value) for value in date_values(event, "EXDATE")],
    }
    if window:
        result["occurrences"] = occurrences(event, dtstart, window, zone)
    return result


def read_zones(text):
    """The document's VTIMEZONE components, by TZID; None when it has none."""
    try:
        return tzical(io.StringIO(text.decode("utf-8")))
    except ValueError as error:
        if "no timezones defined" in str(error):
            return None
        raise


def read_document(document):
    try:
        text = base64.b64decode(document["ical"])
        zones = read_zones(text)
        calendar = icalendar.Calendar.from_ical(text)
        return {
            "id": document["id"],
            "name": str(calendar.get("NAME", "")),
            "calname": str(calendar.get("X-WR-CALNAME", "")),
            "events": [read_event(event, document.get("window"), zones) for event in calendar.walk("VEVENT")],
        }
    except Exception as error:  # reported per document; the others still run
        return {"id": document["id"], "error": "%s: %s" % (type(error).__name__, error)}


def main():
    request = json.load(sys.stdin)
    json.dump({"documents": [read_document(document) for document in request["documents"]]}, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
