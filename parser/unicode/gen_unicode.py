#!/usr/bin/env python3
"""Writes the Unicode property tables of token patterns as a C++ source.

Reads the Unicode Character Database (the folder that Debian's unicode-data
package installs as /usr/share/unicode): UnicodeData.txt for the general
categories, DerivedCoreProperties.txt and PropList.txt for the binary
properties, PropertyAliases.txt and PropertyValueAliases.txt for their
other names. Each property becomes a sorted list of disjoint, merged
code point ranges; each of its names is filed under its loose form
(lower case, without spaces, '_' and '-'), the form in which patterns
look names up.

Usage: gen_unicode.py DATA_DIR OUTPUT.cpp
"""

import os
import re
import sys

# The binary properties offered besides the general categories, with the
# file of the database that lists them.
BINARY = [
    ("DerivedCoreProperties.txt", "Alphabetic"),
    ("DerivedCoreProperties.txt", "Lowercase"),
    ("DerivedCoreProperties.txt", "Uppercase"),
    ("DerivedCoreProperties.txt", "ID_Start"),
    ("DerivedCoreProperties.txt", "ID_Continue"),
    ("DerivedCoreProperties.txt", "XID_Start"),
    ("DerivedCoreProperties.txt", "XID_Continue"),
    ("PropList.txt", "White_Space"),
]

# The groups of general categories: a one-letter category is the union of
# the two-letter ones that begin with its letter; LC is Ll | Lt | Lu.
GROUPS = {
    "L": ["Lu", "Ll", "Lt", "Lm", "Lo"],
    "LC": ["Lu", "Ll", "Lt"],
    "M": ["Mn", "Mc", "Me"],
    "N": ["Nd", "Nl", "No"],
    "P": ["Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po"],
    "S": ["Sm", "Sc", "Sk", "So"],
    "Z": ["Zs", "Zl", "Zp"],
    "C": ["Cc", "Cf", "Cs", "Co", "Cn"],
}

MAX_CODE_POINT = 0x10FFFF


def data_lines(path):
    """The fields of each data line of a database file, comments removed."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                yield [field.strip() for field in line.split(";")]


def code_points(field):
    """The first and last code point of a field "XXXX" or "XXXX..YYYY"."""
    first, _, last = field.partition("..")
    return int(first, 16), int(last or first, 16)


def merge(ranges):
    """Sorted, disjoint ranges with adjacent ones joined."""
    out = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1][1] = max(out[-1][1], last)
        else:
            out.append([first, last])
    return [tuple(r) for r in out]


def general_categories(folder):
    """Category name -> ranges, from UnicodeData.txt; unlisted code points are Cn."""
    spans = {}
    first_of_range = None
    listed = []
    for fields in data_lines(os.path.join(folder, "UnicodeData.txt")):
        cp, name, category = int(fields[0], 16), fields[1], fields[2]
        if name.endswith(", First>"):
            first_of_range = cp
            continue
        first = cp
        if name.endswith(", Last>"):
            first = first_of_range
            first_of_range = None
        spans.setdefault(category, []).append((first, cp))
        listed.append((first, cp))
    assigned = merge(listed)
    unassigned = []
    next_free = 0
    for first, last in assigned:
        if first > next_free:
            unassigned.append((next_free, first - 1))
        next_free = last + 1
    if next_free <= MAX_CODE_POINT:
        unassigned.append((next_free, MAX_CODE_POINT))
    spans["Cn"] = unassigned
    categories = {name: merge(r) for name, r in spans.items()}
    for group, members in GROUPS.items():
        categories[group] = merge(r for m in members for r in categories.get(m, []))
    return categories


def binary_properties(folder):
    out = {}
    wanted = {}
    for file, name in BINARY:
        wanted.setdefault(file, set()).add(name)
        out[name] = []
    for file, names in wanted.items():
        for fields in data_lines(os.path.join(folder, file)):
            if len(fields) >= 2 and fields[1] in names:
                out[fields[1]].append(code_points(fields[0]))
    for name, ranges in out.items():
        if not ranges:
            sys.exit(f"gen_unicode: no code points for {name} in the database")
    return {name: merge(r) for name, r in out.items()}


def aliases(folder, categories, properties):
    """Canonical name -> every name of it (the canonical one first)."""
    names = {name: [name] for name in list(categories) + list(properties)}
    for fields in data_lines(os.path.join(folder, "PropertyValueAliases.txt")):
        if fields[0] == "gc" and fields[1] in names:
            names[fields[1]] += fields[2:]
    for fields in data_lines(os.path.join(folder, "PropertyAliases.txt")):
        long_name = fields[1]
        if long_name in properties:
            names[long_name] += [fields[0]] + fields[2:]
    return names


def loose(name):
    """The loose form of a name: lower case, without spaces, '_' and '-'."""
    return re.sub(r"[ _\-]", "", name).lower()


def version(folder):
    with open(os.path.join(folder, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
        match = re.search(r"-(\d+\.\d+\.\d+)\.txt", f.readline())
    return match.group(1) if match else "unknown"


def write(path, folder):
    categories = general_categories(folder)
    properties = binary_properties(folder)
    tables = {**categories, **properties}
    names = aliases(folder, categories, properties)
    order = sorted(tables)
    index = {name: i for i, name in enumerate(order)}
    keys = {}
    for canonical, all_names in names.items():
        for n in all_names:
            key = loose(n)
            if keys.setdefault(key, canonical) != canonical:
                sys.exit(f"gen_unicode: the name {n} stands for {keys[key]} and {canonical}")

    lines = [
        "// Generated by parser/unicode/gen_unicode.py from the Unicode Character",
        f"// Database {version(folder)}; do not edit.",
        '#include "unicode_data.h"',
        "",
        "namespace synlib {",
        "",
        f'const char kUnicodeVersion[] = "{version(folder)}";',
        "",
        "namespace {",
        "",
        "const CodePointRange kRanges[] = {",
    ]
    starts = {}
    at = 0
    for name in order:
        starts[name] = at
        lines.append(f"    // {name}")
        ranges = tables[name]
        for i in range(0, len(ranges), 4):
            lines.append(
                "    " + " ".join(f"{{0x{a:X}, 0x{b:X}}}," for a, b in ranges[i:i + 4]))
        at += len(ranges)
    lines += ["};", "", "}  // namespace", "", "const UnicodeProperty kUnicodeProperties[] = {"]
    for name in order:
        lines.append(f'    {{"{name}", kRanges + {starts[name]}, {len(tables[name])}}},')
    lines += [
        "};",
        f"const std::size_t kUnicodePropertyCount = {len(order)};",
        "",
        "const UnicodePropertyName kUnicodePropertyNames[] = {",
    ]
    for key in sorted(keys):
        lines.append(f'    {{"{key}", {index[keys[key]]}}},')
    lines += [
        "};",
        f"const std::size_t kUnicodePropertyNameCount = {len(keys)};",
        "",
        "}  // namespace synlib",
        "",
    ]
    text = "\n".join(lines)
    # Written only when it changes, so that a new run rebuilds nothing.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: gen_unicode.py DATA_DIR OUTPUT.cpp")
    write(sys.argv[2], sys.argv[1])
