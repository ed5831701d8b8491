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

from synlib_c import (ACCEPTED, NO_NODE, PARSE_TREE, Node, open_grammar, print_diagnostics,
                      read_input)


def main(argv):
    lib, grammar = open_grammar(argv, __doc__)
    text = read_input(argv, 3)
    result = lib.synlib_parse(grammar, text, len(text), PARSE_TREE, None)
    try:
        if lib.synlib_result_status(result) != ACCEPTED:
            print_diagnostics(lib, result)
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
