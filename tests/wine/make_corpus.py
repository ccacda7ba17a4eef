#!/usr/bin/env python3
"""Writes the motion files that the Wine comparison runs through the native,
64-bit and 32-bit builds: realistic files as the host saves them and hostile
ones, a few hundred in all, the same bytes on every call (seeded).

    make_corpus.py DIR

Every file is small enough that the whole corpus runs in one launch under
the 32-bit route. Counts that a file cannot fill repeat its last line as
keys, so such counts stay small, except 2000000000 and 2147483647, whose key
arrays (32 GB) every heap refuses: the 32-bit builds by size, the 64-bit ones
for want of memory.
"""

import math
import os
import random
import re
import struct
import sys

SEED = 20261214

CHANNEL_COUNT = 9

# A count the reader may take from a line: the number that starts it, as
# strtod reads it. Lines longer than the reader's line limit are read in
# pieces, so there any position may start a count.
NUMBER = re.compile(
    rb"[+-]?(?:0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?"
    rb"|(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)")
SHORT_LINE = 248
MAX_COUNT = 100000
REFUSED_COUNTS = (2000000000, 2147483647)


WHITE = b" \t\n\v\f\r"
SPACE = re.compile(rb"[ \t\n\v\f\r]*")


def leading_number(line, start):
    """The number strtod reads from line[start:], or None."""
    match = NUMBER.match(line, SPACE.match(line, start).end())
    if match is None:
        return None
    digits = match.group(0).decode()
    try:
        return float.fromhex(digits) if "x" in digits.lower() else float(digits)
    except (OverflowError, ValueError):
        return math.inf


def has_large_count(data):
    """True when some line could give a count above MAX_COUNT that a heap
    would grant (every count below 2^31 but the two refused ones)."""
    for line in data.replace(b"\r\n", b"\n").split(b"\n"):
        starts = [0]
        if len(line) > SHORT_LINE:
            # A start inside a run of spaces reads as the run's first one.
            starts = [i for i in range(len(line)) if i == 0 or line[i - 1] not in WHITE]
        for start in starts:
            value = leading_number(line, start)
            if value is not None and MAX_COUNT < value < 2147483648.0:
                if int(value) not in REFUSED_COUNTS:
                    return True
    return False


def number_text(rng, value):
    """One of the ways a file may spell a double."""
    style = rng.randrange(8)
    if style == 0:
        return repr(value)
    if style == 1:
        return "%.17g" % value
    if style == 2:
        return "%g" % value
    if style == 3:
        return "%.6f" % value
    if style == 4:
        return "%.9e" % value
    if style == 5:
        return "%.3E" % value
    if style == 6:
        return float.hex(float(value))
    return "%.25g" % value


def key_line(value, time, tail="0 0 0 0 0 0 0"):
    return "  Key %s %s %s\n" % (value, time, tail)


def block(channel, keys, count=None, envelope="{ Envelope\n", behaviours=True):
    """A channel block: marker, envelope line, count, key lines, behaviours."""
    text = "Channel %s\n" % channel + envelope
    text += "  %s\n" % (len(keys) if count is None else count)
    for value, time in keys:
        text += key_line(value, time)
    if behaviours:
        text += "  Behaviors 1 1\n"
    return text + "}\n"


def header(channels=CHANNEL_COUNT):
    return "LWMO\n3\n\nNumChannels %d\n" % channels


def smooth(rng, channel, frame):
    """A smooth motion with jitter, with as many digits as baked motion has."""
    phase = frame * (0.011 + 0.003 * channel) + channel
    return 2.5 * math.sin(phase) + rng.uniform(-1e-3, 1e-3)


def baked(rng, frames, offsets=(0.0, 0.0, 0.0), rates=(1, 1, 1), fps=30.0):
    """Nine channels; channels 0-2 keyed every rates[c] frames, offset by
    offsets[c] of a frame; the others every frame."""
    text = header()
    for channel in range(CHANNEL_COUNT):
        keys = []
        rate = rates[channel] if channel < 3 else 1
        offset = offsets[channel] if channel < 3 else 0.0
        for frame in range(0, frames, rate):
            time = (frame + offset) / fps
            keys.append((number_text(rng, smooth(rng, channel, frame)), "%g" % time))
        text += block(channel, keys)
    return text


