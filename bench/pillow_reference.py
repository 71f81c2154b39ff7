#!/usr/bin/python3
"""Pillow reference for bench/imaging_bench: runs one operation on the raw RGB input the benchmark
wrote and prints "<median ms> <peak RSS in KiB>" for it.

Usage: pillow_reference.py OPERATION RAW_FILE WIDTH HEIGHT REPEATS
"""
import io
import resource
import statistics
import sys
import time

from PIL import Image, ImageEnhance, ImageFilter, ImageOps


def face_chain(img):
    # The face enhancer's preset: auto-contrast 0.5 %, gamma 1.45, contrast 1.15, colour 1.3,
    # a 0.15 blend with a radius-0.3 blur, unsharp mask 1.5 / 200 % / 3.
    img = ImageOps.autocontrast(img, cutoff=0.5)
    inv = 1.0 / 1.45
    table = [int(((i / 255.0) ** inv) * 255) for i in range(256)]
    img = img.point(table * 3)
    img = ImageEnhance.Contrast(img).enhance(1.15)
    img = ImageEnhance.Color(img).enhance(1.3)
    img = Image.blend(img, img.filter(ImageFilter.GaussianBlur(0.3)), 0.15)
    return img.filter(ImageFilter.UnsharpMask(radius=1.5, percent=200, threshold=3))


def main():
    operation, path, width, height, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    with open(path, "rb") as f:
        img = Image.frombytes("RGB", (width, height), f.read())
    operations = {
        "resize": lambda: img.resize((round(width * 0.3), round(height * 0.3)), Image.LANCZOS),
        "blur": lambda: img.filter(ImageFilter.GaussianBlur(2)),
        "face": lambda: face_chain(img),
        "jpeg": lambda: img.save(io.BytesIO(), "JPEG", quality=90, subsampling=2),
        "pdf": lambda: img.save(io.BytesIO(), "PDF", resolution=600, quality=90, subsampling=2),
    }
    run = operations[operation]
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000.0)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{statistics.median(times):.2f} {peak}")


if __name__ == "__main__":
    main()
