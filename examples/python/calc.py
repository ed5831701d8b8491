#!/usr/bin/env python3
"""Evaluates the calculator's expressions with synlib's C interface
(synlib/parser_c.h) through ctypes, its expansion functions written in
Python: callbacks registered by name, no library of functions.

    python3 calc.py LIBRARY GRAMMAR [INPUT]

LIBRARY is the parser runtime (libsynlib_parser.so, synlib_parser.dll),
GRAMMAR the compiled calculator (`synlib compile examples/calc/calc.grammar
-o calc.syn`, which also writes calc.syn.tokens), INPUT its expressions
(standard input when absent). Prints each expression's value, or the
diagnostics; exits 0 when every expression was evaluated.
"""
import ctypes
import math
import sys


class Context(ctypes.Structure):
    """SynlibExpandContext of synlib/expand.h, up to what is used here."""
    _fields_ = [("size", ctypes.c_uint), ("version", ctypes.c_uint),
                ("symbolName", ctypes.c_char_p), ("symbolNumber", ctypes.c_ushort),
                ("isTerminal", ctypes.c_int),
                ("text", ctypes.c_char_p), ("length", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("fileName", ctypes.c_char_p), ("user", ctypes.c_void_p),
                ("push", ctypes.c_void_p), ("pop", ctypes.c_void_p),
                ("depth", ctypes.c_void_p), ("peek", ctypes.c_void_p),
                ("print", ctypes.c_void_p),
                ("message", ctypes.c_char * 256)]


class Diagnostic(ctypes.Structure):
    _fields_ = [("kind", ctypes.c_int),
                ("begin", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("message", ctypes.c_char_p),
                ("expected", ctypes.POINTER(ctypes.c_int)),
                ("expected_count", ctypes.c_size_t),
                ("found", ctypes.c_int)]


CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(Context))
ACCEPTED = 0


def bind(path):
    """The library with the signatures of the functions used here."""
    lib = ctypes.CDLL(path)
    lib.synlib_grammar_load.restype = ctypes.c_void_p
    lib.synlib_grammar_load.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.synlib_grammar_free.argtypes = [ctypes.c_void_p]
    lib.synlib_expansions_new.restype = ctypes.c_void_p
    lib.synlib_expansions_free.argtypes = [ctypes.c_void_p]
    lib.synlib_expansions_add.argtypes = [ctypes.c_void_p, ctypes.c_char_p, CALLBACK,
                                          ctypes.c_void_p]
    lib.synlib_parse_with_expansions.restype = ctypes.c_void_p
    lib.synlib_parse_with_expansions.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                                 ctypes.c_size_t, ctypes.c_int,
                                                 ctypes.c_void_p, ctypes.c_void_p]
    lib.synlib_result_free.argtypes = [ctypes.c_void_p]
    lib.synlib_result_status.argtypes = [ctypes.c_void_p]
    lib.synlib_result_error.restype = ctypes.c_char_p
    lib.synlib_result_error.argtypes = [ctypes.c_void_p]
    lib.synlib_result_diagnostic_count.restype = ctypes.c_size_t
    lib.synlib_result_diagnostic_count.argtypes = [ctypes.c_void_p]
    lib.synlib_result_diagnostic.argtypes = [ctypes.c_void_p, ctypes.c_size_t,
                                             ctypes.POINTER(Diagnostic)]
    return lib


def functions():
    """The calculator's expansion functions over a Python list as the value
    stack: each answers 0, or 1 with its reason in the context's message."""
    stack = []

    def fail(context, why):
        context.contents.message = why.encode()
        return 1

    def number(_, context):
        stack.append(float(context.contents.text))
        return 0

    def operator(apply):
        def run(_, context):
            if len(stack) < 2:
                return fail(context, "missing operand")
            right, left = stack.pop(), stack.pop()
            if apply is None:
                if right == 0:
                    return fail(context, "division by zero")
                stack.append(left / right)
            else:
                stack.append(apply(left, right))
            return 0
        return run

    def negate(_, context):
        if not stack:
            return fail(context, "missing operand")
        stack.append(-stack.pop())
        return 0

    def show(_, context):
        if not stack:
            return fail(context, "nothing to print")
        value = stack.pop()
        integral = abs(value) < 1e15 and value == math.floor(value)
        print(f"{value + 0.0:.0f}" if integral else f"{value:.15g}")
        return 0

    return {"onNumber": number, "onAdd": operator(lambda l, r: l + r),
            "onSubtract": operator(lambda l, r: l - r),
            "onMultiply": operator(lambda l, r: l * r), "onDivide": operator(None),
            "onNegate": negate, "onPrint": show}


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
    expansions = lib.synlib_expansions_new()
    # The callbacks must live as long as the parses that call them.
    callbacks = {name: CALLBACK(f) for name, f in functions().items()}
    for name, callback in callbacks.items():
        lib.synlib_expansions_add(expansions, name.encode(), callback, None)
    if len(argv) == 4:
        with open(argv[3], "rb") as f:
            text = f.read()
    else:
        text = sys.stdin.buffer.read()
    result = lib.synlib_parse_with_expansions(grammar, text, len(text), 0, None, expansions)
    try:
        if lib.synlib_result_status(result) == ACCEPTED:
            return 0
        if lib.synlib_result_error(result):
            print(lib.synlib_result_error(result).decode(), file=sys.stderr)
        d = Diagnostic()
        for i in range(lib.synlib_result_diagnostic_count(result)):
            lib.synlib_result_diagnostic(result, i, ctypes.byref(d))
            print(f"{d.line}:{d.column}: {d.message.decode()}", file=sys.stderr)
        return 1
    finally:
        lib.synlib_result_free(result)
        lib.synlib_expansions_free(expansions)
        lib.synlib_grammar_free(grammar)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
