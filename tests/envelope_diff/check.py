#!/usr/bin/env python3
"""A second, independent evaluator of motion envelopes, checked against the
preview tool on random well-formed motion files.

For every file: `--evaluated` must print this evaluator's positions at this
evaluator's bake times; `--bake` must write every channel at those times as
linear keys with its own behaviours; and the command's reading of the baked
file must give the evaluated positions bit for bit.

Values are compared first bit for bit, and the counts are printed. The
rules leave the order of the products and sums open, so a value that differs
passes when it lies within ULPS_ALLOWED units in the last place of the
magnitude its rounding scales with (the sum of the absolute terms, the
Hermite weights taken at the size of the powers of t they are made of). Two
roundings can move a value further, and the values they give pass too: a
time folded by a behaviour landing a few ulps away (another whole period
counted where the time lies within ulps of a period's end, or a folded time a
few ulps off, which matters across a jump), and the 2-D Bezier's parameter
where the time polynomial is flat. Anything else is a failure; --keep DIR
keeps the failing files.

Now and then a block outside X, Y and Z has a count that is not its number
of key lines: it is read by its key lines, and the bake must name it.

Besides the random files, a few envelopes whose keys do not settle the value
alone (keys at one time, end spans of no length, handles beyond their span,
keys near the end of the double range) are baked and compared with values
worked out by hand.

usage: check.py SKEILO_PATH [--files N] [--seed S] [--keep DIR] [--verbose]
"""

import math
import os
import random
import subprocess
import sys
import tempfile
from fractions import Fraction

TCB, HERMITE, BEZIER, LINEAR, STEPPED, BEZIER_2D = range(6)
RESET, CONSTANT, REPEAT, OSCILLATE, OFFSET_REPEAT, LINEAR_BEHAVIOUR = range(6)
SMALL_HANDLE = 1e-5
# How far, in ulps, a rounded time may legitimately land from this one's.
NUDGE_ULPS = 4
# Units of rounding allowed, of the largest magnitude the value is made of.
ULPS_ALLOWED = 8


class Key:
    def __init__(self, value, time, shape, params):
        self.value = value
        self.time = time
        self.shape = shape
        self.p = params  # p[0] is P1


class Envelope:
    def __init__(self, channel, keys, pre, post, written=None):
        self.channel = channel
        self.keys = keys
        self.pre = pre
        self.post = post
        # The count its count line says, when not the number of its key
        # lines: a block outside X, Y and Z is read by its key lines.
        self.written = written


# ---------------------------------------------------------------- tangents


def out_tangent(keys, i):
    """Leaving key i towards key i + 1, from key i's shape: the tangent and
    the magnitude its rounding scales with."""
    k0, k1 = keys[i], keys[i + 1]
    d = k1.value - k0.value
    has_prev = i > 0
    if has_prev:
        kp = keys[i - 1]
        r = (k1.time - k0.time) / (k1.time - kp.time)
    if k0.shape == TCB:
        T, C, B = k0.p[0], k0.p[1], k0.p[2]
        a = (1 - T) * (1 + C) * (1 + B)
        b = (1 - T) * (1 - C) * (1 - B)
        if has_prev:
            value = r * (a * (k0.value - kp.value) + b * d)
            return value, abs(r) * (abs(a) * (abs(k0.value) + abs(kp.value)) + abs(b) * both(k0, k1))
        return b * d, abs(b) * both(k0, k1)
    if k0.shape == LINEAR:
        if has_prev:
            return r * (k0.value - kp.value + d), abs(r) * (abs(k0.value) + abs(kp.value) + both(k0, k1))
        return d, both(k0, k1)
    if k0.shape in (HERMITE, BEZIER):
        value = k0.p[4] * r if has_prev else k0.p[4]
        return value, abs(value)
    if k0.shape == BEZIER_2D:
        value = handle_slope(k0.p[3], k1.time - k0.time, k0.p[2])
        return value, abs(value)
    return 0.0, 0.0


