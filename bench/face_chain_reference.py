#!/usr/bin/python3
"""Pillow reference for bench/face_chain_bench: one rendering of the face enhancer's chain (the
full-resolution result and the preview copy within 240 x 270) on the raw RGB input the benchmark wrote.
Prints the median milliseconds and writes the full-resolution result as raw RGB to OUT_RAW.

Usage: face_chain_reference.py IN_RAW OUT_RAW WIDTH HEIGHT SHADOW CONTRAST COLOR SHARP SMOOTH REPEATS
"""
import statistics
import sys
import time

from PIL import Image, ImageEnhance, ImageFilter, ImageOps


def apply_gamma_correction(img, gamma):
    inv_gamma = 1.0 / max(gamma, 0.1)
    table = [int(((i / 255.0) ** inv_gamma) * 255) for i in range(256)]
    if img.mode == "RGB":
        table = table * 3
    return img.point(table)


def enhance_face(original, shadow, contrast, color, sharp, smooth):
    img = original.copy()
    img = ImageOps.autocontrast(img, cutoff=0.5)
    img = apply_gamma_correction(img, shadow)
    img = ImageEnhance.Contrast(img).enhance(contrast)
    img = ImageEnhance.Color(img).enhance(color)
    if smooth > 0.0:
        blurred = img.filter(ImageFilter.GaussianBlur(radius=smooth * 2.0))
        img = Image.blend(img, blurred, alpha=min(smooth, 1.0))
    if sharp > 0.0:
        img = img.filter(ImageFilter.UnsharpMask(radius=1.5, percent=int(sharp * 100), threshold=3))
    return img


def render(original, settings):
    img = enhance_face(original, *settings)
    preview = img.copy()
    preview.thumbnail((240, 270), Image.LANCZOS)
    return img


def main():
    in_raw, out_raw = sys.argv[1], sys.argv[2]
    width, height = int(sys.argv[3]), int(sys.argv[4])
    settings = [float(v) for v in sys.argv[5:10]]
    repeats = int(sys.argv[10])
    with open(in_raw, "rb") as f:
        original = Image.frombytes("RGB", (width, height), f.read())
    result = render(original, settings)  # warm-up, as the C++ side does
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        render(original, settings)
        times.append((time.perf_counter() - start) * 1000.0)
    with open(out_raw, "wb") as f:
        f.write(result.tobytes())
    print(f"{statistics.median(times):.3f}")


if __name__ == "__main__":
    main()
