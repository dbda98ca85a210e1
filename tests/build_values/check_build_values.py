#!/usr/bin/env python3
"""The build-time values of built programs against the README's table.

Each binary's Graphics::PresentInterval, InstanceCount and TorusRowCount are
read from its ELF file (symbol table and section bytes; the program is not
run) and compared with the row of the program it is or stands for: present
interval, and population monitors / minions / tori, where monitors are
InstanceCount, minions InstanceCount - 1 and tori TorusRowCount. Every row of
the table must be checked by at least one binary.

usage: check_build_values.py README PROGRAM=BINARY...
"""
import re
import struct
import sys

HEADER = re.compile(r"^\|\s*program\s*\|\s*present interval\s*\|\s*population \(monitors / minions / tori\)\s*\|\s*$")
ROW = re.compile(r"^\|\s*`([\w.-]+)`\s*\|\s*(\d+)\s*\|\s*(\d+)\s*/\s*(\d+)\s*/\s*(\d+)\s*\|\s*$")
DELIMITER = re.compile(r"^\|[-|\s:]+\|\s*$")

# The values as they are defined: linkage names of the C++ objects.
SYMBOLS = {
    "interval": "_ZN8Graphics15PresentIntervalE",
    "instances": "InstanceCount",
    "torus_rows": "TorusRowCount",
}

SHT_SYMTAB = 2
SHT_NOBITS = 8
SHN_UNDEF = 0
SHN_LORESERVE = 0xFF00


def readme_table(text):
    """{program: (interval, monitors, minions, tori)} of the README's table."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if HEADER.match(line)), None)
    if start is None:
        raise ValueError("README.md has no table of present interval and population")
    table = {}
    for line in lines[start + 1:]:
        if DELIMITER.match(line):
            continue
        row = ROW.match(line)
        if row is None:
            if line.startswith("|"):
                raise ValueError(f"README.md: a row of the values table that is not understood: {line}")
            break
        name, *values = row.groups()
        table[name] = tuple(int(v) for v in values)
    if not table:
        raise ValueError("README.md's values table has no rows")
    return table


def defined_values(path, names):
    """{name: uint32 value} of the named 4-byte objects defined in a 64-bit
    little-endian ELF file."""
    with open(path, "rb") as f:
        def read(offset, size):
            f.seek(offset)
            data = f.read(size)
            if len(data) != size:
                raise ValueError(f"{path}: truncated ELF file")
            return data

        ident = read(0, 16)
        if ident[:4] != b"\x7fELF" or ident[4] != 2 or ident[5] != 1:
            raise ValueError(f"{path}: not a 64-bit little-endian ELF file")
        shoff, = struct.unpack("<Q", read(0x28, 8))
        shentsize, shnum = struct.unpack("<HH", read(0x3A, 4))
        # (type, addr, offset, size, link, entsize) of every section
        sections = []
        for i in range(shnum):
            _, sh_type, _, addr, offset, size, link, _, _, entsize = struct.unpack(
                "<IIQQQQIIQQ", read(shoff + i * shentsize, 64))
            sections.append((sh_type, addr, offset, size, link, entsize))
        symtab = next((s for s in sections if s[0] == SHT_SYMTAB), None)
        if symtab is None:
            raise ValueError(f"{path}: no symbol table (stripped?)")
        strings = read(sections[symtab[4]][2], sections[symtab[4]][3])
        symbols = read(symtab[2], symtab[3])

        wanted = {n.encode(): n for n in names}
        found = {}
        for i in range(0, len(symbols), symtab[5]):
            st_name, _, _, st_shndx, st_value, st_size = struct.unpack("<IBBHQQ", symbols[i:i + 24])
            end = strings.index(b"\0", st_name)
            name = wanted.get(strings[st_name:end])
            if name is None or st_shndx == SHN_UNDEF or st_shndx >= SHN_LORESERVE:
                continue
            if name in found:
                raise ValueError(f"{path}: {name} is defined twice")
            sh_type, addr, offset, _, _, _ = sections[st_shndx]
            if st_size != 4:
                raise ValueError(f"{path}: {name} has {st_size} bytes, not 4")
            # Zero-filled storage: a value set only when the program runs.
            if sh_type == SHT_NOBITS:
                raise ValueError(f"{path}: {name} has no value in the file")
            found[name], = struct.unpack("<I", read(offset + st_value - addr, 4))
    for name in names:
        if name not in found:
            raise ValueError(f"{path}: {name} is not defined")
    return found


def check(readme_text, binaries):
    """Problems of [(program, binary path)] against the README's table."""
    try:
        table = readme_table(readme_text)
    except ValueError as error:
        return [str(error)]
    problems = []
    for name, (_, monitors, minions, _) in table.items():
        if minions != monitors - 1:
            problems.append(f"README.md: {name} has {minions} minions, not monitors - 1 = {monitors - 1}")
    checked = set()
    for program, path in binaries:
        if program not in table:
            problems.append(f"{path}: {program} has no row in README.md's table")
            continue
        checked.add(program)
        try:
            values = defined_values(path, list(SYMBOLS.values()))
        except (OSError, ValueError) as error:
            problems.append(str(error))
            continue
        interval = values[SYMBOLS["interval"]]
        instances = values[SYMBOLS["instances"]]
        rows = values[SYMBOLS["torus_rows"]]
        built = (interval, instances, instances - 1, rows)
        want = table[program]
        if built != want:
            problems.append(f"{path}: present interval {built[0]}, population {built[1]} / {built[2]} / {built[3]};"
                            f" README.md gives {program} {want[0]}, {want[1]} / {want[2]} / {want[3]}")
    for name in sorted(set(table) - checked):
        problems.append(f"README.md: no binary of {name} was checked")
    return problems


def main(argv):
    if len(argv) < 3 or not all("=" in a for a in argv[2:]):
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        readme = f.read()
    binaries = [tuple(a.split("=", 1)) for a in argv[2:]]
    problems = check(readme, binaries)
    for p in problems:
        print(p)
    if not problems:
        for program, path in binaries:
            print(f"{path}: as README.md gives {program}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