def in_tangent(keys, j):
    """Arriving at key j from key j - 1, from key j's shape: the tangent and
    the magnitude its rounding scales with."""
    k0, k1 = keys[j - 1], keys[j]
    d = k1.value - k0.value
    has_next = j + 1 < len(keys)
    if has_next:
        kn = keys[j + 1]
        r = (k1.time - k0.time) / (kn.time - k0.time)
    if k1.shape == TCB:
        T, C, B = k1.p[0], k1.p[1], k1.p[2]
        a = (1 - T) * (1 - C) * (1 + B)
        b = (1 - T) * (1 + C) * (1 - B)
        if has_next:
            value = r * (b * (kn.value - k1.value) + a * d)
            return value, abs(r) * (abs(b) * (abs(kn.value) + abs(k1.value)) + abs(a) * both(k0, k1))
        return a * d, abs(a) * both(k0, k1)
    if k1.shape == LINEAR:
        if has_next:
            return r * (kn.value - k1.value + d), abs(r) * (abs(kn.value) + abs(k1.value) + both(k0, k1))
        return d, both(k0, k1)
    if k1.shape in (HERMITE, BEZIER):
        value = k1.p[3] * r if has_next else k1.p[3]
        return value, abs(value)
    if k1.shape == BEZIER_2D:
        value = handle_slope(k1.p[1], k1.time - k0.time, k1.p[0])
        return value, abs(value)
    return 0.0, 0.0


def both(k0, k1):
    return abs(k0.value) + abs(k1.value)


def handle_slope(rise, span, run):
    if abs(run) <= SMALL_HANDLE:
        return rise * span * 1e5
    return rise * span / run


# ---------------------------------------------------------------- spans


class Value:
    """A value, the magnitude its rounding scales with, and the values that a
    legitimately different rounding of a time (a fold, the solved Bezier
    parameter) gives: groups of values, any value between the least and the
    greatest of one group standing too."""

    def __init__(self, value, scale, others=lambda: []):
        self.value = value
        self.scale = scale
        self.others = others  # called only when the value itself differs


def hermite(t, v0, v1, out, inn):
    t2 = t * t
    t3 = t2 * t
    h2 = 3 * t2 - 2 * t3
    h1 = 1 - h2
    h4 = t3 - t2
    h3 = h4 - t2 + t
    value = h1 * v0 + h2 * v1 + h3 * out[0] + h4 * inn[0]
    # The weights are differences of the powers of t, rounded on the scale
    # of those powers, not of the (possibly tiny) weights themselves.
    scale = (abs(v0) + abs(v1)) * (1 + 3 * t2 + 2 * t3) + out[1] * (t3 + 2 * t2 + t) + inn[1] * (t3 + t2)
    return Value(value, scale)


def bezier(a, b, c, d, s):
    u = 1 - s
    return u * u * u * a + 3 * u * u * s * b + 3 * u * s * s * c + s * s * s * d


def solve_bezier(x0, x1, x2, x3, time):
    """The parameter where the time polynomial reaches `time`, by bisection."""
    lo, hi = 0.0, 1.0
    while True:
        mid = (lo + hi) / 2
        if mid <= lo or mid >= hi:
            return hi
        if bezier(x0, x1, x2, x3, mid) < time:
            lo = mid
        else:
            hi = mid


def bezier_2d(keys, i, time):
    k0, k1 = keys[i], keys[i + 1]
    t0, t1 = k0.time, k1.time
    if k0.shape == BEZIER_2D:
        x1, y1 = t0 + k0.p[2], k0.value + k0.p[3]
    else:
        x1, y1 = t0 + (t1 - t0) / 3, k0.value + k0.p[4] / 3
    x2, y2 = t1 + k1.p[0], k1.value + k1.p[1]
    # handles outside the span are moved to its nearer end
    x1 = min(max(x1, t0), t1)
    x2 = min(max(x2, t0), t1)
    values = [k0.value, y1, y2, k1.value]
    s = solve_bezier(t0, x1, x2, t1, time)
    # The parameter is settled only as far as the time polynomial's rounding
    # lets it be: where the polynomial is flat, other solvers land elsewhere.
    # Allowed: any parameter whose time lies within a few ulps of `time`.
    reach = NUDGE_ULPS * math.ulp(max(abs(t0), abs(t1), abs(time)))

    def others():
        return [[bezier(*values, solve_bezier(t0, x1, x2, t1, time + d)) for d in (-reach, 0.0, reach)]]

    return Value(bezier(*values, s), sum(abs(v) for v in values), others)


