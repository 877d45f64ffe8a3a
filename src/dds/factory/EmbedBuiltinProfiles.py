#!/usr/bin/env python3
"""Regenerates the compiled-in copies of the built-in profile documents.

    python3 src/dds/factory/EmbedBuiltinProfiles.py

Each .xml document beside this script becomes an array of text pieces of 1024
characters (the last one shorter) in the .cpp file of the same name. The test
BuiltinProfilesTextTest checks that the two stay the same text.
"""
import os

PIECE = 1024
HERE = os.path.dirname(os.path.abspath(__file__))
DOCUMENTS = [
    ('BuiltinProfilesBaseline', 'DDS_BuiltinProfiles_g_baselinePieces', 'DDS_BuiltinProfiles_g_baselinePieceCount'),
    ('BuiltinProfilesMain', 'DDS_BuiltinProfiles_g_mainPieces', 'DDS_BuiltinProfiles_g_mainPieceCount'),
]


def literal(text):
    out = []
    for line in text.splitlines(keepends=True):
        escaped = line.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n')
        out.append('    "%s"' % escaped)
    return '\n'.join(out) if out else '    ""'


def embed(name, array, count):
    with open(os.path.join(HERE, name + '.xml'), encoding='utf-8') as source:
        text = source.read()
    pieces = [text[i:i + PIECE] for i in range(0, len(text), PIECE)]
    body = ',\n'.join('    /* %d */\n%s' % (i, literal(piece)) for i, piece in enumerate(pieces))
    cpp = ('/* Generated from %s.xml by EmbedBuiltinProfiles.py: edit the .xml and run the script. */\n\n'
           '#include "dds/factory/BuiltinProfiles.h"\n\n'
           'const char *const %s[] = {\n%s,\n};\n\n'
           'const int %s = %d;\n') % (name, array, body, count, len(pieces))
    with open(os.path.join(HERE, name + '.cpp'), 'w', encoding='utf-8') as target:
        target.write(cpp)


for document in DOCUMENTS:
    embed(*document)
