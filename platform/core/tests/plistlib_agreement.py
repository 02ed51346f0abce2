#!/usr/bin/env python3
"""Our reading of property lists against Python's plistlib.

Generates many valid lists, each written in one of the ways that XML allows (a byte-order mark, UTF-16, a declared
Latin-1 with character references for what it has not, CRLF line ends, comments and CDATA sections inside values,
references of every width), and binary ones as plistlib writes them, and requires that the describing program reads
each exactly as plistlib does. Then puts
one value that our rules refuse into such lists and requires the whole list to be refused. Last, every property list
of the source tree and of the stage must read as plistlib reads it.

    plistlib_agreement.py DESCRIBE SOURCE_DIR   (OLVEX_STAGE names the stage, when there is one)
"""

import base64
import datetime
import os
import plistlib
import random
import struct
import subprocess
import sys
import tempfile

CASES = 3000
BINARY_CASES = 1000
REFUSED_CASES = 600
SEED = 20270101
ORIGIN = datetime.datetime(2001, 1, 1)


def describe(value):
    """The form in which the describing program prints a value."""
    if isinstance(value, dict):
        return "{" + "".join(key.encode().hex() + ":" + describe(item) + "," for key, item in value.items()) + "}"
    if isinstance(value, list):
        return "[" + "".join(describe(item) + "," for item in value) + "]"
    if isinstance(value, bool):
        return "t" if value else "f"
    if isinstance(value, int):
        return "i%d" % value
    if isinstance(value, float):
        return "rnan" if value != value else "r%016x" % struct.unpack(">Q", struct.pack(">d", value))[0]
    if isinstance(value, str):
        return "s" + value.encode().hex()
    if isinstance(value, bytes):
        return "x" + value.hex()
    if isinstance(value, datetime.datetime):
        return "d%d" % ((value - ORIGIN) // datetime.timedelta(seconds=1))
    raise TypeError(type(value))


# Characters that strings are made of: plain ones, markup, line ends, and some beyond Latin-1 and the first plane.
PIECES = ["a", "Z", "0", " ", "  ", "\t", "\n", "\r\n", "\r", "<", ">", "&", '"', "'", "]]>", "-->", "é", "ÿ", "€",
          "中", "\U0001F600", "\u00a0", "\ufffd", "x" * 40]


def random_text(rng):
    return "".join(rng.choice(PIECES) for _ in range(rng.randrange(0, 8)))


def random_date(rng):
    first = datetime.datetime(1, 1, 1)
    last = datetime.datetime(9999, 12, 31, 23, 59, 59)
    choice = rng.random()
    if choice < 0.1:
        return first
    if choice < 0.2:
        return last
    if choice < 0.4:
        # Near 2001, where a binary list keeps a part of a second: that reads as the second it lies in, before 2001 as
        # after.
        return ORIGIN + datetime.timedelta(seconds=rng.randrange(-(2**31), 2**31 - 1), microseconds=rng.randrange(10**6))
    return first + datetime.timedelta(seconds=rng.randrange(0, int((last - first).total_seconds()) + 1))


def random_integer(rng):
    edges = [0, 1, -1, 2**31 - 1, 2**31, 2**32, 2**63 - 1, 2**63, 2**64 - 1, -(2**63), -(2**63) + 1]
    if rng.random() < 0.4:
        return rng.choice(edges)
    return rng.randrange(-(2**63), 2**64)


def random_real(rng):
    choice = rng.random()
    if choice < 0.15:
        return rng.choice([0.0, -0.0, float("inf"), float("-inf"), float("nan"), 5e-324, 1.7976931348623157e308])
    if choice < 0.5:
        return rng.uniform(-1e6, 1e6)
    # Any finite double: random bits, with an exponent that is not all ones.
    bits = rng.getrandbits(64) & ~(0x7FF << 52) | (rng.randrange(0, 0x7FF) << 52)
    return struct.unpack(">d", struct.pack(">Q", bits))[0]


def random_value(rng, depth=0):
    kinds = ["string", "integer", "real", "true", "false", "data", "date"]
    if depth < 4:
        kinds += ["dict", "array"] * 2
    kind = rng.choice(kinds)
    if kind == "dict":
        keys = {random_text(rng) + str(i) for i in range(rng.randrange(0, 5))}
        return {key: random_value(rng, depth + 1) for key in keys}
    if kind == "array":
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(0, 5))]
    return {
        "string": lambda: random_text(rng),
        "integer": lambda: random_integer(rng),
        "real": lambda: random_real(rng),
        "true": lambda: True,
        "false": lambda: False,
        "data": lambda: bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 80))),
        "date": lambda: random_date(rng),
    }[kind]()


