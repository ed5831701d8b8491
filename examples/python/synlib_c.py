"""The part of synlib's C interface (synlib/parser_c.h, synlib/expand.h)
that the Python examples use, declared once for ctypes: the structures, the
callback type and the functions' signatures, and the steps every example
takes (load a grammar, read the input, print the diagnostics)."""
import ctypes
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
    """SynlibDiagnostic."""
    _fields_ = [("kind", ctypes.c_int),
                ("begin", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("message", ctypes.c_char_p),
                ("expected", ctypes.POINTER(ctypes.c_int)),
                ("expected_count", ctypes.c_size_t),
                ("found", ctypes.c_int)]


class Node(ctypes.Structure):
    """SynlibNode: one node of a result's syntax tree."""
    _fields_ = [("symbol", ctypes.c_int), ("name", ctypes.c_char_p),
                ("is_terminal", ctypes.c_int),
                ("begin", ctypes.c_size_t), ("end", ctypes.c_size_t),
                ("line", ctypes.c_int), ("column", ctypes.c_int),
                ("parent", ctypes.c_uint), ("first_child", ctypes.c_uint),
                ("next_sibling", ctypes.c_uint), ("child_count", ctypes.c_uint)]


CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(Context))
NO_NODE = 0xFFFFFFFF
PARSE_TREE = 1
ACCEPTED = 0

_P = ctypes.c_void_p
_SIGNATURES = {  # name: (result type, argument types)
    "synlib_grammar_load": (_P, [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]),
    "synlib_grammar_free": (None, [_P]),
    "synlib_expansions_new": (_P, []),
    "synlib_expansions_free": (None, [_P]),
    "synlib_expansions_add": (ctypes.c_int, [_P, ctypes.c_char_p, CALLBACK, _P]),
    "synlib_parse": (_P, [_P, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, _P]),
    "synlib_parse_with_expansions": (_P, [_P, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                          _P, _P]),
    "synlib_result_free": (None, [_P]),
    "synlib_result_status": (ctypes.c_int, [_P]),
    "synlib_result_error": (ctypes.c_char_p, [_P]),
    "synlib_result_diagnostic_count": (ctypes.c_size_t, [_P]),
    "synlib_result_diagnostic": (ctypes.c_int, [_P, ctypes.c_size_t, ctypes.POINTER(Diagnostic)]),
    "synlib_result_node_count": (ctypes.c_size_t, [_P]),
    "synlib_result_node": (ctypes.c_int, [_P, ctypes.c_uint, ctypes.POINTER(Node)]),
}


def bind(path):
    """The parser library at `path`, with the signatures of the functions above."""
    lib = ctypes.CDLL(path)
    for name, (result, arguments) in _SIGNATURES.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


def load_grammar(lib, path):
    """The compiled grammar at `path` (with path.tokens), or None after
    printing why it could not be loaded."""
    error = ctypes.create_string_buffer(256)
    grammar = lib.synlib_grammar_load(path.encode(), error, len(error))
    if not grammar:
        print(f"{path}: {error.value.decode()}", file=sys.stderr)
    return grammar


def open_grammar(argv, usage):
    """The library and the grammar of the command line LIBRARY GRAMMAR
    [INPUT]; exits with 2 after printing `usage` when it isn't one, with 1
    when the grammar can't be loaded."""
    if len(argv) not in (3, 4):
        print(usage.strip(), file=sys.stderr)
        raise SystemExit(2)
    lib = bind(argv[1])
    grammar = load_grammar(lib, argv[2])
    if not grammar:
        raise SystemExit(1)
    return lib, grammar


def read_input(argv, at):
    """The bytes of the file argv[at], or of standard input without it."""
    if len(argv) > at:
        with open(argv[at], "rb") as f:
            return f.read()
    return sys.stdin.buffer.read()


def print_diagnostics(lib, result):
    """Writes a result's diagnostics to standard error, LINE:COLUMN: message."""
    d = Diagnostic()
    for i in range(lib.synlib_result_diagnostic_count(result)):
        lib.synlib_result_diagnostic(result, i, ctypes.byref(d))
        print(f"{d.line}:{d.column}: {d.message.decode()}", file=sys.stderr)
