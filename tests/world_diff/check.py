#!/usr/bin/env python3
"""A second, independent evaluator of where a scene's item goes through its
parents, checked against the preview tool on random scenes.

The scene is read as a tree: every item's kind, id, name, parent, pivot and
its nine channels (0-2 position, 3-5 heading, pitch and bank, 6-8 scale). In
format 3 the ids are implicit: objects (nulls among them), lights and cameras
are each numbered from 0 in file order, the kind's digit in the top four bits
(1 object, 2 light, 3 camera, 4 bone). From format 4 on an id written after
the item's word (after the layer number of LoadObjectLayer) is taken as
written. `ParentItem HEX` names the parent, which may stand later in the
file; `PivotPosition` (older: `PivotPoint`) the pivot.

    M(item) = M(parent) . T(P) . Ry(h) . Rx(p) . Rz(b) . Scale(S) . T(-V)

with Ry(h) taking +Z to (sin h, 0, cos h), Rx(p) taking +Z to (0, -sin p,
cos p) and Rz(b) taking +X to (cos b, sin b, 0). The item's point in the
scene is M(parent) applied to P. Channels are evaluated by the envelope rules
of ../envelope_diff/check.py (imported: one Python evaluator of envelopes);
a channel the item lacks, or one without keys, is 0, or 1 for scale.

For three items of each random scene (the deepest, one of middle depth and
the shallowest) and for the rows worked out by hand below:
- `skeilo-path --world ITEM SCENE [--fps N]` prints one "x y z" line per bake
  time: every frame k/N from the first to the last key time over channels
  0-8 of the item and its ancestors, and those two times (N: --fps, else the
  scene's FramesPerSecond, else 30);
- `--extract ITEM SCENE OUT.mot --bake --world` writes nine channels of
  linear keys at those times, behaviours constant: 0-2 the --world points
  bit for bit, 3-8 the rotation and scale taken from the linear part of
  M(item) (see decompose()), h and b moved by whole turns to lie nearest the
  values written at the time before; its message says when the columns are
  not at right angles; the command's reading of OUT.mot is the --world path;
- an item whose chain has a missing parent, a loop or a bone parent is
  refused by both, naming the items, writing nothing, and the scene's other
  items still work.

How close is close enough. Both sides evaluate the same formula in doubles,
but the rules leave open the order of the products (a point may be
M(parent) . P, or the full M(item) applied to V) and how sines are taken.
Every product and sum rounds relative to the sizes of its terms, not of its
result, so the allowance is taken from a bound: the same products over
absolute values, each channel at the magnitude its own rounding scales
with, and ROUNDING_ULPS ulps of that bound are allowed for every item of the
chain. To that is added what the channels' own rounding moves: the envelope
checker lets a channel lie ULPS_ALLOWED ulps of its magnitude from its own
value (other orders of the Hermite and fold arithmetic), and that move,
through a turn of some hundreds of radians and a long lever, reaches far
more ulps of the point than the products do; it is carried through the
chain to first order. An angle is compared with the unit columns' allowance
carried through asin and atan2 (large near straight up and down, where it is
the square root's). Where a time rounds to the other side of a jump (a fold
of repeat, a stepped span) or lies on a flat 2-D Bezier, a channel may take
any of the values the envelope checker accepts there, and the point and
angles they give are accepted too. Where a scale is near 0 no rotation is
settled and only the scale's size is compared; where the columns lie in a
plane, either sign of the determinant. A rotation order swapped, a sign of a
turn, a pivot, a scale, a parent or a turn of unwrapping missed moves a value
by a part of the path's size, some 10^9 times the allowance or more.

usage: check.py SKEILO_PATH [--scenes N] [--seed S] [--keep DIR] [--verbose]
       check.py --self-test
"""

import itertools
import math
import os
import random
import subprocess
import sys
import tempfile