def envelope(rng, channels, max_keys=12):
    """Ordinary hand-made envelopes: a few keys at whole and odd times."""
    text = header(len(channels))
    for channel in channels:
        count = rng.randrange(0, max_keys + 1)
        times = sorted(rng.sample(range(0, 200), count))
        keys = []
        for t in times:
            time = t / rng.choice((1, 2, 4, 24, 25, 30))
            value = rng.choice((rng.uniform(-100, 100), float(rng.randrange(-5, 6))))
            keys.append((number_text(rng, value), number_text(rng, time)))
        text += block(channel, keys)
    return text


def odd_numbers():
    """Spellings a reader can get wrong: hex floats, long mantissas, ties,
    subnormals, signed zeros, overflow and underflow, NaN and infinities."""
    return [
        "0x1.8p3", "-0X1P-2", "0x.8p1", "0x1p-1074", "0x0.0000000000001p-1022",
        "0x1.fffffffffffffp1023", "0x1.ffffffffffffffp1023", "0x1.0000000000000Fp0",
        "0x1p", "0x", "0x.p1",
        "9007199254740993", "9007199254740993.0000000000000000000001",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "2.2250738585072011e-308", "2.2250738585072014e-308", "4.9406564584124654e-324",
        "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-400", "1e400",
        "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "-0.0", "-0", "+0", "0e999999999", "-0e-999999999",
        "nan", "NaN", "-nan", "nan(0x12)", "nan(abc_9)", "nan(", "inf", "-Infinity",
        "INF", "infinit", "+inf",
        "0." + "0" * 320 + "1", "1" + "0" * 330, "3." + "1415926535" * 12,
        "123456789012345678901234567890e-10", "1e", "1e+", ".e5", ".", "-", "+.5", "5.",
        "1_000", "1,5", "0001.2500", "  7", "\t-3",
    ]


def counts():
    """Count lines: what a damaged or hostile file may hold."""
    return [
        "0", "-0", "1", "+2", "2.9", "2.1", "0.999", "-0.5", "-1", "-2147483648",
        "-2147483649", "2147483648", "4294967299", "1e10", "1e300", "-1e300", "nan",
        "-nan", "inf", "-inf", "0x3", "0x1p2", "3e0", "30e-1", "3 4", "three", "", " ",
        "0003", "3.", "2000000000", "2147483647",
    ]


