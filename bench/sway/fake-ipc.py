#!/usr/bin/env python3
"""An i3-IPC socket that answers like a compositor for `healthy` seconds (the program
takes it for one at its start) and then misbehaves in one of these ways, on every
connection, old and new:
  stall      reads the requests and never answers
  truncated  answers each request with half a header
  dribble    answers with the reply one byte every 50 ms
  events     never answers, sends window events without end (200 a second)
  big        answers get_tree with a tree of 100 000 floating windows (about 7.4 MB)
  many       the same with 25 000 windows (about 1.8 MB)
  fine       keeps answering (the reference)
    fake-ipc.py SOCKET MODE [healthy-seconds (3)]"""
import json, os, selectors, socket, struct, sys, time

path, mode = sys.argv[1], sys.argv[2]
healthy = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
MAGIC = b"i3-ipc"
EVENT = 0x80000000


def message(kind, payload):
    return MAGIC + struct.pack("=II", len(payload), kind) + payload


def tree(count):
    windows = [{"id": 100 + i, "pid": 4242,
                "rect": {"x": (i * 7) % 1500, "y": 40 + (i * 13) % 700, "width": 300, "height": 200}}
               for i in range(count)]
    ws = {"type": "workspace", "name": "1", "id": 3, "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
          "nodes": [], "floating_nodes": windows}
    out = {"type": "output", "name": "X-1", "id": 2, "active": True, "current_workspace": "1",
           "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "nodes": [ws]}
    return json.dumps({"type": "root", "id": 1, "nodes": [out]}, separators=(",", ":")).encode()


small = tree(3)
big = tree(100000) if mode == "big" else tree(25000) if mode == "many" else small
version = b'{"major":4,"minor":22,"patch":0,"human_readable":"fake"}'
started = time.monotonic()
sel = selectors.DefaultSelector()
try:
    os.unlink(path)
except FileNotFoundError:
    pass
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(path)
listener.listen(16)
listener.setblocking(False)
sel.register(listener, selectors.EVENT_READ)
peers = {}  # socket -> {"in": bytes, "out": bytes, "drip": bool}
last_event = 0.0


def reply(peer, kind, body):
    bad = time.monotonic() - started >= healthy
    state = peers[peer]
    if not bad or mode == "fine":
        state["out"] += message(kind, body)
    elif mode == "truncated":
        state["out"] += message(kind, body)[:7]
    elif mode == "dribble":
        state["out"] += message(kind, body)
        state["drip"] = True
    elif mode in ("big", "many"):
        state["out"] += message(kind, big if kind == 4 else body)


while True:
    for key, _ in sel.select(0.01):
        s = key.fileobj
        if s is listener:
            c, _ = listener.accept()
            c.setblocking(False)
            peers[c] = {"in": b"", "out": b"", "drip": False}
            sel.register(c, selectors.EVENT_READ)
            continue
        try:
            data = s.recv(65536)
        except BlockingIOError:
            continue
        except OSError:
            data = b""
        if not data:
            sel.unregister(s)
            peers.pop(s, None)
            s.close()
            continue
        st = peers[s]
        st["in"] += data
        while len(st["in"]) >= 14:
            length, kind = struct.unpack("=II", st["in"][6:14])
            if len(st["in"]) < 14 + length:
                break
            st["in"] = st["in"][14 + length:]
            body = {4: small, 7: version, 2: b'{"success":true}', 0: b'[{"success":true}]'}.get(kind, b"{}")
            reply(s, kind, body)
    now = time.monotonic()
    bad = now - started >= healthy
    flood = bad and mode == "events" and now - last_event >= 0.005
    if flood:
        last_event = now
    for s, st in list(peers.items()):
        if flood:
            st["out"] += message(3 | EVENT, b'{"change":"move","container":{"id":100}}')
        if not st["out"]:
            continue
        if st["drip"]:
            if now - st.get("dripped", 0) < 0.05:
                continue
            st["dripped"] = now
            chunk = st["out"][:1]
        else:
            chunk = st["out"]
        try:
            sent = s.send(chunk)
            st["out"] = st["out"][sent:]
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            pass
