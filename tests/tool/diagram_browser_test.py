#!/usr/bin/env python3
"""Opens the page of `synlib diagram` in headless Chromium and checks what it shows.

usage: diagram_browser_test.py SYNLIB CHROMIUM GRAMMAR WORKDIR

The page of the dangling-else grammar is drawn; Chromium (started as it
would be on a desktop, with a new empty profile) gives back the document it
built and a screenshot. The document must hold a section with a railroad
diagram for each production, boxes for the elements, and the option
[ 'else' Stmt ] marked as a conflict; the screenshot must be a real picture
(a valid PNG of the window's size with many colours, not a blank page).
"""
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def chromium(binary, workdir, *arguments):
    """Runs Chromium once with a new, empty profile; answers its standard output."""
    profile = tempfile.mkdtemp(prefix="profile-", dir=workdir)
    command = [binary, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    command += list(arguments)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=120, check=False)
    if result.returncode != 0:
        fail("chromium exited with %d: %s" % (result.returncode,
                                              result.stderr.decode(errors="replace")[-2000:]))
    return result.stdout.decode("utf-8", errors="replace")


def png_pixels(path):
    """The width, height and rows of RGB(A) bytes of a non-interlaced 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("the screenshot is no PNG")
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail("unexpected PNG format %r" % (header,))
    size = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * size
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, size, rows


def main(argv):
    synlib, browser, grammar, workdir = argv[1:5]
    os.makedirs(workdir, exist_ok=True)
    page = os.path.join(workdir, "diagram.html")
    result = subprocess.run([synlib, "diagram", grammar, "-o", page], stderr=subprocess.PIPE,
                            check=False)
    if result.returncode != 0:
        fail("synlib diagram exited with %d" % result.returncode)
    url = "file://" + os.path.abspath(page)

    dom = chromium(browser, workdir, "--dump-dom", url)
    sections = re.findall(r'<section class="production" id="([^"]+)">(.*?)</section>', dom, re.S)
    if [name for name, _ in sections] != ["Program", "Stmt"]:
        fail("sections %r, expected Program and Stmt" % [name for name, _ in sections])
    for name, body in sections:
        if body.count('<svg class="railroad"') != 1:
            fail("the section of %s holds no railroad diagram" % name)
    stmt = dict(sections)["Stmt"]
    for box in ("'if'", "id", "'then'", "'else'", "\"=\"", "\";\"", "\"{\"", "\"}\""):
        if ">" + box.replace('"', "&quot;") + "</text>" not in stmt and ">" + box + "</text>" not in stmt:
            fail("the diagram of Stmt has no box %s" % box)
    if stmt.count('href="#Stmt"') != 3:
        fail("the diagram of Stmt should link its three uses of Stmt")
    marks = re.findall(r'<g class="conflict"><title>([^<]*)</title>', stmt)
    if len(marks) != 1 or "the option [ 'else' Stmt ]" not in marks[0].replace("&#39;", "'"):
        fail("the option [ 'else' Stmt ] is not marked as a conflict: %r" % marks)
    if "conflict" in dict(sections)["Program"]:
        fail("Program is marked although it has no conflict")

    shot = os.path.join(workdir, "diagram.png")
    chromium(browser, workdir, "--window-size=900,700", "--screenshot=" + shot, url)
    width, height, size, rows = png_pixels(shot)
    if (width, height) != (900, 700):
        fail("the screenshot is %dx%d, expected 900x700" % (width, height))
    colours = set()
    inked = 0
    for row in rows[::3]:
        for x in range(0, width * size, 3 * size):
            pixel = row[x:x + 3]
            colours.add(pixel)
            if sum(pixel) < 600:
                inked += 1
    # Text, lines and the boxes' fills: a blank page has one colour.
    if len(colours) < 20 or inked < 500:
        fail("the screenshot looks blank: %d colours, %d dark pixels" % (len(colours), inked))
    print("ok: %d productions, 1 conflict marked, screenshot %dx%d with %d colours"
          % (len(sections), width, height, len(colours)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
