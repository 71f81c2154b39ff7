#!/usr/bin/python3
"""Pillow reference for bench/bmp_decode_bench: decodes the BMP file the benchmark wrote, from memory
to RGB pixels, as many times as asked, and prints "<median ms> <peak RSS in KiB>".

Usage: bmp_reference.py BMP_FILE REPEATS
"""
import io
import resource
import statistics
import sys
import time

from PIL import Image


def decode(data):
    with Image.open(io.BytesIO(data)) as img:
        return img.convert("RGB").tobytes()


def main():
    path, repeats = sys.argv[1], int(sys.argv[2])
    with open(path, "rb") as f:
        data = f.read()
    decode(data)  # warm-up, as the C++ side does
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        decode(data)
        times.append((time.perf_counter() - start) * 1000.0)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{statistics.median(times):.2f} {peak}")


if __name__ == "__main__":
    main()