def load_envelope_checker():
    """The envelope rules: ../envelope_diff/check.py, one evaluator of them."""
    import importlib.util

    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "envelope_diff", "check.py")
    spec = importlib.util.spec_from_file_location("envelope_check", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


envelope = load_envelope_checker()

Key, Envelope, Value = envelope.Key, envelope.Envelope, envelope.Value
LINEAR, CONSTANT = envelope.LINEAR, envelope.CONSTANT

# Units in the last place of the bound allowed per item of the chain.
ROUNDING_ULPS = 32
# The decomposition's pole: |z'y| beyond this takes b = 0.
POLE = 1 - 1e-12
# Past this relative uncertainty of a unit column no rotation is settled.
UNSETTLED = 1e-6
TURN = 2 * math.pi

# ---------------------------------------------------------------- the tree

KIND_DIGIT = {"object": 1, "light": 2, "camera": 3, "bone": 4}
ITEM_WORDS = {
    "LoadObjectLayer": "object",
    "LoadObject": "object",
    "AddNullObject": "object",
    "AddLight": "light",
    "AddCamera": "camera",
    "AddBone": "bone",
}
NAME_WORDS = {"LightName": "light", "CameraName": "camera", "BoneName": "bone"}


class Item:
    def __init__(self, kind, index, line):
        self.kind = kind
        self.index = index  # in file order, among all items
        self.line = line
        self.id = None
        self.name = ""
        self.parent = None  # the id ParentItem gives
        self.pivot = (0.0, 0.0, 0.0)
        self.channels = {}  # channel number: Envelope


def is_hex_id(word):
    return len(word) == 8 and all(c in "0123456789abcdefABCDEF" for c in word)


def read_scene(text):
    """The scene's format, FramesPerSecond (or None) and items in file order."""
    lines = [line[:-1] if line.endswith("\r") else line for line in text.split("\n")]
    if not lines or lines[0].strip() != "LWSC":
        raise ValueError("not a scene")
    form = int(lines[1].split()[0])
    fps = None
    items = []
    counts = {}
    item = None
    i = 2
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        word = words[0]
        if word in ITEM_WORDS:
            kind = ITEM_WORDS[word]
            item = Item(kind, len(items), i)
            number = counts.get(kind, 0)
            counts[kind] = number + 1
            item.id = (KIND_DIGIT[kind] << 28) | number
            rest = words[2:] if word == "LoadObjectLayer" else words[1:]
            # an object's id needs its name after it; the other kinds name
            # the item on a line of its own
            if form >= 4 and rest and is_hex_id(rest[0]) and (kind != "object" or len(rest) > 1):
                item.id = int(rest[0], 16)
                rest = rest[1:]
            if kind == "object":
                item.name = " ".join(rest)
            items.append(item)
        elif word == "FramesPerSecond" and len(words) > 1:
            fps = float(words[1])
        elif item is None:
            continue
        elif word in NAME_WORDS and NAME_WORDS[word] == item.kind:
            item.name = " ".join(words[1:])
        elif word == "ParentItem":
            item.parent = int(words[1], 16)
        elif word in ("PivotPosition", "PivotPoint"):
            item.pivot = tuple(float(w) for w in words[1:4])
        elif word == "Channel":
            channel = int(words[1])
            count = int(lines[i + 1].split()[0])
            keys = []
            for line in lines[i + 2 : i + 2 + count]:
                w = line.split()
                keys.append(Key(float(w[1]), float(w[2]), int(w[3]), [float(x) for x in w[4:10]]))
            behaviours = lines[i + 2 + count].split()
            item.channels[channel] = Envelope(channel, keys, int(behaviours[1]), int(behaviours[2]))
            i += 3 + count
    return form, fps, items


class Refused(Exception):
    def __init__(self, why, names):
        super().__init__(why)
        self.why = why  # "missing", "loop" or "bone"
        self.names = names  # what the message should name besides the item


def chain_of(item, by_id):
    """The item's ancestors and the item, root first; Refused when a parent
    is missing, a bone, or the parents loop."""
    chain = [item]
    while chain[-1].parent is not None:
        parent = by_id.get(chain[-1].parent)
        if parent is None:
            raise Refused("missing", [])
        if parent.kind == "bone":
            raise Refused("bone", [parent.name])
        if parent in chain:
            loop = chain[chain.index(parent) :]
            raise Refused("loop", [it.name for it in loop])
        chain.append(parent)
    return chain[::-1]


def items_by_id(items):
    by_id = {}
    for it in items:
        by_id.setdefault(it.id, it)
    return by_id


def bake_times(chain, rate):
    """The bake's times: the frames k/rate from the first to the last key
    time over channels 0-8 of the chain, and those two times (the bake's
    own rule, asked of the envelope checker with a channel spanning them)."""
    keyed = [e for it in chain for c, e in it.channels.items() if 0 <= c <= 8 and e.keys]
    if not keyed:
        return []
    first = min(e.keys[0].time for e in keyed)
    last = max(e.keys[-1].time for e in keyed)
    span = Envelope(0, [Key(0.0, first, LINEAR, [0.0] * 6), Key(0.0, last, LINEAR, [0.0] * 6)], 0, 0)
    return envelope.bake_times([span], rate)


# ---------------------------------------------------------------- transforms

# An affine transform: the 3 x 4 rows (a bottom row 0 0 0 1 implied).
IDENTITY = (1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0)


def product(a, b):
    a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11 = a
    b0, b1, b2, b3, b4, b5, b6, b7, b8, b9, b10, b11 = b
    return (
        a0 * b0 + a1 * b4 + a2 * b8,
        a0 * b1 + a1 * b5 + a2 * b9,
        a0 * b2 + a1 * b6 + a2 * b10,
        a0 * b3 + a1 * b7 + a2 * b11 + a3,
        a4 * b0 + a5 * b4 + a6 * b8,
        a4 * b1 + a5 * b5 + a6 * b9,
        a4 * b2 + a5 * b6 + a6 * b10,
        a4 * b3 + a5 * b7 + a6 * b11 + a7,
        a8 * b0 + a9 * b4 + a10 * b8,
        a8 * b1 + a9 * b5 + a10 * b9,
        a8 * b2 + a9 * b6 + a10 * b10,
        a8 * b3 + a9 * b7 + a10 * b11 + a11,
    )


def apply(m, x):
    return tuple(m[4 * r] * x[0] + m[4 * r + 1] * x[1] + m[4 * r + 2] * x[2] + m[4 * r + 3] for r in range(3))


def translation(v):
    return (1.0, 0.0, 0.0, v[0], 0.0, 1.0, 0.0, v[1], 0.0, 0.0, 1.0, v[2])


def heading(c, s):  # Ry: +Z to (sin, 0, cos)
    return (c, 0.0, s, 0.0, 0.0, 1.0, 0.0, 0.0, -s, 0.0, c, 0.0)


def pitch(c, s):  # Rx: +Z to (0, -sin, cos)
    return (1.0, 0.0, 0.0, 0.0, 0.0, c, -s, 0.0, 0.0, s, c, 0.0)


def bank(c, s):  # Rz: +X to (cos, sin, 0)
    return (c, -s, 0.0, 0.0, s, c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0)


def scaling(s):
    return (s[0], 0.0, 0.0, 0.0, 0.0, s[1], 0.0, 0.0, 0.0, 0.0, s[2], 0.0)


def absolute(m):
    return tuple(abs(v) for v in m)


def error_product(a, b):
    """a . b where b's bottom row is 0 0 0 0 (a matrix of errors)."""
    c = product(a, b)
    return c[0:3] + (c[3] - a[3],) + c[4:7] + (c[7] - a[7],) + c[8:11] + (c[11] - a[11],)


def room(value):
    """How far the envelope checker lets a channel's value lie from its own."""
    return envelope.ULPS_ALLOWED * math.ulp(max(abs(value.value), value.scale))


def local_transform(values, pivot):
    """T(P) . Ry(h) . Rx(p) . Rz(b) . Scale(S) . T(-V) of the nine channel
    values; its bound, the same products over absolute values with each
    channel at the magnitude its rounding scales with; and how far it moves
    when each channel moves by the room the envelope comparison leaves it."""
    v = [x.value for x in values]
    cos = [math.cos(v[3 + k]) for k in range(3)]
    sin = [math.sin(v[3 + k]) for k in range(3)]
    turns = (heading, pitch, bank)
    rotations = [turns[k](cos[k], sin[k]) for k in range(3)]
    m = translation(v[0:3])
    for r in rotations:
        m = product(m, r)
    m = product(product(m, scaling(v[6:9])), translation([-x for x in pivot]))

    size = [max(abs(x.value), x.scale) for x in values]
    moves = [room(x) for x in values]
    bound = translation(size[0:3])
    for r in rotations:
        bound = product(bound, absolute(r))
    bound = product(product(bound, scaling(size[6:9])), translation([abs(x) for x in pivot]))

    # each turn's derivative has entries of at most its sine and cosine
    turned = (0.0,) * 12
    for k in range(3):
        d = IDENTITY
        for j in range(3):
            d = product(d, absolute(turns[j](sin[j], cos[j]) if j == k else rotations[j]))
        turned = tuple(a + moves[3 + k] * b for a, b in zip(turned, d))
    spin = IDENTITY
    for r in rotations:
        spin = product(spin, absolute(r))
    # linear part: dR . |S| + |R| . dS; translation: dP + (linear part) . |V|
    linear = tuple(
        turned[4 * i + j] * size[6 + j] + spin[4 * i + j] * moves[6 + j] if j < 3 else 0.0
        for i in range(3)
        for j in range(4)
    )
    err = tuple(
        linear[4 * i + j] if j < 3 else moves[i] + sum(linear[4 * i + q] * abs(pivot[q]) for q in range(3))
        for i in range(3)
        for j in range(4)
    )
    return m, bound, err


EMPTY = Envelope(-1, [], 0, 0)


def channel_values(item, time):
    values = []
    for c in range(9):
        e = item.channels.get(c, EMPTY)
        if not e.keys:
            values.append(Value(1.0, 1.0) if c >= 6 else Value(0.0, 0.0))
        else:
            values.append(envelope.envelope_value(e, time))
    return values


ZERO = (0.0,) * 12


def merged(spans):
    """Spans (least, greatest) that overlap joined into one."""
    out = []
    for lo, hi in sorted(spans):
        if out and lo <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], hi))
        else:
            out.append((lo, hi))
    return out


class Transform:
    """M of an item, its rounding bound and the error its channels' room
    gives, and those of its parent (the identity for a root)."""

    def __init__(self, m, bound, err, parent, values):
        self.m, self.bound, self.err, self.parent, self.values = m, bound, err, parent, values


