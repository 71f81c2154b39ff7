#!/usr/bin/python3
"""Pillow reference for bench/photo_signature_bench: the photo resizer's save of one crop, done the
plain way — cut the box, resize it to the output size with Lanczos, lower the JPEG quality from 92 by 5
while above 45 and then shrink each side by 0.9 (at most 12 encodings in memory), and write the file
with its DPI. Prints the median milliseconds from the cut to the file written, then the median
milliseconds of CPU the process spent on it.

Usage: photo_signature_reference.py RAW_RGB WIDTH HEIGHT LEFT TOP RIGHT BOTTOM OUT_W OUT_H TARGET_BYTES OUT_PATH REPEATS
"""
import io
import statistics
import sys
import time

from PIL import Image


def compress_to_target(img, target):
    current = img.convert("RGB")
    quality = 92
    for _ in range(12):
        bio = io.BytesIO()
        current.save(bio, "JPEG", quality=quality, optimize=True)
        if bio.tell() <= target:
            return current, quality
        if quality > 45:
            quality -= 5
        else:
            nw = max(80, int(current.width * 0.9))
            nh = max(80, int(current.height * 0.9))
            if (nw, nh) == current.size:
                break
            current = current.resize((nw, nh), Image.LANCZOS)
    return current, quality


def main():
    raw, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    box = tuple(int(v) for v in sys.argv[4:8])
    out_w, out_h, target = int(sys.argv[8]), int(sys.argv[9]), int(sys.argv[10])
    out_path, repeats = sys.argv[11], int(sys.argv[12])
    with open(raw, "rb") as f:
        img = Image.frombytes("RGB", (width, height), f.read())
    times, cpu = [], []
    for _ in range(repeats):
        start, start_cpu = time.perf_counter(), time.process_time()
        output = img.crop(box).resize((out_w, out_h), Image.LANCZOS)
        output, quality = compress_to_target(output, target)
        output.save(out_path, "JPEG", quality=quality, dpi=(300, 300), optimize=True)
        times.append((time.perf_counter() - start) * 1000.0)
        cpu.append((time.process_time() - start_cpu) * 1000.0)
    print(f"{statistics.median(times):.2f} {statistics.median(cpu):.2f}")


if __name__ == "__main__":
    main()