class Style:
    """How one document writes its text: each choice is one that every XML reader reads alike."""

    def __init__(self, rng):
        self.rng = rng
        self.references = rng.random() < 0.4
        self.cdata = rng.random() < 0.3
        self.comments = rng.random() < 0.3
        self.instructions = rng.random() < 0.2

    def text(self, text):
        out = []
        for character in text:
            if character in "&<>":
                out.append({"&": "&amp;", "<": "&lt;", ">": "&gt;"}[character])
            elif character == "\r":
                # A carriage return, alone or before a line feed, is read as a line feed unless it is a reference.
                out.append(self.rng.choice(["\r", "&#13;", "&#xD;", "&#x0000000d;"]))
            elif self.references and self.rng.random() < 0.3:
                code = ord(character)
                out.append(self.rng.choice(["&#%d;" % code, "&#x%x;" % code, "&#x%08X;" % code, "&#0%d;" % code]))
            else:
                out.append(character)
        return self.interrupted("".join(out))

    def interrupted(self, text):
        """Cuts the text at a place outside a reference, and lets markup that is no text stand in the cut."""
        cuts = [i for i in range(len(text) + 1) if "&" not in text[max(0, text.rfind("&", 0, i)):i] or
                text.rfind(";", 0, i) > text.rfind("&", 0, i)]
        if not cuts:
            return text
        at = self.rng.choice(cuts)
        head, tail = text[:at], text[at:]
        if self.comments and self.rng.random() < 0.5:
            return head + "<!-- a comment - in the text -->" + tail
        if self.instructions and self.rng.random() < 0.5:
            return head + "<?note stands aside?>" + tail
        if self.cdata and self.rng.random() < 0.5 and "]]>" not in tail and "&" not in tail:
            return head + "<![CDATA[" + tail.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&") + "]]>"
        return text

    def blank(self):
        choices = ["", "\n", "\n\t", "  "]
        if self.comments:
            choices.append("<!-- between -->")
        if self.instructions:
            choices.append("<?between values?>")
        return self.rng.choice(choices)


def write(value, style):
    if isinstance(value, Refused):
        return value.xml
    if isinstance(value, dict):
        if not value and style.rng.random() < 0.5:
            return "<dict/>"
        inner = "".join(style.blank() + "<key>" + style.text(key) + "</key>" + style.blank() + write(item, style)
                        for key, item in value.items())
        return "<dict>" + inner + style.blank() + "</dict>"
    if isinstance(value, list):
        inner = "".join(style.blank() + write(item, style) for item in value)
        return "<array>" + inner + style.blank() + "</array>"
    if isinstance(value, bool):
        return "<true/>" if value else style.rng.choice(["<false/>", "<false></false>"])
    if isinstance(value, int):
        if value >= 0 and style.rng.random() < 0.2:
            text = "0x%x" % value
        else:
            # Blanks around a decimal number only: plistlib takes none before "0x".
            text = str(value) if style.rng.random() < 0.8 else "\n\t" + str(value) + " "
        return "<integer>" + style.interrupted(text) + "</integer>"
    if isinstance(value, float):
        text = repr(value)
        return "<real>" + style.interrupted(text) + "</real>"
    if isinstance(value, str):
        return "<string>" + style.text(value) + "</string>"
    if isinstance(value, bytes):
        digits = base64.b64encode(value).decode()
        lines = "\n\t".join(digits[i:i + 20] for i in range(0, len(digits), 20))
        return "<data>" + style.interrupted("\n\t" + lines + "\n") + "</data>"
    if isinstance(value, datetime.datetime):
        return "<date>" + style.interrupted(value.strftime("%Y-%m-%dT%H:%M:%SZ").rjust(20, "0")) + "</date>"
    raise TypeError(type(value))