ROOT = Transform(IDENTITY, IDENTITY, ZERO, None, None)


class World:
    """The transforms of one scene's items, evaluated once per time."""

    def __init__(self, items):
        self.items = items
        self.by_id = items_by_id(items)
        self.values = {}
        self.transforms = {}

    def channel_values(self, item, time):
        key = (item.index, time)
        if key not in self.values:
            self.values[key] = channel_values(item, time)
        return self.values[key]

    def transform(self, chain, time, override=None):
        """The Transform of the chain's last item; `override` replaces
        channel values: {(item index, channel): value} (then nothing is
        kept)."""
        if override and not any(index == item.index for index, _ in override for item in chain):
            override = None
        key = (chain[-1].index, time)
        if not override and key in self.transforms:
            return self.transforms[key]
        parent = self.transform(chain[:-1], time, override) if len(chain) > 1 else ROOT
        values = self.channel_values(chain[-1], time)
        if override:
            values = [
                Value(override[(chain[-1].index, c)], v.scale) if (chain[-1].index, c) in override else v
                for c, v in enumerate(values)
            ]
        local, local_bound, local_err = local_transform(values, chain[-1].pivot)
        err = tuple(a + b for a, b in zip(product(parent.err, absolute(local)), error_product(parent.bound, local_err)))
        out = Transform(product(parent.m, local), product(parent.bound, local_bound), err, parent, values)
        if not override:
            self.transforms[key] = out
        return out

    def point(self, chain, time, override=None):
        """The item's point in the scene, how far it may round, and the
        item's Transform."""
        it = self.transform(chain, time, override)
        position = [v.value for v in it.values[0:3]]
        size = [max(abs(v.value), v.scale) for v in it.values[0:3]]
        moves = [room(v) for v in it.values[0:3]]
        bound = apply(it.parent.bound, size)
        err = apply(it.parent.err, [abs(x) for x in position])
        err = [e + sum(it.parent.bound[4 * i + q] * moves[q] for q in range(3)) for i, e in enumerate(err)]
        allowance = [ROUNDING_ULPS * len(chain) * math.ulp(bound[i]) + err[i] for i in range(3)]
        it.unit = [len(chain) * math.ulp(bound[i]) for i in range(3)]
        return apply(it.parent.m, position), allowance, it

    def unsettled(self, chain, time):
        """The channels of the chain whose value another rounding of a time
        (a fold, a 2-D Bezier's parameter) moves beyond their room:
        {(index, channel): [(least, greatest) of each group]}, the value
        itself the first group."""
        found = {}
        for item in chain:
            for c, v in enumerate(self.channel_values(item, time)):
                groups = [(min(g), max(g)) for g in v.others()]
                if any(max(abs(lo - v.value), abs(hi - v.value)) > room(v) for lo, hi in groups):
                    found[(item.index, c)] = merged([(v.value, v.value)] + groups)
        return found


# ---------------------------------------------------------------- decomposition


def column(m, c):
    return (m[c], m[4 + c], m[8 + c])


def length(v):
    return math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])


def determinant(m):
    return (
        m[0] * (m[5] * m[10] - m[6] * m[9])
        - m[1] * (m[4] * m[10] - m[6] * m[8])
        + m[2] * (m[4] * m[9] - m[5] * m[8])
    )


class Decomposition:
    pass


def decompose(it, chain_length):
    """Rotation and scale of the linear part of the Transform's M: the
    scale is the column lengths, X negated when the determinant is
    negative; the unit columns (each column over its scale) give
    p = asin(-z'y), h = atan2(z'x, z'z), b = atan2(x'y, y'y), or at the pole
    b = 0 and h = atan2(-x'z, x'x). Also how far each of them may round,
    and the other readings a rounding may give: the other side of the pole,
    and where the columns lie in a plane (a scale of 0 above), the other
    sign of the determinant."""
    d = Decomposition()
    m = it.m
    columns = [column(m, c) for c in range(3)]
    allowance = [
        ROUNDING_ULPS * chain_length * math.ulp(length(column(it.bound, c))) + length(column(it.err, c))
        for c in range(3)
    ]
    lengths = [length(c) for c in columns]
    det = determinant(m)
    d.scale = [-lengths[0] if det < 0 else lengths[0], lengths[1], lengths[2]]
    d.scale_allowance = allowance
    # a unit column's uncertainty, relative
    d.error = max(allowance[c] / lengths[c] if lengths[c] > 0 else math.inf for c in range(3))
    d.settled = d.error < UNSETTLED
    if not d.settled:
        return d
    sizes = [length(column(it.bound, c)) + allowance[c] for c in range(3)]
    det_room = sum(allowance[c] * math.prod(sizes[j] for j in range(3) if j != c) for c in range(3))
    det_room += 16 * sys.float_info.epsilon * math.prod(sizes)
    signs = [-1.0 if det < 0 else 1.0] + ([1.0 if det < 0 else -1.0] if abs(det) <= det_room else [])
    y, z = ([v / d.scale[c] for v in columns[c]] for c in (1, 2))
    e = d.error + 4 * sys.float_info.epsilon
    zy = max(-1.0, min(1.0, z[1]))
    d.p = math.asin(-zy)
    d.p_allowance = min(e / math.sqrt(max(1 - zy * zy, 1e-300)), math.sqrt(2 * e)) + e
    d.near_pole = abs(abs(z[1]) - POLE) <= 2 * e
    d.pole = abs(z[1]) > POLE
    d.branches = []  # (sign of the X scale, h, its room, b, its room)
    for sign in signs:
        x = [v / (sign * lengths[0]) for v in columns[0]]
        for pole in [d.pole] + ([not d.pole] if d.near_pole else []):
            if pole:
                h, h_room = math.atan2(-x[2], x[0]), e / max(math.hypot(x[2], x[0]), 1e-300)
                b, b_room = 0.0, 0.0
            else:
                h, h_room = math.atan2(z[0], z[2]), e / max(math.hypot(z[0], z[2]), 1e-300)
                b, b_room = math.atan2(x[1], y[1]), e / max(math.hypot(x[1], y[1]), 1e-300)
            d.branches.append((sign, h, h_room, b, b_room))
        if sign == signs[0]:
            # columns at right angles, within their rounding
            d.skew = max(abs(sum(a * b for a, b in zip(u, v))) for u, v in ((x, y), (x, z), (y, z)))
    return d


def unwrapped(raw, room, before):
    """The values `raw` may be written as: moved by whole turns to lie
    nearest `before` (the value written at the time before), or as it is at
    the first time; both turns where the nearest is within rounding of a tie."""
    if before is None:
        if abs(raw) >= math.pi - room:
            return [raw, raw - math.copysign(TURN, raw)]
        return [raw]
    n = round((before - raw) / TURN)
    near = [raw + n * TURN]
    gap = before - near[0]
    if abs(abs(gap) - math.pi) <= room + 8 * math.ulp(TURN + abs(before)):
        near.append(near[0] + math.copysign(TURN, gap))
    return near


def angle_matches(got, raw, room, before):
    for want in unwrapped(raw, room, before):
        slack = room + 8 * math.ulp(max(abs(want), abs(got), 1.0)) * (2 + abs(round(want / TURN)))
        if abs(got - want) <= slack:
            return True
    return False


