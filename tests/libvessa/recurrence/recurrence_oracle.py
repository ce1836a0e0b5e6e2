#!/usr/bin/python3
"""Expands recurrence sets with python3-dateutil, as the reference for tst_recurrenceoracle.

Reads one JSON document from stdin, all cases of a run at once:

  {"cases": [{"dtstart": "20240131T090000", "utc": false,
              "rrules": ["FREQ=MONTHLY;COUNT=5"], "exrules": [], "rdates": [], "exdates": [],
              "includeStart": false,
              "windows": [["20240131T090000", "20250131T090000", 0], ...]}, ...]}

Date-times are "YYYYMMDDTHHMMSS"; with "utc" they are UTC (and every UNTIL in the rule texts
ends in "Z"), else floating. A window holds both of its bounds; with a count above 0 it holds the
first count occurrences at or after its start, as far as they reach up to its end. Writes to stdout

  {"cases": [{"windows": [["20240131T090000", ...], ...]} or {"error": "..."}, ...]}

with the occurrences of each window in ascending order, in the same form as the input.
Exits with 2 when python3-dateutil cannot be imported.

dateutil takes the days of a YEARLY period from its calendar year alone, so it cuts the weeks of
BYWEEKNO that reach into a neighbouring year (week 1, the last week, and negative weeks that are
one of these) and gives their days to the wrong period. A case with "reference": "weekYear" holds
one such rule of BYWEEKNO and BYDAY alone and is expanded here by its week-numbering years
(week_year_occurrences) instead.
"""

import datetime as datetime_module
import json
import sys
import warnings
from datetime import datetime, timedelta, timezone

try:
    from dateutil.rrule import rrulestr, rruleset
except ImportError as error:
    sys.stderr.write("python3-dateutil is missing: %s\n" % error)
    sys.exit(2)

TEXT_FORMAT = "%Y%m%dT%H%M%S"
MAXYEAR = datetime_module.MAXYEAR

# A rule keeps both its COUNT and the UNTIL put in below (see expand_window); dateutil warns
# about that combination, which is only a device of this script.
warnings.simplefilter("ignore", DeprecationWarning)


def read_datetime(text, utc):
    value = datetime.strptime(text.rstrip("Z"), TEXT_FORMAT)
    return value.replace(tzinfo=timezone.utc) if utc else value


def write_datetime(value):
    return value.strftime(TEXT_FORMAT)


def rule_parts(text):
    parts = {}
    for item in text.split(";"):
        key, _, value = item.partition("=")
        parts[key] = value
    return parts


def is_sub_daily(text):
    return rule_parts(text).get("FREQ") in ("HOURLY", "MINUTELY", "SECONDLY")


def has_count(text):
    return "COUNT" in rule_parts(text)


def rule_until(text, utc):
    until = rule_parts(text).get("UNTIL")
    return read_datetime(until, utc) if until else None


def rule_start(text, dtstart, window_start):
    """Where dateutil starts a rule for a window.

    dateutil walks every period from DTSTART up to the window, which for an HOURLY or MINUTELY
    rule ten years on is millions of steps. A sub-daily rule with INTERVAL 1 to 4 has a grid that
    repeats every whole day (24 hours and 1440 minutes divide by 1 to 4), so without COUNT the
    same rule started a whole number of days later yields the same occurrences from there on.
    COUNT counts from DTSTART, so such a rule starts there."""
    if not is_sub_daily(text) or has_count(text):
        return dtstart
    days = (window_start - dtstart).days - 1
    return dtstart + timedelta(days=days) if days > 0 else dtstart


def make_rule(text, dtstart, window_start, window_end, utc):
    """The rule for a window, ending at the window's end at the latest (occurrences up to the end
    stay the same), or None for a rule that cannot yield anything: dateutil refuses an HOURLY or
    MINUTELY rule whose INTERVAL never reaches its BYHOUR or BYMINUTE values."""
    try:
        rule = rrulestr(text, dtstart=rule_start(text, dtstart, window_start))
    except ValueError as error:
        if "empty" in str(error):
            return None
        raise
    until = rule_until(text, utc)
    return rule.replace(until=min(until, window_end) if until else window_end)


