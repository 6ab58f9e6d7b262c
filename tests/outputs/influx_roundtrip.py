#!/usr/bin/env python3
"""Writes line-protocol rows (standard input) into Debian's InfluxDB 1.x, started here on free
loopback ports with a configuration and data directory of its own, and prints what the server
holds as JSON: the points of MEASUREMENT (time in nanoseconds), its field keys with their
types, its tag keys, and what the server says to a float lux written after the rows.

Usage: influx_roundtrip.py MEASUREMENT < rows"""

import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def request(port, path, params, body=None):
    url = "http://127.0.0.1:%d%s?%s" % (port, path, urllib.parse.urlencode(params))
    try:
        with urllib.request.urlopen(urllib.request.Request(url, data=body, method="POST" if body is not None else "GET"),
                                    timeout=10) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def query(port, q):
    status, text = request(port, "/query", {"db": "plant", "q": q, "epoch": "ms"}, b"")
    result = json.loads(text)["results"][0]
    return result.get("series", [{}])[0], status


def main():
    measurement = sys.argv[1]
    rows = sys.stdin.buffer.read()
    port, rpc = free_port(), free_port()
    with tempfile.TemporaryDirectory() as directory:
        config = os.path.join(directory, "influxdb.conf")
        with open(config, "w") as f:
            f.write(f"""reporting-disabled = true
bind-address = "127.0.0.1:{rpc}"
[meta]
  dir = "{directory}/meta"
[data]
  dir = "{directory}/data"
  wal-dir = "{directory}/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:{port}"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
""")
        server = subprocess.Popen(["influxd", "-config", config], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            while True:
                try:
                    if request(port, "/ping", {})[0] == 204:
                        break
                except OSError:
                    pass
                if time.monotonic() > deadline or server.poll() is not None:
                    sys.exit("influxd did not start: " + server.stderr.read(4000).decode(errors="replace"))
                time.sleep(0.1)
            request(port, "/query", {"q": "CREATE DATABASE plant"}, b"")
            written = request(port, "/write", {"db": "plant"}, rows)
            points, _ = query(port, 'SELECT * FROM "%s"' % measurement.replace('"', '\\"'))
            fields, _ = query(port, 'SHOW FIELD KEYS FROM "%s"' % measurement.replace('"', '\\"'))
            tags, _ = query(port, 'SHOW TAG KEYS FROM "%s"' % measurement.replace('"', '\\"'))
            # As a float, the lux a JSON parser would make of the same number.
            key = rows.split(b"\n")[0].split(b" lux=")[0] if rows else b""
            conflict = request(port, "/write", {"db": "plant"}, key + b" lux=515")
            print(json.dumps({
                "write": written[0], "write_error": written[1],
                "columns": points.get("columns", []), "values": points.get("values", []),
                "fields": fields.get("values", []), "tags": [t[0] for t in tags.get("values", [])],
                "float_write": conflict[0], "float_error": conflict[1],
            }))
        finally:
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()


if __name__ == "__main__":
    main()