def decomposition_matches(d, got, before, extra=(0.0,) * 6):
    """Whether the tool's channels 3-8 `got` at one time are `d`, each angle
    unwrapped against the tool's own value `before` (or None at the first),
    each value given `extra` room besides its own."""
    h, p, b, sx, sy, sz = got
    rooms = [a + e for a, e in zip(d.scale_allowance, extra[3:])]
    # a scale near zero: no rotation is settled, and no sign of X
    for c, s in enumerate((sx, sy, sz)):
        if abs(abs(s) - abs(d.scale[c])) > rooms[c]:
            return False
    if not d.settled:
        return True
    if abs(p - d.p) > d.p_allowance + extra[1]:
        return False
    for sign, bh, h_room, bb, b_room in d.branches:
        if (
            abs(sx - sign * abs(d.scale[0])) <= rooms[0]
            and angle_matches(h, bh, h_room + extra[0], before and before[0])
            and angle_matches(b, bb, b_room + extra[2], before and before[2])
        ):
            return True
    return False


# ---------------------------------------------------------------- scenes written


class Spec:
    """An item of a scene to write."""

    def __init__(self, kind, name, word=None):
        self.kind = kind  # object, light, camera, bone
        self.word = word or {"object": "AddNullObject", "light": "AddLight", "camera": "AddCamera", "bone": "AddBone"}[kind]
        self.name = name
        self.id = None  # written from format 4 on, unless None
        self.parent = None  # the id written on ParentItem, or None
        self.pivot = None  # (x, y, z), or None for no line
        self.pivot_word = "PivotPosition"
        self.parent_early = False  # ParentItem before the motion rather than after
        self.pivot_early = False
        self.envelopes = []

    def set(self, channel, value):
        """A channel of one key at time 0."""
        self.envelopes = [e for e in self.envelopes if e.channel != channel]
        self.envelopes.append(Envelope(channel, [Key(float(value), 0.0, LINEAR, [0.0] * 6)], CONSTANT, CONSTANT))
        self.envelopes.sort(key=lambda e: e.channel)
        return self


def item_text(spec, form):
    lines = []
    written_id = ["%08X" % spec.id] if form >= 4 and spec.id is not None else []
    motion = {"object": "ObjectMotion", "light": "LightMotion", "camera": "CameraMotion", "bone": "BoneMotion"}
    if spec.word == "LoadObjectLayer":
        lines.append(" ".join(["LoadObjectLayer", "1"] + written_id + ["Objects/%s.lwo" % spec.name]))
    elif spec.word == "LoadObject":
        lines.append(" ".join(["LoadObject"] + written_id + ["Objects/%s.lwo" % spec.name]))
    elif spec.word == "AddNullObject":
        lines.append(" ".join(["AddNullObject"] + written_id + [spec.name]))
    else:
        lines.append(" ".join([spec.word] + written_id))
        lines.append("%sName %s" % (spec.kind.capitalize(), spec.name))
    lines.append("Show%s 6 3" % spec.kind.capitalize())
    placed = []
    if spec.pivot is not None:
        placed.append((spec.pivot_early, "%s %s" % (spec.pivot_word, " ".join(envelope.number(v) for v in spec.pivot))))
    if spec.parent is not None:
        placed.append((spec.parent_early, "ParentItem %08X" % spec.parent))
    lines += [line for early, line in placed if early]
    lines.append(motion[spec.kind])
    # the channel blocks as the envelope checker writes them, less its header
    lines += envelope.motion_text(spec.envelopes).split("\n")[3:-1]
    lines += [line for early, line in placed if not early]
    lines.append("")
    return lines


def scene_text(specs, form, fps=30.0, crlf=False):
    lines = ["LWSC", str(form), "", "FirstFrame 0", "LastFrame 60", "FrameStep 1"]
    if fps is not None:
        lines.append("FramesPerSecond %s" % envelope.number(fps).removesuffix(".0"))
    lines.append("")
    for spec in specs:
        lines += item_text(spec, form)
    return ("\r\n" if crlf else "\n").join(lines) + ("\r\n" if crlf else "\n")


# ---------------------------------------------------------------- worked by hand

HALF_TURN = math.pi / 2


def null(name, id=None, parent=None, pivot=None, pivot_word="PivotPosition", word="AddNullObject", **channels):
    spec = Spec("object", name, word)
    spec.id, spec.parent, spec.pivot, spec.pivot_word = id, parent, pivot, pivot_word
    names = {"x": 0, "y": 1, "z": 2, "h": 3, "p": 4, "b": 5, "sx": 6, "sy": 7, "sz": 8}
    for k, v in channels.items():
        spec.set(names[k], v)
    return spec


def light(name, id=None, parent=None, **channels):
    spec = null(name, id, parent, **channels)
    spec.kind, spec.word = "light", "AddLight"
    return spec


def bone(name, id=None, parent=None, **channels):
    spec = null(name, id, parent, **channels)
    spec.kind, spec.word = "bone", "AddBone"
    return spec


def ramp(spec, channel, v0, v1):
    """A linear channel from v0 at time 0 to v1 at time 1."""
    keys = [Key(float(v0), 0.0, LINEAR, [0.0] * 6), Key(float(v1), 1.0, LINEAR, [0.0] * 6)]
    spec.envelopes = sorted([e for e in spec.envelopes if e.channel != channel] + [Envelope(channel, keys, 1, 1)],
                            key=lambda e: e.channel)
    return spec