def span_value(keys, i, time):
    """The value between key i and key i + 1, t0 < time < t1."""
    k0, k1 = keys[i], keys[i + 1]
    if k1.shape == STEPPED:
        return Value(k0.value, abs(k0.value))
    t = (time - k0.time) / (k1.time - k0.time)
    if k1.shape == LINEAR:
        return Value(k0.value * (1 - t) + k1.value * t, abs(k0.value) + abs(k1.value))
    if k1.shape == BEZIER_2D:
        return bezier_2d(keys, i, time)
    return hermite(t, k0.value, k1.value, out_tangent(keys, i), in_tangent(keys, i + 1))


def inside_value(keys, time):
    """first <= time <= last."""
    # at a key's time: the first key of that time
    for k in keys:
        if k.time == time:
            return Value(k.value, abs(k.value))
    # the span leaves from the last key before the time
    i = max(j for j, k in enumerate(keys) if k.time < time)
    return span_value(keys, i, time)


# ---------------------------------------------------------------- behaviours


def linear_behaviour(keys, time, before):
    end = keys[0] if before else keys[-1]
    span = keys[1].time - keys[0].time if before else keys[-1].time - keys[-2].time
    if span == 0:
        return Value(end.value, abs(end.value))
    tangent = out_tangent(keys, 0) if before else in_tangent(keys, len(keys) - 1)
    slope = tangent[0] / span
    step = slope * (time - end.time)
    return Value(end.value + step, abs(end.value) + tangent[1] / abs(span) * abs(time - end.time))


def saturated(x):
    """Past the double range: the largest finite double of its sign."""
    return x if math.isfinite(x) else math.copysign(sys.float_info.max, x)


def fold(env, time, before):
    """Repeat, oscillate and offset repeat: whole periods from the first key."""
    keys = env.keys
    first, last = keys[0], keys[-1]
    behaviour = env.pre if before else env.post
    period = last.time - first.time

    def rounded_fold(when):
        periods = (when - first.time) / period
        if not math.isfinite(periods):
            # a period of a few subnormals: counted exactly
            return exact_fold(when)
        n = math.floor(periods)
        return n, when - n * period

    def exact_fold(when):
        exact_period = Fraction(last.time) - Fraction(first.time)
        n = math.floor((Fraction(when) - Fraction(first.time)) / exact_period)
        return n, float(Fraction(when) - n * exact_period)

    def folded_value(n, folded):
        if behaviour == OSCILLATE and n % 2 != 0:
            folded = first.time + last.time - folded
        inside = inside_value(keys, min(max(folded, first.time), last.time))
        offset = 0.0
        rise = last.value - first.value
        if behaviour == OFFSET_REPEAT and rise != 0:
            periods = float(n) if abs(n) < 2**1023 else math.copysign(math.inf, n)
            offset = saturated(periods * rise)
        return inside, offset

    inside, offset = folded_value(*rounded_fold(time))
    # The fold is rounded: another order of the same arithmetic, or exact
    # arithmetic, may count another whole period where the time lies within
    # ulps of a period's end, or land the folded time a few ulps away. One
    # group per period counted, bounded by that period's ends.
    reach = math.ulp(max(abs(time), abs(first.time), abs(last.time)))

    def others():
        groups = [[v + offset for v in group] for group in inside.others()]
        n, folded = rounded_fold(time)
        exact_n, exact_folded = exact_fold(time)
        folds = [rounded_fold(time + k * reach) for k in range(-NUDGE_ULPS, NUDGE_ULPS + 1)]
        folds += [(n, folded + k * reach) for k in range(-NUDGE_ULPS, NUDGE_ULPS + 1)]
        folds += [(exact_n, exact_folded + k * reach) for k in range(-NUDGE_ULPS, NUDGE_ULPS + 1)]
        by_period = {}
        for n, folded in folds:
            by_period.setdefault(n, []).append(folded)
        for n, times in by_period.items():
            # the value need not be monotone between the folded times: at a
            # key between them (the period's ends among them) it turns
            times += [k.time for k in keys if min(times) <= k.time <= max(times)]
            # where they crowd against an end, the value there bounds them
            if max(times) >= last.time - NUDGE_ULPS * reach:
                times.append(last.time)
            if min(times) <= first.time + NUDGE_ULPS * reach:
                times.append(first.time)
            group = []
            for folded in times:
                nudged, shift = folded_value(n, folded)
                group += [nudged.value + shift] + [v + shift for g in nudged.others() for v in g]
            groups.append(group)
        return groups

    return Value(saturated(inside.value + offset), inside.scale + abs(offset), others)