def expand_window(case, dtstart, window, utc):
    window_start = read_datetime(window[0], utc)
    window_end = read_datetime(window[1], utc)
    rules = rruleset()
    for text in case["rrules"]:
        rule = make_rule(text, dtstart, window_start, window_end, utc)
        if rule is not None:
            rules.rrule(rule)
    for text in case["exrules"]:
        rule = make_rule(text, dtstart, window_start, window_end, utc)
        if rule is not None:
            rules.exrule(rule)
    for text in case["rdates"]:
        rules.rdate(read_datetime(text, utc))
    for text in case["exdates"]:
        rules.exdate(read_datetime(text, utc))
    # The series start belongs to the set even where the rules do not produce it, and
    # exclusions remove it like any other date.
    if case.get("includeStart"):
        rules.rdate(dtstart)
    # dateutil checks UNTIL only at the occurrences it finds, so a rule that stops matching
    # (BYSETPOS beyond the period's candidates, BYMONTHDAY=30 in February) walks on to the last
    # year it knows, datetime.MAXYEAR, which it reads from the datetime module at every period.
    # Occurrences in the window lie before the year after its end.
    datetime_module.MAXYEAR = window_end.year + 1
    try:
        if window[2] > 0:
            occurrences = list(rules.xafter(window_start, count=window[2], inc=True))
        else:
            occurrences = rules.between(window_start, window_end, inc=True)
    finally:
        datetime_module.MAXYEAR = MAXYEAR
    return [write_datetime(value) for value in occurrences if value <= window_end]


WEEKDAYS = {"MO": 0, "TU": 1, "WE": 2, "TH": 3, "FR": 4, "SA": 5, "SU": 6}


def week_one_start(year, week_start):
    """The first day of week 1 of year: the first week, beginning on week_start, that has at
    least four days in the year."""
    january_first = datetime(year, 1, 1)
    before = (january_first.weekday() - week_start) % 7
    return january_first - timedelta(days=before) + (timedelta(days=7) if before > 3 else timedelta())


def week_year_occurrences(text, dtstart, utc, window_end):
    """A YEARLY rule of BYWEEKNO and BYDAY alone (no ordinals), with INTERVAL, WKST and COUNT or
    UNTIL, where dateutil does not serve (see the module text): the periods are the
    week-numbering years DTSTART's year + k * INTERVAL, each made of its own weeks wherever their
    days fall, a negative week counted from its last week. The period before DTSTART's year counts
    too: with INTERVAL=1 the end of its last week can lie in early January, after DTSTART.
    Occurrences up to window_end, at DTSTART's time."""
    parts = rule_parts(text)
    interval = int(parts.get("INTERVAL", "1"))
    week_start = WEEKDAYS[parts.get("WKST", "MO")]
    weeks = [int(value) for value in parts["BYWEEKNO"].split(",")]
    days = {WEEKDAYS[value] for value in parts["BYDAY"].split(",")}
    count = int(parts["COUNT"]) if "COUNT" in parts else None
    until = rule_until(text, utc)
    occurrences = []
    year = dtstart.year - interval
    while year <= window_end.year + 1:
        first = week_one_start(year, week_start)
        week_count = (week_one_start(year + 1, week_start) - first).days // 7
        dates = set()
        for week in weeks:
            number = week + week_count + 1 if week < 0 else week
            if 1 <= number <= week_count:
                week_days = [first + timedelta(days=7 * (number - 1) + i) for i in range(7)]
                dates.update(day for day in week_days if day.weekday() in days)
        for day in sorted(dates):
            occurrence = datetime.combine(day.date(), dtstart.timetz())
            if occurrence < dtstart:
                continue
            if until is not None and occurrence > until:
                return occurrences
            occurrences.append(occurrence)
            if count is not None and len(occurrences) == count:
                return occurrences
        year += interval
    return occurrences


def expand_week_year_window(case, dtstart, window, utc):
    window_start = read_datetime(window[0], utc)
    window_end = read_datetime(window[1], utc)
    occurrences = [value for value in week_year_occurrences(case["rrules"][0], dtstart, utc, window_end)
                   if window_start <= value <= window_end]
    if window[2] > 0:
        occurrences = occurrences[:window[2]]
    return [write_datetime(value) for value in occurrences]


def expand_case(case):
    utc = bool(case.get("utc"))
    expand = expand_week_year_window if case.get("reference") == "weekYear" else expand_window
    try:
        dtstart = read_datetime(case["dtstart"], utc)
        return {"windows": [expand(case, dtstart, window, utc) for window in case["windows"]]}
    except Exception as error:  # a case that fails here is reported, the others still run
        return {"error": "%s: %s" % (type(error).__name__, error)}


def main():
    request = json.load(sys.stdin)
    json.dump({"cases": [expand_case(case) for case in request["cases"]]}, sys.stdout)
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
