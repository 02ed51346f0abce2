# The pixel of a saved scan at a quarter of its width and height, where the page lies: each sample must be the
# expected one, give or take 2. PNG of 8 bits a sample, RGB.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, chunks = 8, {}
width = height = depth = colour = 0
idat = b""
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
assert depth == 8 and colour == 2, (depth, colour)
raw = zlib.decompress(idat)
stride = width * 3
row, previous = bytearray(stride), bytearray(stride)
middle = height // 4  # the page lies on the left half of the glass, from its top
for y in range(middle + 1):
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
        row[i] = value & 0xFF
    previous = row
sample = row[(width // 4) * 3:(width // 4) * 3 + 3]
print("page pixel", list(sample))
expected = int(sys.argv[2])
assert all(abs(v - expected) <= 2 for v in sample), list(sample)