# (what, format, items, fps, item, {time: (x, y, z)}, {time: (h, p, b, sx, sy, sz)})
# An item's id is written (from format 4 on) where it is given. The turns
# are worked out from the columns the rule's three rotations give; None asks
# for a finite number only. Compared to HAND_ROOM (points) and 1e-9 (turns).
HAND_ROOM = 1e-12
HAND_ROWS = [
    ("heading 90: +Z turns to +X", 5,
     [null("Turn", 0x10000000, h=HALF_TURN), null("Rider", 0x10000001, 0x10000000, z=1)], 30, "Rider",
     {0.0: (1, 0, 0)}, {0.0: (HALF_TURN, 0, 0, 1, 1, 1)}),
    ("pitch 90: +Z turns down to -Y; straight down, b = 0", 5,
     [null("Turn", 0x10000000, p=HALF_TURN), null("Rider", 0x10000001, 0x10000000, z=1)], 30, "Rider",
     {0.0: (0, -1, 0)}, {0.0: (0, HALF_TURN, 0, 1, 1, 1)}),
    ("bank 90: +X turns to +Y", 5,
     [null("Turn", 0x10000000, b=HALF_TURN), null("Rider", 0x10000001, 0x10000000, x=1)], 30, "Rider",
     {0.0: (0, 1, 0)}, {0.0: (0, 0, HALF_TURN, 1, 1, 1)}),
    ("a pivot: the parent turns about it; the parent's own point is its position", 5,
     [null("Turn", 0x10000000, pivot=(1, 0, 0), x=0.5, h=HALF_TURN),
      null("Rider", 0x10000001, 0x10000000, x=2)], 30, "Rider",
     {0.0: (0.5, 0, -1)}, {0.0: (HALF_TURN, 0, 0, 1, 1, 1)}),
    ("the parent of a pivot: its point is where the pivot is", 5,
     [null("Turn", 0x10000000, pivot=(1, 0, 0), x=0.5, h=HALF_TURN)], 30, "Turn",
     {0.0: (0.5, 0, 0)}, {0.0: (HALF_TURN, 0, 0, 1, 1, 1)}),
    ("an older PivotPoint, format 3", 3,
     [null("Turn", pivot=(1, 0, 0), pivot_word="PivotPoint", x=0.5, h=HALF_TURN),
      null("Rider", parent=0x10000000, x=2)], 30, "Rider",
     {0.0: (0.5, 0, -1)}, {0.0: (HALF_TURN, 0, 0, 1, 1, 1)}),
    ("an uneven, negative scale", 5,
     [null("Grow", 0x10000000, sx=-2, sy=3, sz=0.5), null("Rider", 0x10000001, 0x10000000, x=1, y=1, z=1)], 30,
     "Rider", {0.0: (-2, 3, 0.5)}, {0.0: (0, 0, 0, -2, 3, 0.5)}),
    ("a mirrored parent: X negated, the bank turns the other way", 5,
     [null("Mirror", 0x10000000, sx=-1), null("Rider", 0x10000001, 0x10000000, b=0.5)], 30, "Rider",
     {0.0: (0, 0, 0)}, {0.0: (0, 0, -0.5, -1, 1, 1)}),
    ("a chain three deep, written child first (format 3, implicit ids)", 3,
     [null("Tip", parent=0x10000001, x=1), null("Arm", parent=0x10000002, z=2, sx=2, sy=2, sz=2),
      null("Base", x=1, h=HALF_TURN)], 30, "Tip",
     {0.0: (3, 0, -2)}, {0.0: (HALF_TURN, 0, 0, 2, 2, 2)}),
    ("explicit ids taken as written, not counted", 5,
     [null("First", 0x10000007, x=5), null("Second", 0x10000000, y=1), null("Rider", 0x10000001, 0x10000000, x=1)],
     30, "Rider", {0.0: (1, 1, 0)}, {0.0: (0, 0, 0, 1, 1, 1)}),
    ("an id after the layer number; a light under an object", 4,
     [null("Hull", 0x10000003, word="LoadObjectLayer", y=2, h=HALF_TURN),
      light("Lamp", 0x20000000, 0x10000003, z=1, p=0.25)], 30, "Lamp",
     {0.0: (1, 2, 0)}, {0.0: (HALF_TURN, 0.25, 0, 1, 1, 1)}),
    ("implicit ids count each kind apart (format 3): the second light", 3,
     [light("Lamp0"), null("Mast", y=4), light("Lamp1", x=3), null("Rider", parent=0x20000001, y=1)], 30, "Rider",
     {0.0: (3, 1, 0)}, {0.0: (0, 0, 0, 1, 1, 1)}),
    ("channels the parent lacks: scale 1, not 0", 5,
     [null("Bare", 0x10000000, x=1), null("Rider", 0x10000001, 0x10000000, z=1)], 30, "Rider",
     {0.0: (1, 0, 1)}, {0.0: (0, 0, 0, 1, 1, 1)}),
    ("straight up: b = 0 and h takes the bank", 5,
     [null("Up", 0x10000000, h=0.3, p=HALF_TURN, b=0.2)], 30, "Up",
     {0.0: (0, 0, 0)}, {0.0: (0.1, HALF_TURN, 0, 1, 1, 1)}),
    ("straight down: b = 0 and h takes the bank", 5,
     [null("Down", 0x10000000, h=0.3, p=-HALF_TURN, b=0.2)], 30, "Down",
     {0.0: (0, 0, 0)}, {0.0: (0.5, -HALF_TURN, 0, 1, 1, 1)}),
    ("near straight up: the angles as keyed", 5,
     [null("Near", 0x10000000, h=0.3, p=HALF_TURN - 1e-4, b=0.2)], 30, "Near",
     {0.0: (0, 0, 0)}, {0.0: (0.3, HALF_TURN - 1e-4, 0.2, 1, 1, 1)}),
    ("over the top: pitch past 90 read as a turned heading and bank", 5,
     [null("Over", 0x10000000, h=0.2, p=2, b=0.1)], 30, "Over",
     {0.0: (0, 0, 0)}, {0.0: (0.2 - math.pi, math.pi - 2, 0.1 - math.pi, 1, 1, 1)}),
    ("a parent scaled to nothing: its point, scale 0, any finite turn", 5,
     [null("Gone", 0x10000000, x=1, y=2, z=3, h=0.5, sx=0, sy=0, sz=0), null("Rider", 0x10000001, 0x10000000, x=5)],
     30, "Rider", {0.0: (1, 2, 3)}, {0.0: (None, None, None, 0, 0, 0)}),
    ("turn by turn: heading and bank past a half turn stay continuous", 5,
     [ramp(ramp(null("Spin"), 3, 0, 10), 5, 0, -10)], 10, "Spin",
     {k / 10: (0, 0, 0) for k in range(11)}, {k / 10: (k, 0, -k, 1, 1, 1) for k in range(11)}),
]

# (what, format, items, refused item, reason, names the message gives,
#  an item of the same scene that still works)
REFUSED_ROWS = [
    ("a parent not in the scene", 5,
     [null("Lost", 0x10000000, 0x10000009, x=1), null("Fine", 0x10000001, x=2)], "Lost", "missing",
     ["Lost", "ParentItem"], "Fine"),
    ("its own parent", 5,
     [null("Self", 0x10000000, 0x10000000, x=1), null("Fine", 0x10000001, x=2)], "Self", "loop", ["Self"], "Fine"),
    ("a loop of two, and a child of it", 3,
     [null("Ping", parent=0x10000001, x=1), null("Pong", parent=0x10000000, x=1),
      null("Kid", parent=0x10000000, x=1), null("Fine", x=2)], "Kid", "loop", ["Kid", "Ping", "Pong"], "Fine"),
    ("a bone as the parent", 5,
     [null("Body", 0x10000000, x=1), bone("Shin", 0x40000000, 0x10000000, y=1),
      null("Sock", 0x10000001, 0x40000000, x=1)], "Sock", "bone", ["Sock", "Shin"], "Body"),
]


