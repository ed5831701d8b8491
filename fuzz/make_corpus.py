#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/.

The seeds are small and committed; this script is how they were made and how
they are made again after a change of format (run it from anywhere, then
commit what changed). Each seed is one input of its target's entry function.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


# --- grammar_image: compiled grammar images -------------------------------

def field(text):
    raw = text.encode("latin-1") if isinstance(text, str) else text
    return raw[:41] + bytes(41 - len(raw[:41]))


def symbol(number, name, flag=0):
    return struct.pack("<H", number) + field(name) + bytes([flag])


def rule(non_terminal, number, element, expansion=""):
    return struct.pack("<HHH", non_terminal, number, element) + field(expansion) + b"\0"


def cell(non_terminal, terminal, number):
    return struct.pack("<HHH", non_terminal, terminal, number)


def image(symbols=(), rules=(), cells=()):
    return (b"".join(symbols) + bytes(44) + b"".join(rules) + bytes(48) + b"".join(cells) +
            bytes(6))


def name_hash(text):
    value = 0
    for byte in text.encode("latin-1"):
        signed = byte - 256 if byte >= 128 else byte
        value = ((value << 1) ^ (signed & 0xFFFFFFFF)) & 0xFFFFFFFF
    if value & 0x80000000 and value != 0x80000000:
        value = (-value) & 0xFFFFFFFF
    return value


def grammar_image():
    t = "grammar_image"
    write(t, "empty", image())
    example = image(
        [symbol(1, "num"), symbol(2, "if", 1), symbol(400, "stmt")],
        [rule(400, 1, 2, "onIf"), rule(400, 1, 1)],
        [cell(400, 2, 1)])
    assert len(example) == 332
    write(t, "example", example)
    write(t, "ambiguous", image(
        [symbol(1, "a"), symbol(2, "b"), symbol(400, "S"), symbol(401, "T")],
        [rule(400, 1, 1), rule(400, 2, 401), rule(400, 3, 2, "three"), rule(401, 1, 2)],
        [cell(400, 1, 1), cell(400, 1, 2), cell(400, 1, 3), cell(400, 2, 3), cell(401, 2, 1),
         cell(401, 2, 1)]))
    write(t, "long_names", image(
        [symbol(7, "x" * 40, 1), symbol(1999, "N" * 40)],
        [rule(1999, 1, 7, "e" * 40), rule(1999, 1, 1999, "")],
        [cell(1999, 7, 1)]))
    write(t, "flags_and_skips", image(
        [symbol(3, "kw", 2), symbol(500, "Nt", 1), symbol(399, "last")],
        # An element naming an empty slot, rule 0.
        [rule(500, 1, 3), rule(500, 1, 42), rule(500, 0, 3), rule(500, 2, 399)],
        # A rule past the last, a lookahead naming an empty slot, rule 0.
        [cell(500, 3, 3), cell(500, 77, 2), cell(500, 3, 0), cell(600, 3, 1)]))
    write(t, "rule_positions", image(
        [symbol(1, "a"), symbol(400, "S")],
        # The first record of rule 3 makes position 1; rule 1 then adds to it.
        [rule(400, 3, 1), rule(400, 1, 400), rule(400, 5, 1), rule(400, 2, 1)],
        [cell(400, 1, 1), cell(400, 1, 2), cell(400, 400, 3)]))
    # Eight keywords in one bucket outgrow its first capacity of six.
    same = []
    k = 0
    while len(same) < 8:
        name = "k%d" % k
        if name_hash(name) % 31 == 0:
            same.append(name)
        k += 1
    write(t, "bucket_growth", image(
        [symbol(i + 1, n, 1) for i, n in enumerate(same)] + [symbol(400, "S")],
        [rule(400, 1, i + 1) for i in range(8)],
        [cell(400, i + 1, 1) for i in range(8)]))
    # Refused images: each names one fault of the checker.
    write(t, "bad_truncated", example[:200])
    write(t, "bad_trailing", example + b"\0")
    write(t, "bad_duplicate", image([symbol(1, "a"), symbol(1, "b")]))
    write(t, "bad_symbol_number", image([symbol(2000, "a")]))
    write(t, "bad_unterminated", image([struct.pack("<H", 1) + b"n" * 41 + b"\0"]))
    write(t, "bad_non_terminal", image([symbol(1, "a")], [rule(1, 1, 1)]))
    write(t, "bad_element", image([symbol(400, "S")], [], [cell(400, 2000, 1)]))
    write(t, "slot_taken", image([symbol(5, "x")]))


TARGETS = {"grammar_image": grammar_image}

if __name__ == "__main__":
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()
