#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets under fuzz/corpus/<target>/.

The seeds are small and committed; this script is how they were made and how
they are made again after a change of format (run it from anywhere, then
commit what changed). Each seed is one input of its target's entry function.
"""
import os
import struct
import subprocess
import sys
import tempfile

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


# --- compiled_view: compiled images as the tool shows them -----------------

def shared_helpers(depth):
    """A chain of helpers, each naming the one below twice."""
    return image(
        [symbol(1, "$end"), symbol(2, "$empty"), symbol(3, '"x"'), symbol(400, "S")] +
        [symbol(400 + k, "_h%d" % k) for k in range(1, depth + 1)],
        [rule(400, 1, 400 + depth), rule(401, 1, 3)] +
        [rule(400 + k, 1, 400 + k - 1) for k in range(2, depth + 1) for _ in range(2)])


def compiled_view():
    t = "compiled_view"
    ends = [symbol(1, "$end"), symbol(2, "$empty")]
    # S = "a" [ "b" ] { "c" | "d" S } ( "e" | ) .
    write(t, "brackets", image(
        ends + [symbol(3, '"a"'), symbol(4, '"b"'), symbol(5, '"c"'), symbol(6, '"d"'),
                symbol(7, '"e"'), symbol(400, "S"), symbol(401, "_S_1"), symbol(402, "_S_2"),
                symbol(403, "_S_3")],
        [rule(400, 1, 3), rule(400, 1, 401), rule(400, 1, 402), rule(400, 1, 403),
         rule(401, 1, 4), rule(401, 2, 2),
         rule(402, 1, 5), rule(402, 1, 402), rule(402, 2, 6), rule(402, 2, 400),
         rule(402, 2, 402), rule(402, 3, 2),
         rule(403, 1, 7), rule(403, 2, 2)],
        [cell(400, 3, 1), cell(401, 4, 1), cell(401, 5, 2), cell(402, 5, 1), cell(402, 6, 2),
         cell(402, 1, 3), cell(403, 7, 1), cell(403, 1, 2)]))
    # Helpers that name each other, and left recursion through a helper.
    write(t, "helper_cycle", image(
        ends + [symbol(3, '"x"'), symbol(400, "S"), symbol(401, "_a"), symbol(402, "_b")],
        [rule(400, 1, 401), rule(401, 1, 402), rule(401, 2, 3), rule(402, 1, 401),
         rule(402, 1, 3), rule(402, 2, 2)],
        [cell(400, 3, 1), cell(401, 3, 1), cell(401, 3, 2)]))
    write(t, "left_recursion", image(
        ends + [symbol(3, '"x"'), symbol(4, "if", 1), symbol(400, "S"), symbol(401, "_S_1")],
        [rule(400, 1, 401), rule(400, 2, 4, "onIf"), rule(401, 1, 400), rule(401, 1, 3),
         rule(401, 2, 2)],
        [cell(400, 3, 1), cell(400, 4, 1), cell(400, 4, 2)]))
    write(t, "shared_helpers", shared_helpers(6))
    # The examples as the compiler writes them, with the tool that
    # SYNLIB_TOOL names (build/dev/bin/synlib).
    tool = os.environ.get("SYNLIB_TOOL")
    if tool:
        with tempfile.TemporaryDirectory() as folder:
            for name in ("json/json", "pascal/pascal", "dangling_else/dangling_else", "calc/calc"):
                compiled = os.path.join(folder, "out.syn")
                subprocess.run([tool, "compile", os.path.join(EXAMPLES, name + ".grammar"), "-o",
                                compiled], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                with open(compiled, "rb") as f:
                    write(t, "compiled_" + os.path.basename(name), f.read())


# --- Version blocks, PE and ELF files ---------------------------------------

def utf16(text):
    return "".join(chr(ord(c)) for c in text).encode("utf-16-le") + b"\0\0"


def pad4(data):
    return data + bytes(-len(data) % 4)


def node(key, value=b"", value_length=0, text=False, children=()):
    """One VS_VERSIONINFO node: header, key, padding, value, children."""
    body = pad4(struct.pack("<HHH", 0, value_length, 1 if text else 0) + utf16(key))
    body += value
    if children:
        body = pad4(body)
        for i, child in enumerate(children):
            body += pad4(child) if i + 1 < len(children) else child
    return struct.pack("<H", len(body)) + body[2:]


def text_node(key, text):
    value = utf16(text)
    return node(key, value, len(value) // 2, text=True)


def fixed_info(major, minor, build, revision, signature=0xFEEF04BD):
    ms = (major << 16) | minor
    ls = (build << 16) | revision
    return struct.pack("<13I", signature, 0x10000, ms, ls, ms, ls, 0x3F, 0, 4, 2, 0, 0, 0)


def version_block(major=5, minor=2, build=8, revision=2, file_version="5.2.8.2", signature=0xFEEF04BD,
                  table="040904E4"):
    strings = [text_node("CompanyName", "ZELT"), text_node("ProductName", "ZELT")]
    if file_version is not None:
        strings.insert(1, text_node("FileVersion", file_version))
    string_info = node("StringFileInfo", text=True, children=[node(table, text=True, children=strings)])
    var_info = node("VarFileInfo", text=True,
                    children=[node("Translation", struct.pack("<HH", 0x0409, 1252), 4)])
    return node("VS_VERSION_INFO", fixed_info(major, minor, build, revision, signature), 52,
                children=[string_info, var_info])


def resource_tree(leaves, base_rva, self_loop=False):
    """A resource directory for [(type, name, language, data)], sorted by ID
    at every level. Answers the section's raw bytes."""
    tree = {}
    for type_id, name_id, language, data in leaves:
        tree.setdefault(type_id, {}).setdefault(name_id, []).append((language, data))

    def directory(count):
        return struct.pack("<IIHHHH", 0, 0, 0, 0, 0, count)

    # Lay out: root, then per type its name directory, then per name its
    # language directory; then the data entries; then the data.
    layout = []
    offset = 16 + 8 * len(tree)
    name_dirs = {}
    for t in sorted(tree):
        name_dirs[t] = offset
        offset += 16 + 8 * len(tree[t])
    lang_dirs = {}
    for t in sorted(tree):
        for n in sorted(tree[t]):
            lang_dirs[(t, n)] = offset
            offset += 16 + 8 * len(tree[t][n])
    entries = {}
    for t in sorted(tree):
        for n in sorted(tree[t]):
            for language, _ in sorted(tree[t][n], key=lambda x: x[0]):
                entries[(t, n, language)] = offset
                offset += 16
    data_at = {}
    for t in sorted(tree):
        for n in sorted(tree[t]):
            for language, data in sorted(tree[t][n], key=lambda x: x[0]):
                offset += -offset % 8
                data_at[(t, n, language)] = offset
                offset += len(data)
    raw = bytearray(offset + (-offset % 16))
    raw[0:16] = directory(len(tree))
    for i, t in enumerate(sorted(tree)):
        target = 0 if self_loop else name_dirs[t]
        raw[16 + 8 * i:24 + 8 * i] = struct.pack("<II", t, 0x80000000 | target)
    for t in sorted(tree):
        at = name_dirs[t]
        raw[at:at + 16] = directory(len(tree[t]))
        for i, n in enumerate(sorted(tree[t])):
            raw[at + 16 + 8 * i:at + 24 + 8 * i] = struct.pack("<II", n, 0x80000000 | lang_dirs[(t, n)])
    for (t, n), at in lang_dirs.items():
        languages = sorted(tree[t][n], key=lambda x: x[0])
        raw[at:at + 16] = directory(len(languages))
        for i, (language, _) in enumerate(languages):
            raw[at + 16 + 8 * i:at + 24 + 8 * i] = struct.pack("<II", language, entries[(t, n, language)])
    for key, at in entries.items():
        data = dict(tree[key[0]][key[1]])[key[2]]
        raw[at:at + 16] = struct.pack("<IIII", base_rva + data_at[key], len(data), 1252, 0)
        raw[data_at[key]:data_at[key] + len(data)] = data
    return bytes(raw)


