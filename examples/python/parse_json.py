#!/usr/bin/env python3
"""Parses JSON through synlib's C interface (synlib/parser_c.h) with ctypes.

    python3 parse_json.py LIBRARY GRAMMAR [INPUT]

LIBRARY is the parser runtime (libsynlib_parser.so, synlib_parser.dll),
GRAMMAR a compiled JSON grammar (`synlib compile examples/json/json.grammar
-o json.syn`, which also writes json.syn.tokens), INPUT a JSON file
(standard input when absent). Prints the syntax tree, one node a line with
its byte range, or the diagnostics; exits 0 when the input parsed.
"""
import ctypes
import sys


class Diagnostic(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int),
                ("begin", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("message", ctypes.c_char_p),
                ("expected", ctypes.POINTER(ctypes.c_int)),
                ("expected_count", ctypes.c_size_t),
                ("found", ctypes.c_int)]


class Node(ctypes.Structure):
    _fields_ = [("symbol", ctypes.c_int), ("name", ctypes.c_char_p),
                ("is_terminal", ctypes.c_int),
                ("begin", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("parent", ctypes.c_uint), ("first_child", ctypes.c_uint),
                ("next_sibling", ctypes.c_uint), ("child_count", ctypes.c_uint)]


NO_NODE = 0xFFFFFFFF
PARSE_TREE = 1
ACCEPTED = 0


def bind(path):
    """The library with the signatures of the functions used here."""
    lib = ctypes.CDLL(path)
    lib.synlib_grammar_load.restype = ctypes.c_void_p
    lib.synlib_grammar_load.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.synlib_grammar_free.argtypes = [ctypes.c_void_p]
    lib.synlib_parse.restype = ctypes.c_void_p
    lib.synlib_parse.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t,
                                 ctypes.c_int, ctypes.c_void_p]
    lib.synlib_result_free.argtypes = [ctypes.c_void_p]
    lib.synlib_result_status.argtypes = [ctypes.c_void_p]
    lib.synlib_result_diagnostic_count.restype = ctypes.c_size_t
    lib.synlib_result_diagnostic_count.argtypes = [ctypes.c_void_p]
    lib.synlib_result_diagnostic.argtypes = [ctypes.c_void_p, ctypes.c_size_t,
                                             ctypes.POINTER(Diagnostic)]
    lib.synlib_result_node_count.restype = ctypes.c_size_t
    lib.synlib_result_node_count.argtypes = [ctypes.c_void_p]
    lib.synlib_result_node.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.POINTER(Node)]
    return lib


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    lib = bind(argv[1])
    error = ctypes.create_string_buffer(256)
    grammar = lib.synlib_grammar_load(argv[2].encode(), error, len(error))
    if not grammar:
        print(f"{argv[2]}: {error.value.decode()}", file=sys.stderr)
        return 1
    if len(argv) == 4:
        with open(argv[3], "rb") as f:
            text = f.read()
    else:
        text = sys.stdin.buffer.read()
    result = lib.synlib_parse(grammar, text, len(text), PARSE_TREE, None)
    try:
        if lib.synlib_result_status(result) != ACCEPTED:
            d = Diagnostic()
            for i in range(lib.synlib_result_diagnostic_count(result)):
                lib.synlib_result_diagnostic(result, i, ctypes.byref(d))
                print(f"{d.line}:{d.column}: {d.message.decode()}", file=sys.stderr)
            return 1
        node = Node()
        # Depth first from the root, through first children and siblings.
        todo = [(0, 0)]
        while todo:
            index, depth = todo.pop()
            lib.synlib_result_node(result, index, ctypes.byref(node))
            line = "  " * depth + node.name.decode()
            if node.is_terminal:
                line += " " + text[node.begin:node.end].decode()
            print(f"{line}  [{node.begin}, {node.end})")
            children = []
            child = node.first_child
            while child != NO_NODE:
                children.append(child)
                lib.synlib_result_node(result, child, ctypes.byref(node))
                child = node.next_sibling
            todo.extend((c, depth + 1) for c in reversed(children))
        return 0
    finally:
        lib.synlib_result_free(result)
        lib.synlib_grammar_free(grammar)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except BrokenPipeError:  # the reader stopped early (| head): not an error
        sys.stdout = None
        sys.exit(0)