def check_hand_rows(tool, work):
    """The rows worked out by hand: this evaluator gives them, and, given the
    tool, so does the tool. Returns the problems."""
    problems = []
    for what, form, specs, fps, name, points, turns in HAND_ROWS:
        text = scene_text(specs, form, fps)
        _, _, items = read_scene(text)
        world = World(items)
        item = next(it for it in items if selection_name(it) == name)
        try:
            chain = chain_of(item, world.by_id)
        except Refused as refusal:
            problems.append("%s: this checker refuses %s (%s)" % (what, name, refusal.why))
            continue
        times = bake_times(chain, fps)
        if times != sorted(points):
            problems.append("%s: this checker's times %r" % (what, times))
            continue
        before = None
        for t in times:
            point, _, it = world.point(chain, t)
            if max(abs(a - b) for a, b in zip(point, points[t])) > HAND_ROOM:
                problems.append("%s: this checker's point at %r is %r" % (what, t, point))
            d = decompose(it, len(chain))
            if None in turns[t]:
                if d.settled or d.scale != [0.0] * 3:
                    problems.append("%s: this checker settles a rotation at %r" % (what, t))
            elif not decomposition_matches(d, turns[t], before):
                problems.append("%s: this checker's turns at %r are not %r" % (what, t, turns[t]))
            before = turns[t]
        if tool is None:
            continue
        path = os.path.join(work, "hand.lws")
        with open(path, "w", newline="") as f:
            f.write(text)
        got = run_world(tool, name, path, None, os.path.join(work, "hand.mot"))
        if got.problem:
            problems.append("%s: %s" % (what, got.problem))
            continue
        for k, t in enumerate(times):
            if max(abs(a - b) for a, b in zip(got.points[k], points[t])) > HAND_ROOM:
                problems.append("%s: the tool's point at %r is %r, not %r" % (what, t, got.points[k], points[t]))
            tool_turns = [got.channels[c][k].value for c in range(3, 9)]
            if not all(math.isfinite(a) if b is None else abs(a - b) <= 1e-9 for a, b in zip(tool_turns, turns[t])):
                problems.append("%s: the tool's turns at %r are %r, not %r" % (what, t, tool_turns, turns[t]))
    for what, form, specs, name, why, names, fine in REFUSED_ROWS:
        text = scene_text(specs, form)
        _, _, items = read_scene(text)
        by_id = items_by_id(items)
        item = next(it for it in items if selection_name(it) == name)
        try:
            chain_of(item, by_id)
            problems.append("%s: this checker does not refuse %s" % (what, name))
        except Refused as refusal:
            if refusal.why != why or not set(refusal.names) <= set(names):
                problems.append("%s: this checker refuses %s for %s %r" % (what, name, refusal.why, refusal.names))
        if tool is None:
            continue
        path = os.path.join(work, "refused.lws")
        with open(path, "w", newline="") as f:
            f.write(text)
        problems += check_refused(tool, path, name, names, work)
        if run_world(tool, fine, path, None, None).problem:
            problems.append("%s: the scene's other item %s no longer works" % (what, fine))
    return problems


# ---------------------------------------------------------------- the tool


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


class ToolRun:
    def __init__(self):
        self.problem = None
        self.points = []
        self.channels = {}  # channel: its baked envelope's keys
        self.message = ""


def run_world(tool, name, scene, fps, baked, read_back=True):
    """--world, and (given a file name) the world bake and (if `read_back`)
    the command's reading of it."""
    out = ToolRun()
    rate = ["--fps", envelope.number(fps)] if fps is not None else []
    world = run([tool, "--world", name, scene] + rate)
    if world.returncode != 0:
        out.problem = "--world %s failed (%d): %s" % (name, world.returncode, world.stderr.strip())
        return out
    out.points = envelope.points_of(world.stdout)
    if baked is None:
        return out
    bake = run([tool, "--extract", name, scene, baked, "--bake", "--world"] + rate)
    if bake.returncode != 0:
        out.problem = "--extract %s --bake --world failed (%d): %s" % (name, bake.returncode, bake.stderr.strip())
        return out
    out.message = bake.stdout + bake.stderr
    with open(baked) as f:
        written = envelope.read_motion(f.read())
    if [e.channel for e in written] != list(range(9)):
        out.problem = "the world bake of %s has channels %s" % (name, [e.channel for e in written])
        return out
    out.channels = {e.channel: e.keys for e in written}
    out.behaviours = [(e.pre, e.post) for e in written]
    if not read_back:
        return out
    command = run([tool, baked])
    if command.returncode != 0 or envelope.points_of(command.stdout) != out.points:
        out.problem = "the command's reading of the world bake of %s is not the --world path" % name
    return out


def check_refused(tool, scene, name, names, work):
    """The item is refused by --world and by the world bake, which writes
    nothing; the message names what `names` holds."""
    problems = []
    baked = os.path.join(work, "refused.mot")
    if os.path.exists(baked):
        os.remove(baked)
    for args in ([tool, "--world", name, scene], [tool, "--extract", name, scene, baked, "--bake", "--world"]):
        got = run(args)
        if got.returncode not in (1, 2) or got.stdout.strip() and args[1] == "--world":
            problems.append("%s: exit %d, stdout %r" % (" ".join(args[1:3]), got.returncode, got.stdout[:80]))
        missing = [n for n in names if n.lower() not in got.stderr.lower()]
        if missing:
            problems.append("%s: the message does not name %s: %r" % (" ".join(args[1:3]), missing, got.stderr.strip()))
    if os.path.exists(baked):
        problems.append("the world bake of refused %s wrote a file" % name)
    return problems


def selection_name(item):
    """The name the tool takes for the item: an object's file name without
    its folder and extension."""
    if item.kind == "object" and item.name.startswith("Objects/"):
        return item.name[len("Objects/") :].removesuffix(".lwo")
    return item.name


# ---------------------------------------------------------------- random scenes

SCALE, PITCH = 6, 4
# Scales seldom reset to 0 or run on past their keys: no rotation is settled there.
SCALE_BEHAVIOURS = (
    [CONSTANT] * 60 + [envelope.REPEAT] * 15 + [envelope.OSCILLATE] * 15 + [envelope.OFFSET_REPEAT] * 6
    + [envelope.LINEAR_BEHAVIOUR] * 9 + [envelope.RESET]
)
POLE_PITCHES = [HALF_TURN, -HALF_TURN, HALF_TURN - 1e-7, -HALF_TURN + 1e-7, HALF_TURN - 1.4142e-6, HALF_TURN - 3e-6]


def random_channels(rng, rate, base, kind, root):
    envelopes = []
    # scales: none, the same on every axis (columns at right angles), or uneven
    scales = rng.choice(["none", "even", "even", "uneven", "uneven", "uneven"])
    for c in range(6 if kind == "camera" and rng.random() < 0.5 else 9):
        if rng.random() < 0.12 and not (c >= SCALE and scales == "even"):
            continue  # the item lacks this channel
        keys = envelope.random_keys(rng, rate, base)
        if c >= SCALE:
            if scales == "none":
                continue
            if scales == "even" and c > SCALE:
                envelopes.append(Envelope(c, envelopes[-1].keys, envelopes[-1].pre, envelopes[-1].post))
                continue
            # scales of either sign, mostly away from zero
            sign = -1 if rng.random() < 0.15 else 1
            for k in keys:
                k.value = sign * (0.3 + abs(k.value) * 0.4)
        elif c == PITCH and keys and rng.random() < (0.4 if root else 0.1):
            # straight up or down, or about it
            value = rng.choice(POLE_PITCHES)
            for k in keys:
                k.value, k.shape = value, rng.choice([envelope.TCB, LINEAR, envelope.STEPPED])
        behaviours = SCALE_BEHAVIOURS if c >= SCALE else range(6)
        envelopes.append(Envelope(c, keys, rng.choice(behaviours), rng.choice(behaviours)))
    return envelopes