def pe_file(leaves, section_name=b".rsrc", self_loop=False):
    """A 32-bit PE file with one resource section holding `leaves`."""
    rva = 0x1000
    raw_at = 0x200
    resources = resource_tree(leaves, rva, self_loop)
    dos = bytearray(0x40)
    dos[0:2] = b"MZ"
    dos[0x3C:0x40] = struct.pack("<I", 0x40)
    optional = bytearray(224)
    optional[0:2] = struct.pack("<H", 0x10B)
    optional[92:96] = struct.pack("<I", 16)
    optional[96 + 16:96 + 24] = struct.pack("<II", rva, len(resources))
    header = b"PE\0\0" + struct.pack("<HHIIIHH", 0x14C, 1, 0, 0, 0, len(optional), 0x2102)
    section = (section_name + bytes(8))[:8] + struct.pack("<IIIIIIHHI", len(resources), rva,
                                                         len(resources), raw_at, 0, 0, 0, 0,
                                                         0x40000040)
    head = bytes(dos) + header + bytes(optional) + section
    return head + bytes(raw_at - len(head)) + resources


def elf_file(block, wide=True):
    """A little-endian ELF file whose section ".rsrc_version" holds `block`."""
    names = b"\0.shstrtab\0.rsrc_version\0"
    header_size = 64 if wide else 52
    entry_size = 64 if wide else 40
    names_at = header_size
    block_at = names_at + len(names)
    block_at += -block_at % 8
    table_at = block_at + len(block)
    table_at += -table_at % 8

    def section(name, kind, offset, size):
        if wide:
            return struct.pack("<IIQQQQIIQQ", name, kind, 0, 0, offset, size, 0, 0, 1, 0)
        return struct.pack("<IIIIIIIIII", name, kind, 0, 0, offset, size, 0, 0, 1, 0)

    table = section(0, 0, 0, 0) + section(1, 3, names_at, len(names)) + section(11, 1, block_at, len(block))
    ident = b"\x7fELF" + bytes([2 if wide else 1, 1, 1]) + bytes(9)
    if wide:
        header = ident + struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, table_at, 0, 64, 0, 0,
                                     entry_size, 3, 1)
    else:
        header = ident + struct.pack("<HHIIIIIHHHHHH", 3, 3, 1, 0, 0, table_at, 0, 52, 0, 0,
                                     entry_size, 3, 1)
    out = bytearray(header)
    out += names
    out += bytes(block_at - len(out))
    out += block
    out += bytes(table_at - len(out))
    out += table
    return bytes(out)


