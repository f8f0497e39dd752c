#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Lists product functions whose body runs over LIMIT lines (default 80, from
# the opening brace to the closing one) and product source files over 1,000
# lines; exits 1 when there is any. Tests and benchmarks are not counted.
import re
import subprocess
import sys

LIMIT = int(sys.argv[1]) if len(sys.argv) > 1 else 80
FILE_LIMIT = 1000
files = subprocess.run(['git', 'ls-files', '*.cpp', '*.h'], capture_output=True, text=True).stdout.split()
files = [f for f in files if not f.startswith(('tests/', 'bench/'))]
bad = 0
for f in files:
    lines = open(f, encoding='utf-8').read().split('\n')
    if len(lines) > FILE_LIMIT:
        print(f'{f}: {len(lines)} lines'); bad += 1
    # A function body opens with a brace alone at the start of a line
    # (free functions, out-of-class members) or after a signature line
    # inside a class ("    {" following a line ending in ")" or "const").
    i = 0
    while i < len(lines):
        m = re.match(r'^(\s*)\{\s*$', lines[i])
        if m and i > 0 and re.search(r'(\)|const|override|noexcept|\bmutable)\s*$|^\s*:|^\s*,', lines[i-1].rstrip()) :
            indent = m.group(1)
            j = i + 1
            while j < len(lines) and not re.match('^' + indent + r'\}', lines[j]):
                j += 1
            n = j - i + 1
            if n > LIMIT:
                # the signature: walk back to a line with no leading indentation beyond indent
                k = i - 1
                while k > 0 and not re.match('^' + indent + r'\S', lines[k]): k -= 1
                print(f'{f}:{k+1}: {n} lines: {lines[k].strip()[:80]}'); bad += 1
            i = j
        i += 1
sys.exit(1 if bad else 0)