def outside_value(env, time, before):
    keys = env.keys
    end = keys[0] if before else keys[-1]
    behaviour = env.pre if before else env.post
    if behaviour == RESET:
        return Value(0.0, 0.0)
    if behaviour == CONSTANT:
        return Value(end.value, abs(end.value))
    if behaviour == LINEAR_BEHAVIOUR:
        return linear_behaviour(keys, time, before)
    if keys[-1].time == keys[0].time:
        return Value(end.value, abs(end.value))
    return fold(env, time, before)


def envelope_value(env, time):
    keys = env.keys
    if not keys:
        return Value(0.0, 0.0)
    if len(keys) == 1:
        return Value(keys[0].value, abs(keys[0].value))
    if time < keys[0].time:
        return outside_value(env, time, before=True)
    if time > keys[-1].time:
        return outside_value(env, time, before=False)
    return inside_value(keys, time)


# ---------------------------------------------------------------- bake times


def bake_times(envelopes, rate):
    position = [e for e in envelopes if e.channel in (0, 1, 2) and e.keys]
    if not position:
        return []
    first = min(e.keys[0].time for e in position)
    last = max(e.keys[-1].time for e in position)
    times = set()
    k = math.floor(first * rate) - 2
    while k / rate <= last:
        if k / rate >= first:
            times.add(k / rate)
        k += 1
    times.add(first)
    times.add(last)
    return sorted(times)


# ---------------------------------------------------------------- files


def number(x):
    return repr(float(x))


def motion_text(envelopes):
    lines = ["LWMO", "3", "", "NumChannels %d" % len(envelopes)]
    for e in envelopes:
        lines.append("Channel %d" % e.channel)
        lines.append("{ Envelope")
        lines.append("  %d" % (len(e.keys) if e.written is None else e.written))
        for k in e.keys:
            words = [number(k.value), number(k.time), str(k.shape)] + [number(p) for p in k.p]
            lines.append("  Key " + " ".join(words))
        lines.append("  Behaviors %d %d" % (e.pre, e.post))
        lines.append("}")
    return "\n".join(lines) + "\n"


def miscounted_blocks(envelopes):
    """Each block whose count is not its key lines, with its marker's line."""
    blocks, line = [], 5
    for e in envelopes:
        if e.written is not None and e.written != len(e.keys):
            blocks.append((e, line))
        line += 5 + len(e.keys)
    return blocks


def read_motion(text):
    """The channel blocks of a motion file this checker or the bake wrote."""
    envelopes = []
    lines = text.splitlines()
    i = 0
    while i < len(lines):
        words = lines[i].split()
        if len(words) == 2 and words[0] == "Channel":
            channel = int(words[1])
            count = int(lines[i + 2])
            keys = []
            for line in lines[i + 3 : i + 3 + count]:
                w = line.split()
                assert w[0] == "Key" and len(w) == 10, line
                keys.append(Key(float(w[1]), float(w[2]), int(w[3]), [float(x) for x in w[4:]]))
            b = lines[i + 3 + count].split()
            assert b[0] == "Behaviors", lines[i + 3 + count]
            envelopes.append(Envelope(channel, keys, int(b[1]), int(b[2])))
            i += 4 + count
        else:
            i += 1
    return envelopes