def mapped_version():
    t = "mapped_version"
    block = version_block()
    other = version_block(7, 1, 9, 4, "7.1.9")
    write(t, "nz_only", pe_file([(16, 1, 0x1409, block)]))
    write(t, "us_and_nz", pe_file([(16, 1, 0x0409, other), (16, 1, 0x1409, block)]))
    write(t, "us_and_au", pe_file([(16, 1, 0x0409, other), (16, 1, 0x0C09, block)]))
    write(t, "us_and_ie", pe_file([(16, 1, 0x0409, other), (16, 1, 0x1809, block)]))
    write(t, "german_only", pe_file([(16, 1, 0x0407, block)]))
    write(t, "other_types", pe_file([(3, 1, 0x0409, b"icon" * 4), (16, 1, 0x0409, other),
                                     (24, 1, 0x0409, b"<manifest/>")]))
    write(t, "other_names", pe_file([(16, 1, 0x0409, other), (16, 2, 0x1409, block)]))
    write(t, "rsrc_name", pe_file([(16, 1, 0x1409, block)], section_name=b"rsrc"))
    write(t, "rsrc_long_name", pe_file([(16, 1, 0x1409, block)], section_name=b".rsrcx"))
    write(t, "no_fixed_value", pe_file([(16, 1, 0x1409, node("VS_VERSION_INFO"))]))
    write(t, "not_mz", b"ZM" + pe_file([(16, 1, 0x1409, block)])[2:])


def regressions():
    """Inputs kept in fuzz/regressions/: directories that point back at
    themselves, which a walk must leave after one visit; helpers shared
    down a long chain."""
    block = version_block()
    folder = os.path.join(HERE, "regressions", "mapped_version")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "directory_loop"), "wb") as out:
        out.write(pe_file([(16, 1, 0x1409, block)], self_loop=True))
    # A chain of 40 helpers that each name the one below twice: folded at
    # every use, it would be copied 2^40 times.
    folder = os.path.join(HERE, "regressions", "compiled_view")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "shared_helpers"), "wb") as out:
        out.write(shared_helpers(40))


