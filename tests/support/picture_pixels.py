"""Questions about a Netpbm picture on standard input, for the window tests' screenshot helpers.

    picture_pixels.py dark MINIMUM   exits 0 when more than MINIMUM pixels are dark, 1 otherwise
    picture_pixels.py icon           prints red, yellow or blue: the colour of which at least twenty pixels show

The picture may be a PBM, PGM or PPM of 8 or 16 bits a sample: pnmtopng keeps a picture without colour as grey, and
pngtopnm gives that back as a PGM. A picture that is cut short, or that is no picture at all, as a window that went or
changed size while it was taken gives, is "not yet": dark exits 1 and icon prints nothing, without a word on standard
error, so that the caller quietly takes the picture again.
"""

import sys

WHITESPACE = b" \t\r\n\v\f"
# A channel sum below this is dark: text and the lines of drawing, not a greyed caption or a background.
DARK_SUM = 300
ICON_PIXELS = 20


def header(data):
    """The magic, the numbers after it and the offset of the raster; None where the header is not whole."""
    if len(data) < 2 or data[:1] != b"P" or data[1:2] not in (b"4", b"5", b"6"):
        return None
    magic = data[1:2]
    wanted = 2 if magic == b"4" else 3
    numbers = []
    at = 2
    while len(numbers) < wanted:
        # A header's tokens are separated by whitespace and may be followed by comments up to the end of the line.
        while at < len(data) and (data[at] in WHITESPACE or data[at] == ord("#")):
            if data[at] == ord("#"):
                while at < len(data) and data[at] not in b"\r\n":
                    at += 1
            else:
                at += 1
        start = at
        while at < len(data) and data[at] in b"0123456789":
            at += 1
        if at == start or at >= len(data) or data[at] not in WHITESPACE:
            return None
        numbers.append(int(data[start:at]))
    # Exactly one whitespace byte ends the header.
    return magic, numbers, at + 1


def pixels(data):
    """The picture's pixels as (red, green, blue) triples of 0 to 255; None unless the picture is whole."""
    parsed = header(data)
    if parsed is None:
        return None
    magic, numbers, at = parsed
    width, height = numbers[0], numbers[1]
    maxval = numbers[2] if magic != b"4" else 1
    if width <= 0 or height <= 0 or not 0 < maxval < 65536:
        return None
    raster = data[at:]
    if magic == b"4":
        row_bytes = (width + 7) // 8
        if len(raster) < row_bytes * height:
            return None
        result = []
        for y in range(height):
            row = raster[y * row_bytes:(y + 1) * row_bytes]
            for x in range(width):
                # In a bitmap a set bit is black.
                value = 0 if row[x // 8] & (0x80 >> (x % 8)) else 255
                result.append((value, value, value))
        return result
    sample_bytes = 1 if maxval < 256 else 2
    channels = 3 if magic == b"6" else 1
    count = width * height * channels
    if len(raster) < count * sample_bytes:
        return None
    if sample_bytes == 1:
        samples = raster[:count]
    else:
        samples = [(raster[2 * i] << 8) | raster[2 * i + 1] for i in range(count)]
    scaled = [value * 255 // maxval for value in samples]
    if channels == 1:
        return [(value, value, value) for value in scaled]
    return [tuple(scaled[i:i + 3]) for i in range(0, count, 3)]


def icon_colour(picture):
    counts = {"red": 0, "yellow": 0, "blue": 0}
    for r, g, b in picture:
        if r > 180 and g < 90 and b < 90:
            counts["red"] += 1
        elif r > 180 and g > 150 and b < 90:
            counts["yellow"] += 1
        elif b > 150 and r < 90:
            counts["blue"] += 1
    colour, most = max(counts.items(), key=lambda item: item[1])
    return colour if most >= ICON_PIXELS else ""


def main(arguments):
    picture = pixels(sys.stdin.buffer.read())
    if arguments[:1] == ["dark"] and len(arguments) == 2:
        dark = 0 if picture is None else sum(1 for r, g, b in picture if r + g + b < DARK_SUM)
        return 0 if dark > int(arguments[1]) else 1
    if arguments == ["icon"]:
        print(icon_colour(picture) if picture is not None else "")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