# ---------------------------------------------------------------- random files


def short(rng, low, high, digits=3):
    return round(rng.uniform(low, high), digits)


def random_params(rng, shape, span_before, span_after):
    p = [0.0] * 6
    if shape == TCB:
        p[0], p[1], p[2] = (rng.choice([0.0, short(rng, -1, 1, 2)]) for _ in range(3))
    elif shape in (HERMITE, BEZIER):
        p[3], p[4] = short(rng, -4, 4), short(rng, -4, 4)
    elif shape == BEZIER_2D:
        # incoming handle: back into the span before; outgoing: forward
        reach = 1.3 if rng.random() < 0.1 else 0.9  # sometimes beyond the span
        p[0] = -round(rng.uniform(0, reach) * span_before, 4)
        p[1] = short(rng, -3, 3)
        p[2] = round(rng.uniform(0, reach) * span_after, 4)
        p[3] = short(rng, -3, 3)
        if rng.random() < 0.05:
            p[0] = rng.choice([0.0, -1e-6])
        if rng.random() < 0.05:
            p[2] = rng.choice([0.0, 1e-6])
        p[4] = short(rng, -4, 4)  # the slope a following span may use
    elif shape == LINEAR and rng.random() < 0.3:
        p[4] = short(rng, -4, 4)  # unused by a linear key
    return p


def random_keys(rng, rate, base):
    count = rng.choice([0, 1, 2, 2, 3, 3, 4, 5, 6, 8])
    start = base + short(rng, -3, 4, rng.choice([1, 2, 3]))
    chance = rng.random()
    if chance < 0.2:
        start = (round(base * rate) + rng.randrange(-60, 90)) / rate  # on a frame
    if chance < 0.05:
        start = math.nextafter(start, rng.choice([-math.inf, math.inf]))  # just off one
    times = [start]
    for _ in range(count - 1):
        step = rng.choice([0.0, short(rng, 0.05, 1.5, 3), short(rng, 0.05, 1.5, 3), short(rng, 0.01, 0.1, 3)])
        times.append(max(times[-1], round(times[-1] + step, 6)))
    gaps = [times[i + 1] - times[i] for i in range(len(times) - 1)]
    keys = []
    for i in range(count):
        shape = rng.randrange(6)
        before = gaps[i - 1] if i > 0 else 1.0
        after = gaps[i] if i < len(gaps) else 1.0
        value = short(rng, -5, 5, rng.choice([0, 2, 3, 5]))
        keys.append(Key(value, times[i], shape, random_params(rng, shape, before, after)))
    return keys


# Channels the bake evaluates besides X, Y and Z. Not 10 to 29: the command
# reads "Channel 1x" and "Channel 2x" as channels 1 and 2, and such files are
# refused.
EXTRA_CHANNELS = list(range(3, 10)) + list(range(30, 100))


def random_file(rng, rate):
    position = rng.choice([[0, 1, 2], [0, 1, 2], [0, 2], [1]])
    extra = sorted(rng.sample(EXTRA_CHANNELS, rng.randrange(0, 40)))
    # keys around a time far from 0 now and then: folds and spans round there
    base = rng.choice([0.0, 0.0, 0.0, 0.0, 97.3, -512.25, 3600.1])
    envelopes = []
    for c in position + extra:
        envelopes.append(Envelope(c, random_keys(rng, rate, base), rng.randrange(6), rng.randrange(6)))
        # now and then a count that is not the block's key lines: 0 before a
        # key line, as the host writes in rotation and scale blocks, or off by some
        if c > 2 and rng.random() < 0.05:
            keys = len(envelopes[-1].keys)
            envelopes[-1].written = rng.choice([0, keys + 1, keys + 3, max(keys - 1, 0)])
    if all(not e.keys for e in envelopes if e.channel <= 2):
        envelopes[0].keys = random_keys(rng, rate, base) or [Key(1.5, base, 0, [0.0] * 6)]
    return envelopes


# ---------------------------------------------------------------- comparing


