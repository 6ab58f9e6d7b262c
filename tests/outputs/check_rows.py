#!/usr/bin/env python3
"""Checks rows on standard input, one per line, as a reader of them would parse them.

check_rows.py json: each line is one JSON object (Python's json, strict) with "time" (text),
"station" (1-247), "lux" (0-65535, or null with an "error" text).
check_rows.py influx: each line is an InfluxDB line-protocol point, by the protocol's grammar:
measurement, tags, fields (integers with i), and a time in nanoseconds.

Prints one line per row that fails and exits 1 when any did; prints the count of rows read.
"""
import json
import re
import sys

# The line protocol's grammar: an unescaped comma, space or equals sign ends a name.
NAME = r'(?:[^,= \\\n]|\\[,= \\])+'
MEASUREMENT = r'(?:[^#, \\\n]|\\[, \\])(?:[^, \\\n]|\\[, \\])*'
FIELD_VALUE = r'(?:-?\d+i|\d+u|-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|t|T|true|True|TRUE|f|F|false|False|FALSE|"(?:[^"\\]|\\.)*")'
POINT = re.compile(r'^(%s)((?:,%s=%s)*) (%s=%s(?:,%s=%s)*)(?: (-?\d+))?$'
                   % (MEASUREMENT, NAME, NAME, NAME, FIELD_VALUE, NAME, FIELD_VALUE))


def check_json(line):
    row = json.loads(line)
    if not isinstance(row, dict):
        return 'not an object'
    if not isinstance(row.get('time'), str) or not row['time']:
        return 'no time'
    if not isinstance(row.get('station'), int) or not 1 <= row['station'] <= 247:
        return 'no station'
    if 'lux' not in row:
        return 'no lux'
    if row['lux'] is None:
        if not isinstance(row.get('error'), str) or not row['error']:
            return 'a missed reading without its error'
    elif not isinstance(row['lux'], int) or not 0 <= row['lux'] <= 65535 or 'error' in row:
        return 'a lux that is not a register'
    return None


def check_influx(line):
    m = POINT.match(line)
    if not m:
        return 'not a line-protocol point'
    if m.group(1) != 'kv4730' or not re.fullmatch(r',station=\d+', m.group(2)):
        return 'not kv4730,station=N'
    if not re.fullmatch(r'lux=\d+i', m.group(3)):
        return 'not lux=<integer>i'
    if not m.group(4) or len(m.group(4)) < 19:
        return 'no time in nanoseconds'
    return None


def main():
    check = {'json': check_json, 'influx': check_influx}[sys.argv[1]]
    failed = 0
    count = 0
    for number, line in enumerate(sys.stdin.read().split('\n')[:-1], 1):
        count += 1
        try:
            problem = check(line)
        except ValueError as e:
            problem = str(e)
        if problem:
            failed += 1
            print('row %d: %s: %r' % (number, problem, line))
    print('%d rows' % count)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