def document(value, rng):
    """A whole document in bytes, in one of the encodings and line ends."""
    style = Style(rng)
    body = write(value, style)
    if rng.random() < 0.2:
        body = style.blank() + body + style.blank()
    encoding = rng.choice(["utf-8", "utf-8", "utf-8-sig", "utf-16-le", "utf-16-be", "latin-1", "windows-1252", None])
    declared = {"utf-8-sig": "UTF-8", "utf-16-le": "UTF-16", "utf-16-be": "UTF-16", "latin-1": "ISO-8859-1",
                "windows-1252": "windows-1252"}.get(encoding, "UTF-8")
    head = '<?xml version="1.0" encoding="%s"?>\n' % declared if encoding else ""
    if rng.random() < 0.5:
        head += '<!DOCTYPE plist PUBLIC "-//Olvex//DTD PLIST 1.0//EN" "http://example.invalid/plist.dtd">\n'
    text = head + ('<plist version="1.0">' + body + "</plist>\n" if rng.random() < 0.9 else body)
    if rng.random() < 0.3:
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    if encoding in ("utf-16-le", "utf-16-be"):
        return ("\ufeff" + text).encode(encoding)
    if encoding in ("latin-1", "windows-1252"):
        # What the encoding has not goes as a reference; a reference in markup would be none, but markup is ASCII.
        return text.encode(encoding, "xmlcharrefreplace")
    return text.encode(encoding or "utf-8")


# A value that our rules refuse, though a lenient reader may take it: each stands in for one value of a valid list.
REFUSED = [
    "<integer>12abc</integer>", "<integer>1_000</integer>", "<integer>18446744073709551616</integer>",
    "<integer>-9223372036854775809</integer>", "<integer></integer>", "<real>1.5x</real>", "<real>1_0.5</real>",
    "<real>1e999</real>", "<date>2020-01-01</date>", "<date>2020Z</date>", "<date>2021-02-29T00:00:00Z</date>",
    "<date>0000-01-01T00:00:00Z</date>", "<date>2020-01-01T00:00:00Zjunk</date>", "<data>A!!A</data>",
    "<data>AAE</data>", "<true>x</true>", "<string>a<b/>c</string>", "<dict><key>k</key></dict>",
    "<dict><key>k</key><true/><key>k</key><false/></dict>", "<dict><string>k</string><true/></dict>",
    "<uid>1</uid>", "<x:string xmlns:x=\"urn:x\">a</x:string>",
]


class Refused:
    """Stands in the tree for a value that our rules refuse, and is written as that value."""

    def __init__(self, xml):
        self.xml = xml


def with_refused(value, rng):
    """The value with one of its leaves, or itself, put in place of a refused value."""
    if isinstance(value, dict) and value and rng.random() < 0.7:
        key = rng.choice(list(value))
        value[key] = with_refused(value[key], rng)
        return value
    if isinstance(value, list) and value and rng.random() < 0.7:
        at = rng.randrange(len(value))
        value[at] = with_refused(value[at], rng)
        return value
    return Refused(rng.choice(REFUSED))


def run_describe(describe_tool, paths):
    lines = []
    # A few hundred paths a run keeps the command line short.
    for start in range(0, len(paths), 200):
        out = subprocess.run([describe_tool, *paths[start:start + 200]], check=True, capture_output=True, text=True)
        lines += out.stdout.splitlines()
    if len(lines) != len(paths):
        raise SystemExit("the describing program gave %d lines for %d files" % (len(lines), len(paths)))
    return lines


