#!/usr/bin/env python3
"""Runs the relay given as first argument (latproxy.py) with its other arguments, counting the
bytes it reads from each side: on exit it prints 'bytes up U down D' on stderr after the relay's
own counts. The relay itself is left as it is.

  rele_bytes.py RELAY LISTEN_PORT TARGET_HOST TARGET_PORT [DELAY_MS] ..."""
import asyncio, atexit, runpy, sys

total = {"up": 0, "down": 0}
_open = asyncio.open_connection
_read = asyncio.StreamReader.read


async def open_connection(*a, **k):
    # The relay opens a connection to the server only: what comes from there goes down.
    r, w = await _open(*a, **k)
    r._kv_down = True
    return r, w


async def read(self, n=-1):
    data = await _read(self, n)
    total["down" if getattr(self, "_kv_down", False) else "up"] += len(data)
    return data


asyncio.open_connection = open_connection
asyncio.StreamReader.read = read
atexit.register(lambda: print(f"bytes up {total['up']} down {total['down']}", file=sys.stderr, flush=True))
relay = sys.argv[1]
sys.argv = sys.argv[1:]
runpy.run_path(relay, run_name="__main__")