def ulps_apart(a, b, scale):
    unit = math.ulp(max(scale, abs(a), abs(b), 1e-300))
    return abs(a - b) / unit


class Tally:
    def __init__(self):
        self.values = 0
        self.exact = 0
        self.close = 0  # within ULPS_ALLOWED of the value
        self.moved = 0  # within the values a rounded time gives
        self.ulps = {}  # how many differ by up to 2**k ulps, per k
        self.failures = []
        self.miscounted = 0  # blocks read by key lines their count does not give


def accepted(tally, want, theirs):
    """Whether the tool's value is this one up to rounding; tallied."""
    tally.values += 1
    if want.value == theirs:
        tally.exact += 1
        return True
    if not math.isfinite(theirs):
        return False
    apart = ulps_apart(want.value, theirs, want.scale)
    bucket = max(0, math.ceil(math.log2(apart))) if apart > 0 else 0
    tally.ulps[bucket] = tally.ulps.get(bucket, 0) + 1
    if apart <= ULPS_ALLOWED:
        tally.close += 1
        return True
    for group in [[want.value]] + want.others():
        room = ULPS_ALLOWED * math.ulp(max([want.scale] + [abs(v) for v in group]))
        if min(group) - room <= theirs <= max(group) + room:
            tally.moved += 1
            return True
    return False


def compare_value(tally, want, theirs, where):
    if not accepted(tally, want, theirs):
        apart = ulps_apart(want.value, theirs, want.scale) if math.isfinite(theirs) else math.inf
        tally.failures.append("%s: expected %r, tool %r (%.3g ulps)" % (where, want.value, theirs, apart))


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


def points_of(output):
    return [tuple(float(w) for w in line.split()) for line in output.splitlines()]


def check_file(tool, envelopes, rate, work, tally):
    """Returns the list of problems found with this file."""
    problems = []
    source = os.path.join(work, "in.mot")
    baked = os.path.join(work, "baked.mot")
    with open(source, "w") as f:
        f.write(motion_text(envelopes))
    fps = ["--fps", number(rate)] if rate != 30 else []
    times = bake_times(envelopes, rate)
    by_channel = {e.channel: e for e in envelopes}
    empty = Envelope(-1, [], 0, 0)
    expected = [[envelope_value(by_channel.get(c, empty), t) for c in (0, 1, 2)] for t in times]

    evaluated = run([tool, "--evaluated"] + fps + [source])
    if evaluated.returncode != 0:
        return ["--evaluated failed: " + evaluated.stderr.strip()]
    points = points_of(evaluated.stdout)
    if len(points) != len(times):
        return ["--evaluated gave %d points for %d bake times" % (len(points), len(times))]
    failed_before = len(tally.failures)
    for t, want, got in zip(times, expected, points):
        for axis in range(3):
            compare_value(tally, want[axis], got[axis], "time %r axis %d" % (t, axis))
    problems += tally.failures[failed_before:]

    bake = run([tool, "--bake"] + fps + [source, baked])
    if bake.returncode != 0:
        return problems + ["--bake failed: " + bake.stderr.strip()]
    problems += check_count_notes(envelopes, bake.stdout)
    tally.miscounted += len(miscounted_blocks(envelopes))
    with open(baked) as f:
        written = read_motion(f.read())
    problems += check_baked(envelopes, written, times, tally)
    command = run([tool, baked])
    if command.returncode != 0 or points_of(command.stdout) != points:
        problems.append("the command's reading of the baked file is not the evaluated path")
    return problems


def check_count_notes(envelopes, output):
    """The bake names each block it read by key lines its count does not
    give (the first five, then how many more)."""
    want = []
    for e, line in miscounted_blocks(envelopes):
        keys = len(e.keys)
        want.append("the block of Channel %d at line %d is read by its %d key line%s; its count says %d"
                    % (e.channel, line, keys, "" if keys == 1 else "s", e.written))
    if len(want) > 5:
        more = len(want) - 5
        want = want[:5] + ["%d more block%s read by key lines that disagree with the count"
                           % (more, "" if more == 1 else "s")]
    # "note: FILE: TEXT"
    got = [line.split(": ", 2)[2] for line in output.splitlines() if line.startswith("note: ")]
    return [] if got == want else ["--bake notes %s, expected %s" % (got, want)]