def version_info():
    t = "version_info"
    block = version_block()
    write(t, "elf64", elf_file(block))
    write(t, "elf32", elf_file(version_block(0, 0, 3, 4, "7.1.9"), wide=False))
    write(t, "pe", pe_file([(16, 1, 0x0409, version_block(1, 2, 3, 4, None))]))
    write(t, "pe_bad_signature", pe_file([(16, 1, 0x0409, version_block(signature=0x12345678))]))
    write(t, "elf_other_table", elf_file(version_block(0, 0, 1, 1, "9.9", table="040704B0")))
    # Inputs that begin with a bare block: the block queries' own input.
    write(t, "block", block)
    write(t, "block_text_only", version_block(0, 0, 0, 0, "1.2.3"))


# --- The tool: grammar texts and parse inputs --------------------------------

EXAMPLES = os.path.join(HERE, os.pardir, "examples")


def example(path):
    with open(os.path.join(EXAMPLES, path), "rb") as f:
        return f.read()


def grammar_source():
    t = "grammar_source"
    for name in ("json/json", "pascal/pascal", "dangling_else/dangling_else", "calc/calc"):
        write(t, os.path.basename(name), example(name + ".grammar"))
    write(t, "tokens_and_comments", b"""%token hex = /0x[0-9a-fA-F]+/ .
%token word = identifier .
%token text = string .
%comment "//" .
%comment "(*" "*)" .
%whitespace " \\t\\n" .
S = { hex @onHex | word | text | 'kw' [ "+" S ] } @onList .
""")
    write(t, "left_recursion", b"A = A \"x\" | B .\nB = A | \"y\" .\n")
    write(t, "conflict", b"S = \"a\" S | \"a\" | .\n")
    write(t, "unproductive", b"S = T .\nT = \"(\" T \")\" .\nU = \"u\" .\n")
    write(t, "deep_nesting", b"S = " + b"(" * 150 + b"\"x\"" + b")" * 150 + b" .\n")
    write(t, "deep_pattern", b"%token p = /" + b"(" * 80 + b"a" + b")" * 80 + b"/ .\nS = p .\n")
    write(t, "errors", b"S = 'if' | \"if\" | _x | T @ .\n%bogus .\n")


def tokens_text():
    t = "tokens_text"
    write(t, "full", b"""synlib-tokens 2
digest sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
# the end and empty terminals
end 1
empty 2
whitespace " \\t\\r\\n"
line-comment "//"
block-comment "/*" "*/"
literal 5 "+"
literal 6 "\\x7f\\"q\\\\"
pattern 3 "num" "[0-9]+"
pattern 4 "id" "[A-Za-z_][A-Za-z0-9_]*"
""")
    write(t, "minimal", b"synlib-tokens 2\ndigest sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n")
    write(t, "errors", b"synlib-tokens 2\ndigest sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\nliteral 5 \"\"\nliteral 5 \"x\"\nbogus\nend\npattern 9 \"p\" \"(\"\n")
    write(t, "bad_header", b"synlib-tokens 1\n")
    write(t, "heavy_pattern", b"synlib-tokens 2\ndigest sha256 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\npattern 3 \"p\" \"(a|b)*a(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)(a|b)\"\n")


def parse_input():
    t = "parse_input"
    for prefix, folder, ext in ((b"0", "json", ".json"), (b"1", "pascal", ".pas"),
                                (b"2", "dangling_else", ".txt")):
        samples = os.path.join(EXAMPLES, folder, "samples")
        for name in sorted(os.listdir(samples)):
            if name.endswith(ext):
                write(t, folder + "_" + name[:-len(ext)], prefix + example(os.path.join(folder, "samples", name)))
    write(t, "dangling_deep", b"2" + b"if a then " * 30 + b"x = y;" + b" else x = z;" * 30)
    write(t, "list", b"3a b (c d (e)) f")
    write(t, "list_unbalanced", b"3((a b) c")


TARGETS = {"grammar_image": grammar_image, "mapped_version": mapped_version,
           "version_info": version_info, "regressions": regressions,
           "grammar_source": grammar_source, "tokens_text": tokens_text,
           "parse_input": parse_input, "compiled_view": compiled_view}

if __name__ == "__main__":
    for name in sys.argv[1:] or TARGETS:
        TARGETS[name]()
