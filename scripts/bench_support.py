"""What the peer benchmarks share: timing a whole process, sampling its resident size and finding
a bitmap's pixel rows."""
import os
import struct
import subprocess
import sys
import time


def run(command, env=None):
    """Wall seconds and peak resident size in MiB of one whole process (with env as its
    environment, if given)."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command)}")
    return wall, usage.ru_maxrss / 1024


def sampled_peak(command):
    """One whole process, its resident size sampled from /proc/PID/status every 2 ms: its peak
    resident size (ru_maxrss) and, at the sampled peak, VmRSS, RssAnon and RssFile, all in KiB."""
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    top = {"VmRSS": 0}
    while True:
        pid, code, usage = os.wait4(child.pid, os.WNOHANG)
        if pid:
            break
        now = {}
        try:
            with open(f"/proc/{child.pid}/status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key in ("VmRSS", "RssAnon", "RssFile"):
                        now[key] = int(value.split()[0])
        except (OSError, ValueError):
            now = {}
        if now.get("VmRSS", 0) > top["VmRSS"]:
            top = now
        time.sleep(0.002)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(command)}")
    return usage.ru_maxrss, top


def bmp_layout(data, path):
    """Offset of the pixel rows, width, height (negative when top row first) and row stride of an
    uncompressed 24-bit bitmap."""
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, f"{path}: a 24-bit bitmap is needed"
    return offset, w, h, (w * 3 + 3) // 4 * 4
