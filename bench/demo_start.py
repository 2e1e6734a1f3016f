#!/usr/bin/env python3
"""Start-up of the demo server against copying its prepared county.

Each round starts every given teqa-server with --demo on a new empty folder and times it from the
launch to its "ready" line, then copies the prepared file with `cp` and `sync -f` (the floor: the
bytes a start must place durably). The programs and the copy take turns, so that each round's
figures share the machine's load. The servers are stopped (and their after-start tasks awaited)
before the next round.

    python3 bench/demo_start.py [--rounds 8] [--county 470102] [--build build] [SERVER ...]

Without SERVER it times build/server/app/teqa-server. Prints every round and the medians, the
ratio of each program's median to the copy's, and the load average before and after.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time


def start_to_ready(server, folder, county):
    args = [server, "--db", os.path.join(folder, "county.db"), "--demo", "--demo-county", county,
            "--port", "0", "--http-port", "-1", "--bind", "127.0.0.1"]
    began = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    elapsed = None
    output = []
    for line in proc.stdout:
        output.append(line)
        if line.strip() == "ready":
            elapsed = time.perf_counter() - began
            break
    proc.send_signal(signal.SIGTERM)
    proc.communicate(timeout=120)
    if elapsed is None:
        raise SystemExit("%s did not become ready:\n%s" % (server, "".join(output)))
    return elapsed


def copy_and_sync(prepared, folder):
    target = os.path.join(folder, "copy.db")
    began = time.perf_counter()
    subprocess.run(["cp", prepared, target], check=True)
    subprocess.run(["sync", "-f", target], check=True)
    return time.perf_counter() - began


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--county", default="470102")
    parser.add_argument("--build", default="build")
    parser.add_argument("servers", nargs="*")
    a = parser.parse_args()
    servers = a.servers or [os.path.join(a.build, "server", "app", "teqa-server")]
    prepared = os.path.join(a.build, "demo", a.county + ".db")
    load_before = os.getloadavg()
    times = {s: [] for s in servers}
    copies = []
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(a.build))) as root:
        for r in range(a.rounds):
            for i, s in enumerate(servers):
                folder = os.path.join(root, "s%d-%d" % (r, i))
                os.mkdir(folder)
                times[s].append(start_to_ready(s, folder, a.county))
                shutil.rmtree(folder)
            folder = os.path.join(root, "c%d" % r)
            os.mkdir(folder)
            copies.append(copy_and_sync(prepared, folder))
            shutil.rmtree(folder)
            print("round %d: " % (r + 1) + " ".join("%.1f" % (times[s][-1] * 1000) for s in servers)
                  + " copy %.1f ms" % (copies[-1] * 1000), flush=True)
    load_after = os.getloadavg()
    copy = statistics.median(copies)
    print("copy (cp + sync -f, %.1f MB): median %.1f ms, %.1f-%.1f" %
          (os.path.getsize(prepared) / 1e6, copy * 1000, min(copies) * 1000, max(copies) * 1000))
    for s in servers:
        m = statistics.median(times[s])
        pairs = [t / c for t, c in zip(times[s], copies)]
        print("%s: median %.1f ms, %.1f-%.1f; %.2fx the copy by medians, per round %.2f-%.2f" %
              (s, m * 1000, min(times[s]) * 1000, max(times[s]) * 1000, m / copy, min(pairs), max(pairs)))
    print("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f" % (load_before + load_after))


if __name__ == "__main__":
    main()
