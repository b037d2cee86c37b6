#!/usr/bin/env python3
"""Turns a settings table file into the type-514 table resources and the string table that names
the tables and their items, so that both come from one source and their ids cannot drift apart.

    settings_tables.py TABLES.txt OUT.rc OUT_DIR

The table file, one statement per line (a line starting with '#' is a comment, texts are in double quotes and taken
literally, backslashes included):

    string ID "Text"      a further string of the module (string ids share blocks of 16, so
                          every string of the module's table is best kept in this one file)
    table ID "Name" flags=0x0812 [idword=N]
        section "..."   ini "..."   ini2 "..."   hklm "..."   hkcu "..."   hku "..."
        item ID TYPE "Value name" DEFAULT

TYPE is one of Binary String Path Char Short Long Byte Word DWord Bool Int MultiString. DEFAULT is a
quoted text for String and Path, a number for the numeric types, hex bytes for Binary (none for an
empty one), and zero or more quoted texts for MultiString.
"""
import re
import struct
import sys
from pathlib import Path

TYPES = {
    "Binary": 1, "String": 2, "Path": 3, "Char": 4, "Short": 5, "Long": 6, "Byte": 7,
    "Word": 8, "DWord": 9, "Bool": 10, "Int": 11, "MultiString": 12,
}
HEADER_KEYS = ["section", "ini", "ini2", "hklm", "hkcu", "hku"]
TOKEN = re.compile(r'"([^"]*)"|(\S+)')
# The list ends with an item id of 0; the tables are closed with eight zero bytes in all.
TERMINATOR = bytes(8)


class TableError(Exception):
    pass


def tokens(line):
    out = []
    for quoted, bare in TOKEN.findall(line):
        out.append(("text", quoted) if bare == "" else ("word", bare))
    return out


def number(text, where):
    try:
        return int(text, 0)
    except ValueError:
        raise TableError(f"{where}: '{text}' is not a number") from None


def encode_text(text, where):
    try:
        return text.encode("cp1252") + b"\0"
    except UnicodeEncodeError:
        raise TableError(f"{where}: text outside code page 1252") from None


def parse(path):
    tables, table, extra = [], None, []
    for lineno, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        where = f"{path}:{lineno}"
        if raw.strip().startswith("#"):
            continue
        toks = tokens(raw)
        if not toks:
            continue
        kind, head = toks[0]
        if kind != "word":
            raise TableError(f"{where}: a statement begins with a keyword")
        if head == "table":
            if len(toks) < 3 or toks[2][0] != "text":
                raise TableError(f"{where}: table ID \"Name\" flags=...")
            table = {"id": number(toks[1][1], where), "name": toks[2][1], "flags": None,
                     "idword": None, "header": {k: "" for k in HEADER_KEYS}, "items": [], "where": where}
            for kind, tok in toks[3:]:
                key, _, value = tok.partition("=")
                if key not in ("flags", "idword") or not value:
                    raise TableError(f"{where}: unknown table option '{tok}'")
                table[key] = number(value, where)
            if table["flags"] is None:
                raise TableError(f"{where}: a table needs flags=")
            tables.append(table)
        elif head == "string":
            if len(toks) != 3 or toks[2][0] != "text":
                raise TableError(f"{where}: string ID \"text\"")
            extra.append((number(toks[1][1], where), toks[2][1], where))
            table = None
        elif table is None:
            raise TableError(f"{where}: '{head}' outside a table")
        elif head in HEADER_KEYS:
            if len(toks) != 2 or toks[1][0] != "text":
                raise TableError(f"{where}: {head} \"text\"")
            table["header"][head] = toks[1][1]
        elif head == "item":
            if len(toks) < 4 or toks[3][0] != "text" or toks[2][1] not in TYPES:
                raise TableError(f"{where}: item ID TYPE \"Name\" DEFAULT")
            table["items"].append({"id": number(toks[1][1], where), "type": toks[2][1],
                                   "name": toks[3][1], "default": toks[4:], "where": where})
        else:
            raise TableError(f"{where}: unknown statement '{head}'")
    return tables, extra


def encode_default(item):
    where, kind, default = item["where"], item["type"], item["default"]
    if kind in ("String", "Path"):
        if len(default) != 1 or default[0][0] != "text":
            raise TableError(f"{where}: a {kind} default is one quoted text")
        return encode_text(default[0][1], where)
    if kind == "MultiString":
        if any(k != "text" for k, _ in default):
            raise TableError(f"{where}: a MultiString default is a list of quoted texts")
        return b"".join(encode_text(t, where) for _, t in default) + b"\0"
    if kind == "Binary":
        data = bytes(number("0x" + v, where) for _, v in default)
        if any(k != "word" for k, _ in default) or len(data) > 0xFFFF:
            raise TableError(f"{where}: a Binary default is a list of hex bytes")
        return struct.pack("<H", len(data)) + data
    if len(default) != 1 or default[0][0] != "word":
        raise TableError(f"{where}: a {kind} default is one number")
    return struct.pack("<I", number(default[0][1], where) & 0xFFFFFFFF)


def encode_table(table):
    idword = table["id"] if table["idword"] is None else table["idword"]
    out = bytearray(struct.pack("<HH", idword, table["flags"]))
    for key in HEADER_KEYS:
        out += encode_text(table["header"][key], table["where"])
    for item in table["items"]:
        if not 0 < item["id"] <= 0xFFFF:
            raise TableError(f"{item['where']}: item ids are 1 to 65535")
        out += struct.pack("<HH", item["id"], TYPES[item["type"]]) + encode_default(item)
    return bytes(out + TERMINATOR)


def rc_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '""') + '"'


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    source, rc_path, out_dir = argv[1], Path(argv[2]), Path(argv[3])
    try:
        tables, extra = parse(source)
        strings = {}
        named = list(extra)
        for table in tables:
            named.append((table["id"], table["name"], table["where"]))
            named += [(i["id"], i["name"], i["where"]) for i in table["items"]]
        for sid, name, where in named:
            if strings.get(sid, name) != name:
                raise TableError(f"{where}: string {sid} is already \"{strings[sid]}\"")
            strings[sid] = name
        out_dir.mkdir(parents=True, exist_ok=True)
        lines = [f"// Generated from {Path(source).name}; edit that file, not this one.", ""]
        for table in tables:
            blob = out_dir / f"settings_table_{table['id']}.bin"
            data = encode_table(table)
            if not blob.exists() or blob.read_bytes() != data:
                blob.write_bytes(data)
            lines.append(f"{table['id']} 514 {rc_string(blob.as_posix())}")
        lines += ["", "STRINGTABLE", "BEGIN"]
        lines += [f"    {sid}, {rc_string(name)}" for sid, name in sorted(strings.items())]
        lines += ["END", ""]
        text = "\n".join(lines)
        if not rc_path.exists() or rc_path.read_text() != text:
            rc_path.write_text(text)
    except TableError as error:
        print(f"settings_tables: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