def binary_readable(value):
    """Whether libplist hands on every value of a binary list: dates within its 32-bit seconds, none in the second
    before 2001 (whose sign it drops), and either negative
    numbers or unsigned ones past 2^63-1, which it gives as the same 64 bits."""
    found = set()

    def walk(node):
        if isinstance(node, dict):
            return all(walk(item) for item in node.values())
        if isinstance(node, list):
            return all(walk(item) for item in node)
        if isinstance(node, datetime.datetime):
            return -(2**31) <= (node - ORIGIN) // datetime.timedelta(seconds=1) < 2**31 and not (
                ORIGIN - datetime.timedelta(seconds=1) < node < ORIGIN)
        if isinstance(node, int) and not isinstance(node, bool):
            found.add("negative" if node < 0 else "unsigned" if node >= 2**63 else "")
        return True

    return walk(value) and not {"negative", "unsigned"} <= found


def reference(data, fmt=plistlib.FMT_XML):
    try:
        return describe(plistlib.loads(data, fmt=fmt))
    except Exception:  # noqa: BLE001 - any failure of the reference reader is a refusal
        return "refused"


def shipped_files(source):
    roots = [source]
    if os.environ.get("OLVEX_STAGE"):
        roots.append(os.environ["OLVEX_STAGE"])
    found = []
    for root in roots:
        for folder, folders, files in os.walk(root):
            folders[:] = [name for name in folders if name not in (".git", "build")]
            found += [os.path.join(folder, name) for name in files if name.endswith((".plist", ".strings"))]
    return sorted(found)


def main():
    describe_tool, source = sys.argv[1], sys.argv[2]
    rng = random.Random(SEED)
    failures = []
    with tempfile.TemporaryDirectory() as work:
        paths, expected = [], []
        for i in range(CASES):
            data = document(random_value(rng), rng)
            paths.append(os.path.join(work, "valid%d.plist" % i))
            expected.append(reference(data))
            if expected[-1] == "refused":
                failures.append("plistlib refuses a list made to be valid: %r" % data[:600])
            with open(paths[-1], "wb") as out:
                out.write(data)
        binary = 0
        while binary < BINARY_CASES:
            value = random_value(rng)
            if not binary_readable(value):
                continue
            data = plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False)
            paths.append(os.path.join(work, "binary%d.plist" % binary))
            expected.append(reference(data, plistlib.FMT_BINARY))
            with open(paths[-1], "wb") as out:
                out.write(data)
            binary += 1
        for i in range(REFUSED_CASES):
            data = document(with_refused(random_value(rng), rng), rng)
            paths.append(os.path.join(work, "refused%d.plist" % i))
            expected.append("refused")
            with open(paths[-1], "wb") as out:
                out.write(data)
        shipped = shipped_files(source)
        for path in shipped:
            with open(path, "rb") as data:
                contents = data.read()
            fmt = plistlib.FMT_BINARY if contents.startswith(b"bplist") else plistlib.FMT_XML
            expected.append(reference(contents, fmt))
        paths += shipped
        ours = run_describe(describe_tool, paths)
        for path, want, got in zip(paths, expected, ours):
            if want != got:
                with open(path, "rb") as data:
                    shown = data.read()[:600]
                failures.append("%s\n  plistlib: %s\n  ours:     %s\n  bytes:    %r"
                                % (path, want[:300], got[:300], shown))
        readable = sum(1 for want in expected[-len(shipped):] if want != "refused") if shipped else 0
    for failure in failures[:20]:
        print(failure)
    if failures:
        print("%d disagreements" % len(failures))
        return 1
    print("%d generated XML lists and %d binary ones read as plistlib reads them, %d with a refused value refused"
          " whole, %d files of the tree and the stage read alike (%d of them property lists)"
          % (CASES, BINARY_CASES, REFUSED_CASES, len(shipped), readable))
    return 0


if __name__ == "__main__":
    sys.exit(main())
