"""What the peer benchmarks share: timing a whole process and finding a bitmap's pixel rows."""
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


def bmp_layout(data, path):
    """Offset of the pixel rows, width, height (negative when top row first) and row stride of an
    uncompressed 24-bit bitmap."""
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 24, f"{path}: a 24-bit bitmap is needed"
    return offset, w, h, (w * 3 + 3) // 4 * 4
