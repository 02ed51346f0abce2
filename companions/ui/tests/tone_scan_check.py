# Checks a saved scan of the banded test page against the adjustment that the scan window logged for it: each band's
# colour must come out as the window's tables, computed here anew from the logged blocks, make it.
#   tone_scan_check.py page SCAN.png LOG       the last line of LOG is the scan's
#   tone_scan_check.py write PAGE.ppm          writes the page: 4.25 by 11 inches at 100 dpi
#   tone_scan_check.py curve LOG N             the scan's levels block keeps N as its second curve type
#   tone_scan_check.py highlight SCAN C H      the levels' input highlight of channel C (0 red) alone was set to H
import math, struct, sys, zlib

# Eleven bands an inch high, each of its own colour.
BANDS = [(20, 200, 90), (40, 60, 230), (64, 128, 192), (90, 30, 150), (110, 170, 60), (128, 128, 128),
         (150, 90, 20), (170, 220, 120), (200, 10, 240), (230, 140, 180), (250, 250, 35)]


def write_page(path):
    width, height = 425, 1100
    rows = b"".join(bytes(BANDS[y // 100]) * width for y in range(height))
    open(path, "wb").write(b"P6\n%d %d\n255\n" % (width, height) + rows)


def lround(v):
    return math.floor(v + 0.5) if v >= 0 else math.ceil(v - 0.5)


def byte(v):
    return min(max(lround(v), 0), 255)


def channel(block, offset):
    return struct.unpack_from("<5i", block, offset)  # in highlight, in shadow, out highlight, out shadow, gamma


def level_tables(levels, gray):
    tables = []
    for c in range(3):
        in_high, in_shadow, out_high, out_shadow, gamma = channel(levels, 24 if gray else 4 + 20 * c)
        span = float(max(in_high - in_shadow, 1))
        exponent = 100.0 / min(max(gamma, 10), 999)
        row = []
        for i in range(256):
            t = min(max((i * 257.0 - in_shadow) / span, 0.0), 1.0)
            row.append(byte((out_shadow + t ** exponent * (out_high - out_shadow)) / 257))
        tables.append(row)
    return tables


def spline(curves, offset):
    count = struct.unpack_from("<h", curves, offset)[0]
    n = min(max(count, 0), 16)
    table = list(range(256))
    if n < 2:
        return table
    points = [struct.unpack_from("<2i", curves, offset + 4 + 8 * i) for i in range(n)]
    x = [float(p[0]) for p in points]
    y = [float(p[1]) for p in points]
    if any(x[i] <= x[i - 1] for i in range(1, n)):
        return table
    # A natural cubic spline: second derivatives zero at both ends, level beyond the end points.
    second, c, d = [0.0] * n, [0.0] * n, [0.0] * n
    for i in range(1, n - 1):
        a, b = (x[i] - x[i - 1]) / 6, (x[i + 1] - x[i - 1]) / 3
        r = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])
        m = b - a * c[i - 1]
        c[i] = ((x[i + 1] - x[i]) / 6) / m
        d[i] = (r - a * d[i - 1]) / m
    for i in range(n - 2, 0, -1):
        second[i] = d[i] - c[i] * second[i + 1]
    for level in range(256):
        if level <= x[0]:
            table[level] = byte(y[0])
            continue
        if level >= x[n - 1]:
            table[level] = byte(y[n - 1])
            continue
        k = 0
        while k < n - 2 and level > x[k + 1]:
            k += 1
        h = x[k + 1] - x[k]
        a, b = (x[k + 1] - level) / h, (level - x[k]) / h
        table[level] = byte(a * y[k] + b * y[k + 1] + ((a * a * a - a) * second[k] + (b * b * b - b) * second[k + 1]) * h * h / 6)
    return table


def curve_tables(curves):
    master = spline(curves, 36)
    return [[spline(curves, offset)[master[i]] for i in range(256)] for offset in (168, 300, 432)]


def control_tables(control):
    values = struct.unpack("<6i", control)
    brightness = min(max(values[0], -100), 100) * 1.28
    contrast = 1.0 + min(max(values[1], -100), 100) / 100.0
    row = [byte((i - 128) * contrast + 128 + brightness) for i in range(256)]
    return [row, row, row]


def palette_tables(para):
    gains = [g if 0.0 < g < 100.0 else 1.0 for g in struct.unpack_from("<3d", para, 0)]
    return [[byte(i * gain) for i in range(256)] for gain in gains]


def chain(first, second):
    return [[second[c][first[c][i]] for i in range(256)] for c in range(3)]


def read_png(path):
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    assert depth == 8 and colour == 2, (depth, colour)
    raw, stride = zlib.decompress(idat), width * 3
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, line = line[0], line[1:]
        row = bytearray(stride)
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 0: value = line[i]
            elif kind == 1: value = line[i] + a
            elif kind == 2: value = line[i] + b
            elif kind == 3: value = line[i] + (a + b) // 2
            else:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                value = line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)
            row[i] = value & 255
        rows.append(row)
        previous = row
    return width, height, rows


def check(scan, log):
    fields = dict(item.split("=") for item in open(log).read().split("\n")[-2].split())
    blocks = {name: bytes.fromhex(value) for name, value in fields.items() if name != "gray"}
    gray = fields["gray"] == "1"
    tables = chain(chain(level_tables(blocks["levels"], gray), curve_tables(blocks["curves"])),
                   control_tables(blocks["control"]))
    if not gray:
        tables = chain(tables, palette_tables(blocks["palette"]))
    return compare(scan, tables)


def compare(scan, tables):
    width, height, rows = read_png(scan)
    # The page lies at the glass's top left; at the scan's resolution an inch is height / 11.69 rows.
    inch = width / 8.5
    failed = 0
    for band, colour in enumerate(BANDS):
        x, y = int(inch * 2), int(inch * (band + 0.5))
        got = tuple(rows[y][3 * x:3 * x + 3])
        want = tuple(tables[c][colour[c]] for c in range(3))
        print("band %2d: page %s, tables give %s, scan has %s" % (band, colour, want, got))
        failed += got != want
    identity = all(tables[c][i] == i for c in range(3) for i in range(256))
    if identity:
        print("the logged blocks make no adjustment")
    return 1 if failed or identity else 0


def highlight(scan, channel, level):
    tables = [list(range(256)) for _ in range(3)]
    tables[channel] = [byte(min(i / level, 1.0) * 255) for i in range(256)]
    return compare(scan, tables)


def curve(log, wanted):
    fields = dict(item.split("=") for item in open(log).read().split("\n")[-2].split())
    second = struct.unpack_from("<H", bytes.fromhex(fields["levels"]), 2)[0]
    print("second curve type %d, wanted %d" % (second, wanted))
    return 0 if second == wanted else 1


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write_page(sys.argv[2])
    elif sys.argv[1] == "highlight":
        sys.exit(highlight(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
    elif sys.argv[1] == "curve":
        sys.exit(curve(sys.argv[2], int(sys.argv[3])))
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))