def random_spec(rng, kind, serial):
    prefix = {"object": "obj", "light": "lgt", "camera": "cam", "bone": "bon"}[kind]
    spec = Spec(kind, "%s%02dq" % (prefix, serial))
    if kind == "object":
        spec.word = rng.choice(["LoadObjectLayer", "LoadObject", "AddNullObject", "AddNullObject"])
        if spec.word == "AddNullObject":
            spec.name = "nul%02dq" % serial
    if rng.random() < 0.5:
        spec.pivot = tuple(round(rng.uniform(-2, 2), 3) for _ in range(3))
    spec.pivot_word = rng.choice(["PivotPosition", "PivotPosition", "PivotPoint"])
    spec.pivot_early, spec.parent_early = rng.random() < 0.5, rng.random() < 0.2
    spec.parent_spec = None
    return spec


def random_scene(rng, n):
    """Items in a forest with one chain one to seven items long, now and
    then a chain the tool must refuse; written in random order. The format,
    the line ends and the refused chain take turns with the scene's number
    `n`, so that a short run meets each."""
    form = (3, 4, 5)[n % 3]
    crlf = n // 3 % 2 == 1
    rate = rng.choice([30.0, 30.0, 24.0, 25.0, 29.97, 12.5, 7.5])
    base = rng.choice([0.0, 0.0, 0.0, 0.0, 0.0, 97.3, -512.25, 3600.1])
    serial = iter(range(100))

    def new(parent, kind=None):
        kind = kind or rng.choice(["object", "object", "object", "light", "camera"])
        spec = random_spec(rng, kind, next(serial))
        spec.envelopes = random_channels(rng, rate, base, kind, parent is None)
        spec.parent_spec = parent
        specs.append(spec)
        return spec

    specs = []
    for k in range(rng.randint(1, 7)):
        new(specs[-1] if k > 0 else None)
    for _ in range(rng.randint(0, 4)):
        new(rng.choice([None, None] + specs))
    broken = ("none", "missing", "loop", "none", "self", "bone")[n % 6]
    if broken == "bone" and form < 4:
        broken = "missing"
    if broken == "missing":
        new("missing")
    elif broken == "self":
        lone = new("missing")
        lone.parent_spec = lone
    elif broken == "loop":
        ring = [new("missing") for _ in range(rng.randint(2, 3))]
        for k, spec in enumerate(ring):
            spec.parent_spec = ring[k - 1]
        new(ring[0])
    elif broken == "bone":
        shin = new(new(None, "object"), "bone")
        new(shin)
    rng.shuffle(specs)

    # ids: counted per kind in file order; from format 4 on written, as
    # counted (some left out) or as other numbers of their kind
    counts = {}
    written = rng.choice(["counted", "some", "other"]) if form >= 4 else "none"
    numbers = {kind: rng.sample(range(40), 40) for kind in KIND_DIGIT}
    for spec in specs:
        number = counts.get(spec.kind, 0)
        counts[spec.kind] = number + 1
        if written == "other":
            number = numbers[spec.kind][number]
        spec.id = (KIND_DIGIT[spec.kind] << 28) | number
        spec.write_id = written == "counted" or written == "other" or (written == "some" and rng.random() < 0.7)
    for spec in specs:
        target = spec.parent_spec
        spec.parent = None if target is None else 0x1000FACE if target == "missing" else target.id
    for spec in specs:
        if not spec.write_id:
            spec.id, spec.written_id = None, spec.id
        else:
            spec.written_id = spec.id
    fps_in_scene = rng.choice([rate, rate, rate, None]) if rate != 30.0 else rng.choice([30.0, None])
    fps_option = None
    if fps_in_scene is None and rate != 30.0 or rng.random() < 0.15:
        fps_option = rate
    return specs, form, fps_in_scene, fps_option, crlf


def intended_parents(specs, items):
    """Problems of this checker's reading of the scene it wrote: every item
    read with the parent it was written with."""
    by_id = items_by_id(items)
    by_name = {it.name if it.kind != "object" else selection_name(it): it for it in items}
    problems = []
    for spec in specs:
        item = by_name.get(spec.name)
        if item is None or item.id != spec.written_id:
            problems.append("this checker reads %s with another id" % spec.name)
            continue
        target = spec.parent_spec
        parent = by_id.get(item.parent) if item.parent is not None else None
        if (target is None) != (item.parent is None) or (
            isinstance(target, Spec) and (parent is None or selection_name(parent) != target.name)
        ):
            problems.append("this checker reads %s with another parent" % spec.name)
    return problems


class Tally:
    def __init__(self):
        self.items = 0
        self.refused = 0
        self.values = 0
        self.exact = 0
        self.close = 0
        self.moved = 0
        self.turns = 0
        self.unsettled = 0
        self.poles = 0
        self.worst = 0.0  # the largest difference, in ulps of the bound per chain item
        self.channel_rounding = 0  # beyond that, within the channels' own rounding
        self.depths = set()
        self.refusals = set()
        self.forms = set()


def point_within(point, allowance, got):
    return all(abs(a - b) <= r for a, b, r in zip(point, got, allowance))


def tally_point(tally, point, unit, got):
    for a, b, u in zip(point, got, unit):
        tally.values += 1
        tally.exact += a == b
        if abs(a - b) <= ROUNDING_ULPS * u:
            tally.worst = max(tally.worst, abs(a - b) / u)
        else:
            tally.channel_rounding += 1


def expected_turns(d, before):
    """Heading, pitch, bank and scale as they should be written after the
    tool's `before`: the first branch, each angle at its nearest turn."""
    _, h, _, b, _ = d.branches[0]
    return [unwrapped(h, 0, before and before[0])[0], d.p, unwrapped(b, 0, before and before[2])[0]] + d.scale


def moved_within(world, chain, time, got_point, got_turns, before):
    """Whether the tool's point and turns are what another rounding of the
    time gives, where a channel of the chain lies at a jump or on a flat
    2-D Bezier. Such a channel may lie anywhere in one of the spans its
    values take (the envelope checker's rule), taken to first order about
    the span's middle: each channel moved alone to the span's ends, the
    moves added. Where a span is wide (across a jump, where the first
    order falls short), also with the channel at either end."""
    unsettled = world.unsettled(chain, time)
    if not unsettled:
        return False
    places = list(unsettled)
    tries = [[[span for span in unsettled[p]] for p in places]]
    ends = []
    for p in places:
        spans = []
        for lo, hi in unsettled[p]:
            wide = hi - lo > 1e-9 * max(1.0, abs(lo), abs(hi))
            spans += [(lo, lo), (hi, hi)] if wide else [(lo, hi)]
        ends.append(spans)
    tries.append(ends)
    for choices in tries:
        if math.prod(len(c) for c in choices) > 256:
            continue
        for spans in itertools.product(*choices):
            if spans_match(world, chain, time, dict(zip(places, spans)), got_point, got_turns, before):
                return True
    return False


def spans_match(world, chain, time, spans, got_point, got_turns, before):
    """Whether the tool's point and turns lie where the channels in `spans`
    ({place: (least, greatest)}) put them, to first order."""
    middle = {p: (lo + hi) / 2 for p, (lo, hi) in spans.items()}
    point, allowance, it = world.point(chain, time, middle)
    d = decompose(it, len(chain))
    turns = expected_turns(d, before) if d.settled else None
    point_room, turns_room = list(allowance), [0.0] * 6
    for p, (lo, hi) in spans.items():
        if lo == hi:
            continue
        for end in (lo, hi):
            other, _, other_it = world.point(chain, time, {**middle, p: end})
            point_room = [r + abs(a - b) for r, a, b in zip(point_room, point, other)]
            od = decompose(other_it, len(chain))
            if turns and od.settled:
                turns_room = [r + abs(a - b) for r, a, b in zip(turns_room, turns, expected_turns(od, turns))]
    return all(abs(point[i] - got_point[i]) <= point_room[i] for i in range(3)) and decomposition_matches(
        d, got_turns, before, turns_room
    )


