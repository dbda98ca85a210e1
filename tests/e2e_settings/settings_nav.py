#!/usr/bin/env python3
"""Plans the arrow keys that walk the settings tree to a setting, by name.

The tree comes from a settings file ("engineTuning.txt"): one line per group
("<indent> + Name ...") and per value setting ("<indent> Name:  value"),
children in byte order, five more columns of indent per level. Triggers write
no line, so their names are given and slot in by byte order.

The program's cursor starts on the first top-level entry with every group
collapsed. Down and Up move one entry through the visible tree (the children
of expanded groups only); Right on a group expands it. The plan keeps a state
file with the cursor and the groups it expanded.

usage:
  settings_nav.py plan TREE STATE PATH   print the keys from the state's
                                         cursor to PATH, and update STATE
  settings_nav.py same-tree A B          exit 1 if the two files' trees differ
  settings_nav.py value FILE PATH        print the value text of the setting
                                         at PATH; exit 1 if it has no line
"""
import json
import re
import sys

TRIGGERS = ("Load Settings", "Save Settings")
ROOT_COLUMN = 3
INDENT_STEP = 5

_GROUP = re.compile(r"^( *) \+ (.*) \.\.\.$")
_VALUE = re.compile(r"^( *) (.*?):  (.*)$")


class Node:
    def __init__(self, name, is_group, value=None):
        self.name = name
        self.is_group = is_group
        self.value = value
        self.children = []


def _byte_key(node):
    return node.name.encode("utf-8")


def parse_tree(text, triggers=TRIGGERS):
    """The root Node of a settings file, with the top-level triggers added."""
    root = Node("", True)
    stack = [root]
    for number, raw in enumerate(text.splitlines(), 1):
        line = raw.rstrip("\r")
        if not line.strip():
            continue
        match = _GROUP.match(line) or _VALUE.match(line)
        if not match:
            raise ValueError(f"line {number} is not a settings line: {line!r}")
        column = len(match.group(1)) + 1
        depth, rest = divmod(column - ROOT_COLUMN, INDENT_STEP)
        if rest or depth < 0 or depth >= len(stack):
            raise ValueError(f"line {number} has an unexpected indent: {line!r}")
        del stack[depth + 1:]
        is_group = match.re is _GROUP
        node = Node(match.group(2), is_group, None if is_group else match.group(3))
        stack[depth].children.append(node)
        if node.is_group:
            stack.append(node)
    names = {c.name for c in root.children}
    root.children += [Node(t, False) for t in triggers if t not in names]
    root.children.sort(key=_byte_key)
    return root


def shape(node, prefix=""):
    """(path, is group) of every entry, in tree order."""
    out = []
    for child in node.children:
        path = prefix + child.name
        out.append((path, child.is_group))
        if child.is_group:
            out += shape(child, path + "/")
    return out


def visible(node, expanded, prefix=""):
    """Paths of the entries the cursor can reach, in order."""
    out = []
    for child in node.children:
        path = prefix + child.name
        out.append(path)
        if child.is_group and path in expanded:
            out += visible(child, expanded, path + "/")
    return out


def value(root, path):
    """The value text of the setting at path; KeyError when it has no line."""
    node = root
    for name in path.split("/"):
        node = next((c for c in node.children if c.name == name), None)
        if node is None:
            break
    if node is None or node.value is None:
        raise KeyError(f"no value line for {path!r}")
    return node.value


def plan(root, state, target):
    """Keys from state["cursor"] to target; updates state."""
    entries = dict(shape(root))
    if target not in entries:
        raise KeyError(f"no setting {target!r} in the tree")
    expanded = set(state.get("expanded", []))
    cursor = state.get("cursor") or root.children[0].name
    keys = []

    def move_to(path):
        nonlocal cursor
        order = visible(root, expanded)
        step = order.index(path) - order.index(cursor)
        keys.extend(["Down"] * step if step > 0 else ["Up"] * -step)
        cursor = path

    segments = target.split("/")
    for n in range(1, len(segments)):
        group = "/".join(segments[:n])
        if not entries.get(group):
            raise KeyError(f"{group!r} is not a group")
        if group not in expanded:
            move_to(group)
            keys.append("Right")
            expanded.add(group)
    move_to(target)
    state["cursor"] = cursor
    state["expanded"] = sorted(expanded)
    return keys


def _read(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def main(argv):
    if len(argv) == 5 and argv[1] == "plan":
        root = parse_tree(_read(argv[2]))
        try:
            with open(argv[3], encoding="utf-8") as f:
                state = json.load(f)
        except FileNotFoundError:
            state = {}
        keys = plan(root, state, argv[4])
        with open(argv[3], "w", encoding="utf-8") as f:
            json.dump(state, f)
        print(" ".join(keys))
        return 0
    if len(argv) == 4 and argv[1] == "same-tree":
        a, b = (shape(parse_tree(_read(p))) for p in argv[2:])
        if a == b:
            return 0
        only_a = [p for p in a if p not in b]
        only_b = [p for p in b if p not in a]
        print(f"only in {argv[2]}: {only_a}; only in {argv[3]}: {only_b}", file=sys.stderr)
        return 1
    if len(argv) == 4 and argv[1] == "value":
        try:
            print(value(parse_tree(_read(argv[2])), argv[3]))
        except KeyError as e:
            print(e, file=sys.stderr)
            return 1
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
