#!/usr/bin/python3
"""Pillow reference for bench/print_page_bench: composes the A4 card page (up to five strips of a
front and a back, rounded or square corners, dashed cut lines) from the raw RGB cards the benchmark
wrote and saves it as a 600-dpi one-page PDF, as the card sheet does at "PRINT NOW". Prints
"<median compose ms> <median compose + PDF ms> <peak RSS in KiB>".

Usage: print_page_reference.py FRONT_RAW BACK_RAW WIDTH HEIGHT PAIRS OUT_PDF REPEATS
"""
import resource
import statistics
import sys
import time

from PIL import Image, ImageDraw, ImageOps

A4_W, A4_H = 4960, 7016
CARD_W, CARD_H, BORDER, PAD, GAP = 2112, 1312, 6, 40, 50


def is_curve(img):
    w, h = img.size
    r, g, b = img.getpixel((w // 2, h - 20))[:3]
    return b > r + 30 and b > g + 10


def apply_card_curve(card):
    card = ImageOps.expand(card, border=BORDER, fill="white")
    w, h = card.size
    radius = int(0.04 * max(w, h))
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w, h), radius=radius, fill=255)
    out = Image.new("RGB", (w, h), "white")
    card.putalpha(mask)
    out.paste(card, (0, 0), mask)
    off = BORDER // 2
    ImageDraw.Draw(out).rounded_rectangle((off, off, w - 1 - off, h - 1 - off), radius=radius, outline="black", width=BORDER)
    return out


def create_card_strip(front, back):
    f = front.resize((CARD_W, CARD_H), Image.LANCZOS)
    b = back.resize((CARD_W, CARD_H), Image.LANCZOS)
    if is_curve(f):
        f, b = apply_card_curve(f), apply_card_curve(b)
    else:
        f = ImageOps.expand(f, border=BORDER, fill="black")
        b = ImageOps.expand(b, border=BORDER, fill="black")
    fw, fh = f.size
    strip = Image.new("RGB", (PAD + fw + GAP + fw + PAD, PAD + fh + PAD), "white")
    strip.paste(f, (PAD, PAD))
    strip.paste(b, (PAD + fw + GAP, PAD))
    draw = ImageDraw.Draw(strip)
    cx = PAD + fw + GAP // 2
    for y in range(PAD, PAD + fh, 60):
        draw.line([(cx, y), (cx, min(y + 30, PAD + fh))], fill="#bbbbbb", width=3)
    return strip


def compose(cards):
    page = Image.new("RGB", (A4_W, A4_H), "white")
    y = 8
    ys = [8]
    for front, back in cards[:5]:
        strip = create_card_strip(front, back)
        page.paste(strip, (220, y))
        y += strip.size[1]
        ys.append(y)
    draw = ImageDraw.Draw(page)

    def dashed(x1, y1, x2, y2):
        if y1 == y2:
            for x in range(x1, x2, 60):
                draw.line([(x, y1), (min(x + 30, x2), y1)], fill="#999999", width=3)
        elif x1 == x2:
            for yy in range(y1, y2, 60):
                draw.line([(x1, yy), (x1, min(yy + 30, y2))], fill="#999999", width=3)

    for yy in ys:
        dashed(220, yy, 4590, yy)
    for x in (220, 2405, 4590):
        dashed(x, 8, x, y)
    return page


def main():
    front_raw, back_raw, width, height, pairs, out_pdf, repeats = sys.argv[1:8]
    width, height, pairs, repeats = int(width), int(height), int(pairs), int(repeats)
    with open(front_raw, "rb") as f:
        front = Image.frombytes("RGB", (width, height), f.read())
    with open(back_raw, "rb") as f:
        back = Image.frombytes("RGB", (width, height), f.read())
    plain = ImageOps.grayscale(front).convert("RGB")  # fails the colour test: a square card
    cards = [(front if i % 2 == 0 else plain, back) for i in range(pairs)]
    compose_times, total_times = [], []
    for _ in range(repeats):
        start = time.perf_counter()
        page = compose(cards)
        composed = time.perf_counter()
        page.save(out_pdf, "PDF", resolution=600, quality=95)
        done = time.perf_counter()
        del page
        compose_times.append((composed - start) * 1000)
        total_times.append((done - start) * 1000)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{statistics.median(compose_times):.1f} {statistics.median(total_times):.1f} {peak}")


if __name__ == "__main__":
    main()