def check_item(tool, world, chain, rate, fps_option, scene, work, tally, read_back):
    """Returns the problems of one item's --world path and world bake."""
    item = chain[-1]
    name = selection_name(item)
    times = bake_times(chain, rate)
    if not times:
        return []
    tally.items += 1
    got = run_world(tool, name, scene, fps_option, os.path.join(work, "world.mot"), read_back)
    if got.problem:
        return [got.problem]
    if len(got.points) != len(times):
        return ["%s: --world gave %d points for %d bake times" % (name, len(got.points), len(times))]
    problems = []
    for c in range(9):
        keys = got.channels[c]
        if [k.time for k in keys] != times:
            return problems + ["%s: channel %d baked at other times" % (name, c)]
        if any(k.shape != LINEAR for k in keys) or got.behaviours[c] != (CONSTANT, CONSTANT):
            problems.append("%s: channel %d not linear keys with constant behaviours" % (name, c))
        if any(not math.isfinite(k.value) for k in keys):
            problems.append("%s: channel %d holds a value that is not finite" % (name, c))
    for k in range(len(times)):
        if tuple(got.channels[c][k].value for c in range(3)) != got.points[k]:
            problems.append("%s: channels 0-2 at %r are not the --world point" % (name, times[k]))
            break
    skew = 0.0
    settled_everywhere = True
    before = None
    for k, t in enumerate(times):
        if len(problems) > 4:
            break
        point, allowance, it = world.point(chain, t)
        turns = [got.channels[c][k].value for c in range(3, 9)]
        d = decompose(it, len(chain))
        tally.turns += 1
        if not d.settled:
            tally.unsettled += 1
            settled_everywhere = False
        else:
            tally.poles += d.pole
            skew = max(skew, d.skew)
        point_ok = point_within(point, allowance, got.points[k])
        turns_ok = decomposition_matches(d, turns, before)
        if point_ok and turns_ok:
            tally_point(tally, point, it.unit, got.points[k])
        elif moved_within(world, chain, t, got.points[k], turns, before):
            tally.moved += 1
        else:
            if not point_ok:
                problems.append("%s at %r: the point in the scene is %r, the tool gives %r" % (name, t, point, got.points[k]))
            if not turns_ok:
                want = expected_turns(d, before) if d.settled else d.scale
                problems.append("%s at %r: heading, pitch, bank, scale %r, the tool gives %r" % (name, t, want, turns))
        before = turns[:3]
    # the bake's message when the columns are not at right angles
    says = "nearest" in got.message.lower()
    if settled_everywhere and skew > 1e-6 and not says:
        problems.append("%s: columns up to %.3g from right angles, and the message does not say so" % (name, skew))
    if settled_everywhere and skew < 1e-10 and says:
        problems.append("%s: columns at right angles, and the message speaks of the nearest" % name)
    return problems


def check_scene(tool, rng, n, work, tally):
    """Returns the scene's text, the option --fps given, and its problems."""
    specs, form, fps_in_scene, fps_option, crlf = random_scene(rng, n)
    text = scene_text(specs, form, fps_in_scene, crlf)
    tally.forms.add("%d %s" % (form, "CR LF" if crlf else "LF"))
    _, fps_read, items = read_scene(text)
    problems = intended_parents(specs, items)
    if problems:
        return text, fps_option, problems
    scene = os.path.join(work, "scene.lws")
    with open(scene, "w", newline="") as f:
        f.write(text)
    rate = fps_option or fps_read or 30.0
    world = World(items)
    chains, refused = [], []
    for item in items:
        if item.kind == "bone":
            continue
        try:
            chains.append(chain_of(item, world.by_id))
        except Refused as refusal:
            refused.append((item, refusal))
    # Three items of the scene are followed: the deepest (its world bake also
    # read by the command), one of middle depth and the shallowest; two of
    # those refused are tried. Each runs the tool two or three times.
    chains.sort(key=len, reverse=True)
    picked = [chains[i] for i in sorted(set([0, len(chains) // 2, len(chains) - 1]))] if chains else []
    for n, chain in enumerate(picked):
        tally.depths.add(len(chain))
        problems += check_item(tool, world, chain, rate, fps_option, scene, work, tally, read_back=n == 0)
    for item, refusal in refused[:2]:
        tally.refused += 1
        tally.refusals.add(refusal.why)
        problems += check_refused(tool, scene, selection_name(item), [selection_name(item)] + refusal.names, work)
    return text, fps_option, problems


def main(argv):
    if argv[1:] == ["--self-test"]:
        problems = check_hand_rows(None, None)
        for p in problems:
            print(p)
        print("rows worked by hand: %d, refused chains: %d, %d problems" % (len(HAND_ROWS), len(REFUSED_ROWS), len(problems)))
        return 1 if problems else 0
    tool = argv[1]
    scenes, seed, keep, verbose = 40, 23, None, False
    i = 2
    while i < len(argv):
        if argv[i] == "--scenes":
            scenes = int(argv[i + 1])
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
    bad = 0
    with tempfile.TemporaryDirectory() as work:
        hand = check_hand_rows(tool, work)
        for p in hand:
            print(p)
        for n in range(scenes):
            text, fps_option, problems = check_scene(tool, rng, n, work, tally)
            if not problems:
                continue
            bad += 1
            fps = "" if fps_option is None else "_fps%s" % envelope.number(fps_option)
            if keep:
                os.makedirs(keep, exist_ok=True)
                with open(os.path.join(keep, "seed%d_scene%d%s.lws" % (seed, n, fps)), "w", newline="") as f:
                    f.write(text)
            if verbose or bad <= 5:
                print("scene %d%s:" % (n, fps))
                for p in problems[:6]:
                    print("  " + p)
    print(
        "%d scenes, seed %d (formats %s; chains %s items long; refused: %s): %d items followed, %d refused; "
        "%d coordinates, %d bit for bit, %d more within %d ulps of the bound per chain item (the largest %.3g), "
        "%d more within the channels' own rounding; %d times decomposed, %d at the pole, %d with a scale near "
        "zero; %d times at a jump or flat span that another rounding of the time explains; %d scenes failed"
        % (scenes, seed, ", ".join(sorted(tally.forms)), sorted(tally.depths), ", ".join(sorted(tally.refusals)),
           tally.items, tally.refused, tally.values, tally.exact, tally.values - tally.exact - tally.channel_rounding,
           ROUNDING_ULPS, tally.worst, tally.channel_rounding, tally.turns, tally.poles, tally.unsettled,
           tally.moved, bad)
    )
    print("rows worked by hand: %d, refused chains: %d, %d problems" % (len(HAND_ROWS), len(REFUSED_ROWS), len(hand)))
    return 1 if bad or hand else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