def check_baked(envelopes, written, times, tally):
    problems = []
    if [e.channel for e in written] != [e.channel for e in envelopes]:
        return ["baked channels %s" % [e.channel for e in written]]
    for mine, theirs in zip(envelopes, written):
        if (theirs.pre, theirs.post) != (mine.pre, mine.post):
            problems.append("channel %d baked with behaviours %d %d" % (mine.channel, theirs.pre, theirs.post))
        if [k.time for k in theirs.keys] != times:
            problems.append("channel %d baked at other times" % mine.channel)
            continue
        for k in theirs.keys:
            want = envelope_value(mine, k.time)
            if k.shape != LINEAR:
                problems.append("channel %d key at %r has shape %d" % (mine.channel, k.time, k.shape))
            elif not accepted(tally, want, k.value):
                problems.append("channel %d baked %r at %r, expected %r" % (mine.channel, k.value, k.time, want.value))
    return problems


# ---------------------------------------------------------------- degenerate rows

# Envelopes where the keys alone do not settle the value, with values worked
# out by hand: (what, keys as (value, time, shape, params), pre, post,
# {time: value}). Baked at 4 frames a second between times -2 and 4. A value
# of None asks for a finite number only.
HANDLE_BEYOND = [0.0, 0.0, 5.0, 0.0, 0.0, 0.0]
HANDLE_BEFORE = [-5.0, 0.0, 0.0, 0.0, 0.0, 0.0]
DEGENERATE_ROWS = [
    ("all keys at one time: the first at that time, the end key's beyond",
     [(2.0, 1.0, LINEAR, None), (5.0, 1.0, LINEAR, None)], REPEAT, OSCILLATE,
     {0.5: 2.0, 1.0: 2.0, 1.5: 5.0, -2.0: 2.0, 4.0: 5.0}),
    ("all keys at one time, linear behaviours: held",
     [(2.0, 1.0, TCB, None), (5.0, 1.0, TCB, None)], LINEAR_BEHAVIOUR, LINEAR_BEHAVIOUR,
     {0.0: 2.0, 3.0: 5.0}),
    ("linear behaviour after an end span of no length: held; before: its slope",
     [(1.0, 0.0, LINEAR, None), (4.0, 2.0, LINEAR, None), (6.0, 2.0, LINEAR, None)],
     LINEAR_BEHAVIOUR, LINEAR_BEHAVIOUR, {-1.0: -0.5, 2.0: 4.0, 3.0: 6.0}),
    ("two keys at one time inside: the first, and the span leaves from the last",
     [(0.0, 0.0, LINEAR, None), (10.0, 1.0, LINEAR, None), (20.0, 1.0, LINEAR, None),
      (30.0, 2.0, LINEAR, None)], CONSTANT, CONSTANT, {0.5: 5.0, 1.0: 10.0, 1.5: 25.0}),
    ("repeat, oscillate, offset repeat folded from a first key at 0.5",
     [(1.0, 0.5, LINEAR, None), (3.0, 1.5, LINEAR, None)], OFFSET_REPEAT, OSCILLATE,
     {-1.5: -3.0, -0.25: -0.5, 2.0: 2.0, 2.25: 1.5, 2.5: 1.0, 3.5: 3.0}),
    ("2-D Bezier handles beyond the span: moved to its ends",
     [(0.0, 0.0, BEZIER_2D, HANDLE_BEYOND), (1.0, 1.0, BEZIER_2D, HANDLE_BEFORE)], CONSTANT, CONSTANT,
     {0.5: 0.5}),
    ("keys near the end of the double range: finite",
     [(1e308, 0.0, TCB, None), (-1e308, 1.0, TCB, None), (1e308, 2.0, HERMITE, [0, 0, 0, 1e308, 1e308, 0])],
     OFFSET_REPEAT, LINEAR_BEHAVIOUR, {0.0: 1e308, 1.0: -1e308, 2.0: 1e308, 0.5: None, 1.5: None,
                                       -1.5: None, 3.0: None, 4.0: None}),
]