def mutate(rng, data):
    """Byte-level damage: flips, deletions, duplicated or dropped lines."""
    data = bytearray(data)
    for _ in range(rng.randrange(1, 6)):
        kind = rng.randrange(5)
        if not data:
            break
        at = rng.randrange(len(data))
        if kind == 0:
            data[at] = rng.randrange(256)
        elif kind == 1:
            del data[at : at + rng.randrange(1, 20)]
        elif kind == 2:
            data[at:at] = rng.choice((b"\n", b"\r\n", b"\0", b"Channel 1\n", b"Key ", b" 9"))
        else:
            lines = bytes(data).split(b"\n")
            i = rng.randrange(len(lines))
            if kind == 3:
                lines.insert(i, lines[i])
            else:
                del lines[i]
            data = bytearray(b"\n".join(lines))
    return bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_corpus.py DIR")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    rng = random.Random(SEED)
    files = []

    def add(name, text):
        data = text.encode("latin-1") if isinstance(text, str) else text
        if has_large_count(data):
            raise ValueError("%s: a count that fills memory" % name)
        files.append(("%03d_%s.mot" % (len(files), name), data))

    def add_safe(name, make):
        """Adds the first of make()'s files that has no count to fill memory."""
        data = make()
        while has_large_count(data):
            data = make()
        add(name, data)

    # Baked nine-channel files, as the host saves them.
    for i in range(24):
        add("baked_shared", baked(rng, rng.randrange(1, 240)))
    for i in range(16):
        offsets = (0.0, rng.choice((0.0, 0.5, 1 / 3)), rng.choice((0.0, 0.25, 2 / 3)))
        add("baked_offset", baked(rng, rng.randrange(2, 200), offsets=offsets))
    for i in range(12):
        rates = (rng.randrange(1, 4), rng.randrange(1, 5), rng.randrange(1, 7))
        add("baked_rates", baked(rng, rng.randrange(2, 300), rates=rates, fps=rng.choice((24.0, 25.0, 30.0, 60.0))))
    add("baked_long", baked(rng, 3000, offsets=(0.0, 0.5, 0.25)))

    # Ordinary envelopes, with channels missing or in another order.
    channel_sets = [[0, 1, 2], [0, 2], [1], [2, 0, 1], [2], [0, 1, 2, 3, 4, 5], [5, 4, 3, 2, 1, 0], []]
    for i in range(40):
        add("envelope", envelope(rng, rng.choice(channel_sets)))

    # CR LF, CR only and mixed line ends.
    for i in range(12):
        text = baked(rng, rng.randrange(1, 60)) if i % 2 else envelope(rng, [0, 1, 2])
        if i % 4 == 3:
            # A file with CR alone is one long line, read in pieces that may
            # start anywhere: short numbers only, so that no piece can start
            # a count that fills memory.
            keys = [("%g" % (rng.randrange(-400, 400) / 8), "%g" % (k / 2)) for k in range(i)]
            text = header() + block(0, keys) + block(1, keys[::2]) + block(2, keys[1::3])
            text = text.replace("\n", "\r")
        elif i % 4 == 1:
            lines = text.split("\n")
            text = "".join(l + rng.choice(("\n", "\r\n", "\r\r\n", "\n\r")) for l in lines)
        else:
            text = text.replace("\n", "\r\n")
        add("line_ends", text)

    # Every count spelling, in each channel, with more, as many or fewer keys
    # than the count asks for.
    for i, count in enumerate(counts()):
        channel = i % 3
        keys = [("%d.5" % k, "%d" % k) for k in range(rng.randrange(0, 6))]
        text = header() + block((channel + 1) % 3, [("1", "0"), ("2", "1")])
        text += block(channel, keys, count=count)
        text += block((channel + 2) % 3, [("7", "0.5")])
        add("count", text)
        add("count_last", header() + block(channel, keys, count=count, behaviours=False))

    # Channel numbers beyond 2: their markers name channels 1 and 2 by their
    # first digit; channels 3 to 9 are not read.
    for first in (3, 9, 10, 13, 19, 20, 29):
        text = header() + block(0, [("1", "0"), ("2", "1")])
        text += block(first, [("%d" % first, "0.25"), ("-1", "2")])
        add("channel_%d" % first, text)
    add("channels_0_to_19", header(20) + "".join(
        block(c, [("%d" % c, "%d" % k) for k in range(c % 4)]) for c in range(20)))
    add("marker_variants", "Channel 0 Channel 2\n{\n 1\n Key 1 1\nxChannel 1y\n{\n 1\n Key 2 2\n"
        "channel 2\n{\n 1\n Key 3 3\nChannel  2\n{\n 1\n Key 4 4\nChannel 2\n")

    # Files cut short anywhere: in a marker, a count, a key line, a number.
    source = baked(rng, 8, offsets=(0.0, 0.5, 0.25)).encode()
    for cut in sorted(rng.sample(range(1, len(source)), 30)):
        add("truncated", source[:cut])

    # Long lines: around the 250 and 255 byte limits of the scan and key
    # lines, and past the reader's 16384 byte buffer.
    for length in (240, 248, 249, 250, 251, 253, 254, 255, 256, 300, 16383, 16384, 16385, 70000):
        pad = " " * max(0, length - 12)
        text = header() + "Channel 0\n{ Envelope\n  3\n"
        text += "  Key 1 0" + pad + "\n"
        text += "  Key 2" + " " * max(0, length - 12) + " 1\n"
        text += "  Key 3 2 " + "0 " * max(0, (length - 12) // 2) + "\n}\n"
        text += "x" * length + "Channel 1\n{\n 1\n Key 5 5\n"
        text += "Channel 2" + "y" * length + "\n{\n 1\n Key 6 6\n"
        add("long_line_%d" % length, text)
    add("long_mantissa_key", header() + block(0, [("1." + "3" * 150, "0." + "0" * 60 + "1"),
                                                  ("2", "1" + "0" * 200)]))

    # NUL bytes and other control bytes, in markers, counts, numbers.
    def with_control_bytes():
        data = bytearray(baked(rng, rng.randrange(2, 20)).encode())
        for _ in range(rng.randrange(1, 8)):
            data.insert(rng.randrange(len(data)), rng.choice((0, 0, 0, 1, 9, 11, 12, 26, 127, 255)))
        return bytes(data)

    for i in range(12):
        add_safe("control_bytes", with_control_bytes)

    # The odd spellings as values and as times.
    odd = odd_numbers()
    for i in range(0, len(odd), 4):
        group = odd[i : i + 4]
        keys_value = [(text, "%d" % k) for k, text in enumerate(group)]
        keys_time = [("%d" % k, text) for k, text in enumerate(group)]
        text = header() + block(0, keys_value) + block(1, keys_time) + block(2, keys_value[::-1])
        add("numbers", text)
    for i in range(10):
        keys = [(rng.choice(odd), rng.choice(odd)) for _ in range(rng.randrange(1, 9))]
        add("numbers_mixed", header() + block(rng.randrange(3), keys) + block(2, keys[::-1]))

    # Subnormal and signed-zero values and times, exact bit patterns.
    for i in range(8):
        keys = []
        for _ in range(rng.randrange(2, 7)):
            bits = rng.choice((1, 2, 0xFFFFFFFFFFFFF, 0x10000000000000, rng.randrange(1, 1 << 52)))
            value = struct.unpack("<d", struct.pack("<Q", bits))[0]
            sign = rng.choice((1.0, -1.0))
            keys.append((number_text(rng, sign * value), rng.choice(("0", "-0.0", "+0", "0x0p0", number_text(rng, value)))))
        add("subnormal", header() + block(0, keys) + block(1, keys[::-1]) + block(2, keys[1:]))

    # Times out of order, repeated, shared between channels or not.
    for i in range(20):
        text = header()
        for channel in range(3):
            count = rng.randrange(0, 10)
            times = [rng.choice((0, 1, 1, 2, 3, 0.5, -1, 1e-300, -0.0)) for _ in range(count)]
            if i % 3 == 0:
                times.sort(reverse=True)
            keys = [(number_text(rng, rng.uniform(-9, 9)), number_text(rng, t)) for t in times]
            text += block(channel, keys)
        add("times", text)
    add("nan_times_only", header() + block(0, [("1", "nan"), ("2", "nan")]) + block(1, [("3", "nan")]))
    add("inf_times", header() + block(0, [("1", "-inf"), ("2", "inf"), ("3", "0")]) + block(2, [("4", "inf")]))

    # Blocks that repeat, replace, or swallow the next marker as a key.
    add("replaced", header() + block(0, [("1", "0")]) + block(0, [("2", "5"), ("3", "6")]))
    add("replaced_by_bad", header() + block(0, [("1", "0")]) + block(0, [], count="nan"))
    add("swallowed_marker", header() + block(0, [("1", "0")], count=4) + block(1, [("2", "3")]))
    add("key_forms", header() + "Channel 0\n{\n 8\nKey 1 2\n\tKey\t3\t4\nKey 5\nKey\nkey 6 7\n"
        "Keyframe 8 9\n Key 10 11 12 13\n  Key  14  15\n")

    # Not motion files at all.
    add("empty", "")
    add("newlines", "\n" * 1000)
    add("markers_only", "Channel 0\nChannel 1\nChannel 2\n")
    add("marker_last_line", "Channel 2")
    for i in range(6):
        add_safe("random_bytes",
                 lambda: bytes(rng.randrange(256) for _ in range(rng.randrange(1, 4000))))
    alphabet = b"Channel 012{}\nKey 0123456789.-+eEnaif \r\t"
    for i in range(4):
        add_safe("random_text",
                 lambda: bytes(rng.choice(alphabet) for _ in range(rng.randrange(50, 3000))))

    # Damaged copies of realistic files.
    for i in range(50):
        if i % 2:
            base = baked(rng, rng.randrange(2, 30), offsets=(0.0, 0.5, 0.0))
        else:
            base = envelope(rng, [0, 1, 2])
        add_safe("mutated", lambda: mutate(rng, base.encode()))

    # A name with spaces, for the run list's quoting.
    files.append(("with space in name.mot", block(0, [("1", "0"), ("2", "1")]).encode()))

    for name, data in files:
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("%d files in %s" % (len(files), out))


if __name__ == "__main__":
    main()
