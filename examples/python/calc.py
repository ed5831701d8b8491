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
import math
import sys

from synlib_c import ACCEPTED, CALLBACK, open_grammar, print_diagnostics, read_input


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
    lib, grammar = open_grammar(argv, __doc__)
    expansions = lib.synlib_expansions_new()
    # The callbacks must live as long as the parses that call them.
    callbacks = {name: CALLBACK(f) for name, f in functions().items()}
    for name, callback in callbacks.items():
        lib.synlib_expansions_add(expansions, name.encode(), callback, None)
    text = read_input(argv, 3)
    result = lib.synlib_parse_with_expansions(grammar, text, len(text), 0, None, expansions)
    try:
        if lib.synlib_result_status(result) == ACCEPTED:
            return 0
        if lib.synlib_result_error(result):
            print(lib.synlib_result_error(result).decode(), file=sys.stderr)
        print_diagnostics(lib, result)
        return 1
    finally:
        lib.synlib_result_free(result)
        lib.synlib_expansions_free(expansions)
        lib.synlib_grammar_free(grammar)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