def check_degenerate_rows(tool, work):
    """Returns the list of problems."""
    frame = Envelope(0, [Key(0.0, -2.0, LINEAR, [0.0] * 6), Key(0.0, 4.0, LINEAR, [0.0] * 6)], 0, 0)
    envelopes = [frame]
    for n, (what, keys, pre, post, expected) in enumerate(DEGENERATE_ROWS):
        keys = [Key(v, t, shape, list(p) if p else [0.0] * 6) for v, t, shape, p in keys]
        envelopes.append(Envelope(3 + n, keys, pre, post))
    source = os.path.join(work, "degenerate.mot")
    baked = os.path.join(work, "degenerate_baked.mot")
    with open(source, "w") as f:
        f.write(motion_text(envelopes))
    bake = run([tool, "--bake", "--fps", "4", source, baked])
    if bake.returncode != 0:
        return ["degenerate rows: --bake failed: " + bake.stderr.strip()]
    with open(baked) as f:
        written = {e.channel: e for e in read_motion(f.read())}
    problems = []
    for n, (what, _, _, _, expected) in enumerate(DEGENERATE_ROWS):
        envelope, got = envelopes[n + 1], {k.time: k.value for k in written[3 + n].keys}
        for time, want in sorted(expected.items()):
            mine = envelope_value(envelope, time)
            if want is None:
                ok = math.isfinite(got[time])
            else:
                # the flat Bezier's parameter is settled to some 1e-6 only
                ok = got[time] == want or (n == 5 and abs(got[time] - want) < 1e-5)
                if not (mine.value == want or (n == 5 and abs(mine.value - want) < 1e-5)):
                    problems.append("%s: this checker gives %r at %r, not %r" % (what, mine.value, time, want))
            if not ok:
                problems.append("%s: at %r the tool gives %r, expected %r" % (what, time, got[time], want))
        if not all(math.isfinite(v) for v in got.values()):
            problems.append("%s: the tool gives a value that is not finite" % what)
    return problems


def main(argv):
    tool = argv[1]
    files, seed, keep, verbose = 400, 17, None, False
    i = 2
    while i < len(argv):
        if argv[i] == "--files":
            files = int(argv[i + 1])
            i += 1
        elif argv[i] == "--seed":
            seed = int(argv[i + 1])
            i += 1
        elif argv[i] == "--keep":
            keep = argv[i + 1]
            i += 1
        elif argv[i] == "--verbose":
            verbose = True
        i += 1
    rng = random.Random(seed)
    tally = Tally()
    bad_files = 0
    with tempfile.TemporaryDirectory() as work:
        degenerate = check_degenerate_rows(tool, work)
        for p in degenerate:
            print(p)
        for n in range(files):
            rate = rng.choice([30.0, 30.0, 24.0, 29.97, 60.0, 7.5, 12.5])
            envelopes = random_file(rng, rate)
            problems = check_file(tool, envelopes, rate, work, tally)
            if problems:
                bad_files += 1
                if keep:
                    os.makedirs(keep, exist_ok=True)
                    name = os.path.join(keep, "seed%d_file%d_fps%s.mot" % (seed, n, number(rate)))
                    with open(name, "w") as f:
                        f.write(motion_text(envelopes))
                if verbose or bad_files <= 5:
                    print("file %d (fps %s):" % (n, number(rate)))
                    for p in problems[:5]:
                        print("  " + p)
    print(
        "%d files, seed %d: %d values, %d bit for bit, %d within %d ulps, %d at a time a few ulps away, %d files failed"
        % (files, seed, tally.values, tally.exact, tally.close, ULPS_ALLOWED, tally.moved, bad_files)
    )
    print("blocks whose count is not their key lines, read by the key lines: %d" % tally.miscounted)
    print("differing values by ulps (up to 2**k: count): %s" % sorted(tally.ulps.items()))
    print("degenerate rows: %d, %d problems" % (len(DEGENERATE_ROWS), len(degenerate)))
    return 1 if bad_files or degenerate else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
