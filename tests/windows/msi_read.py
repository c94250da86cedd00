#!/usr/bin/env python3
"""Reads what the installer tests look at, from Linux:

  msi_read.py lnk FILE.lnk           the shortcut's target, working folder, icon
  msi_read.py reg FILE.reg KEY NAME  a value of a Wine registry file (user.reg,
                                        system.reg), KEY as regedit names it
  msi_read.py keys FILE.reg KEY      the names of the keys right under KEY
  msi_read.py entries FILE.reg       every key and value, one a line
                                        ("KEY" and "KEY -> NAME=VALUE")
  msi_read.py packed GUID            the GUID as Windows Installer packs it
  msi_read.py version FILE.exe       the file version of the version resource

A missing shortcut field, key or value prints nothing and exits with 1.
"""
import re
import struct
import sys


def lnk_fields(path):
    """The fields of a shell link (.lnk): target, workdir, icon, iconindex."""
    data = open(path, "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise SystemExit(f"{path}: not a shell link")
    flags, = struct.unpack_from("<I", data, 20)
    icon_index, = struct.unpack_from("<i", data, 56)
    at = 76
    fields = {"iconindex": str(icon_index)}
    if flags & 0x1:  # an item ID list: its size, then the list
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & 0x2:  # link information: the local path of the target
        size, header, info_flags, _volume, base = struct.unpack_from("<5I", data, at)
        if info_flags & 0x1:
            if header >= 0x24:
                wide, = struct.unpack_from("<I", data, at + 28)
                end = data.index(b"\0\0", at + wide)
                end += (end - at - wide) % 2
                fields["target"] = data[at + wide:end].decode("utf-16-le")
            else:
                end = data.index(b"\0", at + base)
                fields["target"] = data[at + base:end].decode("latin-1")
        at += size
    unicode = bool(flags & 0x80)
    # The strings that follow, each present when its flag is set.
    for bit, name in ((0x4, "description"), (0x8, "relativepath"), (0x10, "workdir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count, = struct.unpack_from("<H", data, at)
            at += 2
            width = 2 if unicode else 1
            raw = data[at:at + count * width]
            fields[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            at += count * width
    return fields


def unescape(text):
    """A Wine registry string: backslash escapes, \\xNNNN for other characters."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n == "x":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append({"n": "\n", "t": "\t", "r": "\r", "0": "\0"}.get(n, n))
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


def registry(path):
    """KEY -> {NAME: VALUE} of a Wine registry file; NAME "" is the default."""
    keys, key = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("["):
            key = unescape(line[1:line.rindex("]")])
            keys.setdefault(key, {})
        elif key is not None and (line.startswith('"') or line.startswith("@=")):
            if line.startswith("@="):
                name, value = "", line[2:]
            else:
                m = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
                if not m:
                    continue
                name, value = unescape(m.group(1)), m.group(2)
            m = re.match(r'(?:str\(\d\):)?"((?:[^"\\]|\\.)*)"$', value)
            if m:
                value = unescape(m.group(1))
            elif value.startswith("dword:"):
                value = str(int(value[6:], 16))
            keys[key][name.lower()] = value
    return keys


def find_key(keys, name):
    for key in keys:
        if key.lower() == name.lower():
            return key
    return None


def packed(guid):
    """{6B27F160-03A8-596D-9E8E-895ADD7E648F} -> 061F72B68A30D695E9E898A5DDE746F8."""
    parts = guid.strip("{}").upper().split("-")
    tail = "".join(parts[3:])
    return (parts[0][::-1] + parts[1][::-1] + parts[2][::-1] +
            "".join(tail[i + 1] + tail[i] for i in range(0, len(tail), 2)))


def file_version(path):
    """X.Y.Z.W of the fixed file information (VS_FIXEDFILEINFO) of a program."""
    data = open(path, "rb").read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def main(argv):
    sys.stdout.reconfigure(errors="backslashreplace")
    command, args = argv[1], argv[2:]
    if command == "lnk":
        for name, value in lnk_fields(args[0]).items():
            print(f"{name}={value}")
        return 0
    if command in ("reg", "keys"):
        keys = registry(args[0])
        if command == "keys":
            prefix = args[1].lower() + "\\"
            below = {k[len(prefix):].split("\\")[0] for k in keys if k.lower().startswith(prefix)}
            for name in sorted(below):
                print(name)
            return 0 if below else 1
        key = find_key(keys, args[1])
        if key is None:
            return 1
        value = keys[key].get(args[2].lower())
        if value is None:
            return 1
        print(value)
        return 0
    if command == "entries":
        for key, values in registry(args[0]).items():
            print(key)
            for name, value in values.items():
                print(f"{key} -> {name}={value}")
        return 0
    if command == "packed":
        print(packed(args[0]))
        return 0
    if command == "version":
        version = file_version(args[0])
        if version is None:
            return 1
        print(version)
        return 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
