#!/usr/bin/python3
"""Times python3-dateutil on the rules of bench_recurrence, as the figures beside ours.

  recurrence_timing.py expand DTSTART RULE
      every occurrence of RULE (which ends by COUNT or UNTIL) from DTSTART
  recurrence_timing.py between DTSTART RULE FROM TO
      the occurrences of RULE within [FROM, TO], with rrule.between and inclusive bounds

Date-times are floating "YYYYMMDDTHHMMSS". The rule is read once; what is timed is the expansion
alone, in CPU time of this process (as the benchmark library counts ours), repeated until the
repetitions take a fifth of a second or more. Writes
{"seconds": mean time of one expansion, "occurrences": how many it gave} to stdout.
Exits with 2 when python3-dateutil cannot be imported.
"""

import json
import sys
import time
import timeit
from datetime import datetime

try:
    from dateutil.rrule import rrulestr
except ImportError as error:
    sys.stderr.write("python3-dateutil is missing: %s\n" % error)
    sys.exit(2)


def read_datetime(text):
    return datetime.strptime(text, "%Y%m%dT%H%M%S")


def time_expansion(expand):
    occurrences = len(expand())
    number, seconds = timeit.Timer(expand, timer=time.process_time).autorange()
    return {"seconds": seconds / number, "occurrences": occurrences}


def main(arguments):
    if len(arguments) == 3 and arguments[0] == "expand":
        rule = rrulestr(arguments[2], dtstart=read_datetime(arguments[1]))
        result = time_expansion(lambda: list(rule))
    elif len(arguments) == 5 and arguments[0] == "between":
        rule = rrulestr(arguments[2], dtstart=read_datetime(arguments[1]))
        start, end = read_datetime(arguments[3]), read_datetime(arguments[4])
        result = time_expansion(lambda: rule.between(start, end, inc=True))
    else:
        sys.stderr.write(__doc__)
        return 1
    json.dump(result, sys.stdout)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
