#!/usr/bin/env python3
"""The symbols that the engine library exports, against the headers installed for hosts.

check_exports.py LIBRARY HEADER... : lists the library's defined dynamic symbols (nm -D) and
fails, naming each, on
- an exported symbol that the installed headers do not declare, outside the short list of
  calls that the project's own programs make (OWN_PROGRAMS below);
- a constructor of the player (a player is made only by the factories) or any data but the
  type information of a class that hosts see;
- a public member of the player, a factory or a dialogs member that the library does not
  export;
- an installed header that names the tests' access class.
"""
import re
import subprocess
import sys

# Calls of the player program and the control into the engine they share with the player
# object (the log, the configuration store); none of their classes has an installed header.
# Qualified names without arguments.
OWN_PROGRAMS = {
    "qorv::Log::Log", "qorv::Log::~Log", "qorv::Log::operator()",
    "qorv::TellIllFormedUtf8", "qorv::TellUnreadableBytes", "qorv::ConfiguredDriverUsesOpenGL",
    "qorv::BeginsWithScriptHeader", "qorv::ConfiguredLanguageIsEnglish",
}


def qualified_name(symbol):
    """'qorv::A::f(int) const' -> 'qorv::A::f'; 'typeinfo for X' stays as it is."""
    if symbol.startswith(("typeinfo", "vtable")):
        return symbol
    depth = 0
    for i, c in enumerate(symbol):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0 and not symbol[:i].endswith("operator"):
            return re.sub(r"\[abi:[^\]]*\]", "", symbol[:i])
    return symbol


def declarations(lines):
    """The declarations of a header's lines, comments and preprocessor lines dropped: each
    statement up to its ";" or the "{" that opens a body, with that character."""
    text = " ".join(line.split("//")[0] for line in lines if not line.lstrip().startswith("#"))
    text = re.sub(r"/\*.*?\*/", " ", text)
    return [m.group(0).strip() for m in re.finditer(r"[^;{}]*[;{}]", text)]


def declared_api(headers):
    """Free functions marked QORV_API; for each exported class the names of its public members
    (its own name for constructors, ~name for the destructor) and of those among them that
    the library must define (not pure, deleted or defined in the header)."""
    functions, classes, defined = set(), {}, set()
    for path in headers:
        with open(path, encoding="utf-8") as f:
            statements = declarations(f.read().splitlines())
        current, public, depth = None, False, 0
        for statement in statements:
            start = re.match(r"class QORV_API (\w+)\s*(?::[^{]*)?\{$", statement)
            if current is None:
                if start:
                    current, public, depth = start.group(1), False, 1
                    classes[current] = set()
                    continue
                found = re.search(r"^QORV_API [^(]*?\b(\w+)\(", statement)
                if found:
                    functions.add("qorv::" + found.group(1))
                continue
            if statement.endswith("{"):
                depth += 1
            elif statement.endswith("}"):
                depth -= 1
                if depth == 0:
                    current = None
                continue
            access = re.match(r"(public|private|protected):\s*(.*)$", statement)
            if access and depth == 1:
                public = access.group(1) == "public"
                statement = access.group(2)
            if not public or depth != 1 + statement.endswith("{"):
                continue
            plain = re.sub(r"<[^<>]*>", "", statement)
            found = re.search(r"(~?\w+)\(", plain)
            if not found or found.group(1) in ("operator", "QORV_API"):
                continue
            classes[current].add(found.group(1))
            if not re.search(r"=\s*(0|delete|default)\s*;$", plain) and not plain.endswith("{"):
                defined.add(f"qorv::{current}::{found.group(1)}")
    return functions, classes, defined


def main():
    library, headers = sys.argv[1], sys.argv[2:]
    listing = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True,
                             capture_output=True, text=True).stdout
    exported = []
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3:
            exported.append((parts[1], parts[2]))
    functions, classes, defined = declared_api(headers)
    faults = []
    for path in headers:
        with open(path, encoding="utf-8") as f:
            if "QorvPlayerTestAccess" in f.read():
                faults.append(f"{path} names the tests' access class")

    names = set()
    for kind, symbol in exported:
        name = qualified_name(symbol)
        names.add(name)
        owner = re.match(r"(?:typeinfo name for |typeinfo for |vtable for )qorv::(\w+)$", name)
        member = re.match(r"qorv::(\w+)::(~?\w+|operator\(\))$", name)
        if name == "qorv::QorvPlayer::QorvPlayer":
            faults.append(f"a player's constructor is exported: {symbol}")
        elif owner:
            if owner.group(1) not in classes and name not in OWN_PROGRAMS:
                faults.append(f"type information of a class hosts do not see: {symbol}")
        elif kind not in "TW":
            faults.append(f"data exported ({kind}): {symbol}")
        elif name in functions or name in OWN_PROGRAMS:
            pass
        elif member and member.group(2) in classes.get(member.group(1), ()):
            pass
        else:
            faults.append(f"not in the installed headers: {symbol}")

    for name in sorted((functions | defined) - names):
        faults.append(f"declared for hosts but not exported: {name}")

    for fault in faults:
        print(fault)
    print(f"{len(exported)} exported symbols, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
