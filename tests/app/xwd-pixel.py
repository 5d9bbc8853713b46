#!/usr/bin/env python3
"""Prints the colour of pixels in an X window dump (the file xwd writes), one "rrggbb" line per
point, in the order the points are given.

    xwd-pixel.py FILE X,Y [X,Y ...]

X and Y are pixels from the dump's top-left corner. Reads what xwd writes for a true-colour
screen: the header in big-endian 32-bit fields, a ZPixmap image of 24 or 32 bits per pixel in the
byte order the header names, and the colour bits picked out by its red, green and blue masks.
Anything else, a point outside the image or a short file ends with one sentence on stderr and
status 2."""

import struct
import sys

HEADER_FIELDS = 25  # the fixed part of the header, from header_size to window_bdrwidth
COLOUR_ENTRY_BYTES = 12  # pixel (32 bits), red, green, blue (16 bits each), flags, pad
ZPIXMAP = 2
MSB_FIRST = 1


def fail(sentence):
    print(sentence, file=sys.stderr)
    sys.exit(2)


def channel(value, mask):
    """The masked bits of value scaled to 0..255."""
    if mask == 0:
        return 0
    shift = (mask & -mask).bit_length() - 1
    top = mask >> shift
    return ((value & mask) >> shift) * 255 // top


def read_header(dump):
    raw = dump.read(4 * HEADER_FIELDS)
    if len(raw) < 4 * HEADER_FIELDS:
        fail("the file is too short for a window dump header")
    fields = struct.unpack(">%dI" % HEADER_FIELDS, raw)
    names = ("header_size", "file_version", "pixmap_format", "pixmap_depth", "pixmap_width",
             "pixmap_height", "xoffset", "byte_order", "bitmap_unit", "bitmap_bit_order",
             "bitmap_pad", "bits_per_pixel", "bytes_per_line", "visual_class", "red_mask",
             "green_mask", "blue_mask", "bits_per_rgb", "colormap_entries", "ncolors",
             "window_width", "window_height", "window_x", "window_y", "window_bdrwidth")
    header = dict(zip(names, fields))
    if header["file_version"] != 7:
        fail("the file is not a window dump of version 7")
    if header["pixmap_format"] != ZPIXMAP or header["bits_per_pixel"] not in (24, 32):
        fail("only ZPixmap images of 24 or 32 bits per pixel are read")
    if header["header_size"] < 4 * HEADER_FIELDS:
        fail("the window dump header is shorter than its fixed fields")
    return header


def main(argv):
    if len(argv) < 3:
        fail("usage: xwd-pixel.py FILE X,Y [X,Y ...]")

    points = []
    for text in argv[2:]:
        try:
            x, y = (int(part) for part in text.split(","))
        except ValueError:
            fail("a point is written X,Y, not %r" % text)
        points.append((x, y))

    with open(argv[1], "rb") as dump:
        header = read_header(dump)
        width, height = header["pixmap_width"], header["pixmap_height"]
        pixel_bytes = header["bits_per_pixel"] // 8
        image_start = header["header_size"] + COLOUR_ENTRY_BYTES * header["ncolors"]
        order = "big" if header["byte_order"] == MSB_FIRST else "little"

        for x, y in points:
            if not (0 <= x < width and 0 <= y < height):
                fail("the point %d,%d lies outside the %dx%d image" % (x, y, width, height))
            dump.seek(image_start + y * header["bytes_per_line"] + x * pixel_bytes)
            raw = dump.read(pixel_bytes)
            if len(raw) < pixel_bytes:
                fail("the image ends before the point %d,%d" % (x, y))
            value = int.from_bytes(raw, order)
            print("%02x%02x%02x" % (channel(value, header["red_mask"]),
                                    channel(value, header["green_mask"]),
                                    channel(value, header["blue_mask"])))


if __name__ == "__main__":
    main(sys.argv)
