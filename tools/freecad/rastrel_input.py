"""Scripted and interactive input of the Rastrel bridge.

The script syntax is the reference CAD host's: "point X Y [Z]", "esc",
"enter", "reset", "wait MS", one per line or separated by ";", with empty
lines and "#" comments skipped. Points are drawing coordinates. A typed
point is "X,Y[,Z]" or "X Y [Z]", east first, as the reference host takes
it in its command line.
"""

import math
import re

POINT, ESC, ENTER, RESET, WAIT = "point", "esc", "enter", "reset", "wait"

_LINE_SPLIT = re.compile(r"\r\n|\n|\r|;")
_WORD_SPLIT = re.compile(r"[\s,]+")


class InputEvent:
    __slots__ = ("kind", "x", "y", "z", "wait_ms")

    def __init__(self, kind, x=0.0, y=0.0, z=0.0, wait_ms=0):
        self.kind = kind
        self.x, self.y, self.z = x, y, z
        self.wait_ms = wait_ms

    def describe(self):
        if self.kind == POINT:
            return "point %.6f %.6f %.6f" % (self.x, self.y, self.z)
        if self.kind == WAIT:
            return "wait %d" % self.wait_ms
        return self.kind


def _number(word):
    value = float(word)  # ValueError for anything that is not a number
    if not math.isfinite(value):
        raise ValueError(word)
    return value


def parse_input_script(text):
    """The events of a script; ValueError("line N: not an input event: ...")."""
    events = []
    for index, raw in enumerate(_LINE_SPLIT.split(text)):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        words = [w for w in _WORD_SPLIT.split(line) if w]
        verb = words[0].lower() if words else ""
        try:
            if verb == POINT and len(words) in (3, 4):
                z = _number(words[3]) if len(words) == 4 else 0.0
                events.append(InputEvent(POINT, _number(words[1]), _number(words[2]), z))
            elif verb in (ESC, ENTER, RESET) and len(words) == 1:
                events.append(InputEvent(verb))
            elif verb == WAIT and len(words) == 2:
                ms = int(words[1])
                if ms < 0 or ms > 3600 * 1000:
                    raise ValueError(words[1])
                events.append(InputEvent(WAIT, wait_ms=ms))
            else:
                raise ValueError(line)
        except ValueError:
            raise ValueError("line %d: not an input event: %s" % (index + 1, line)) from None
    return events


def _numbers(text, counts):
    t = text.strip()
    parts = t.split(",") if "," in t else t.split()
    if len(parts) not in counts:
        raise ValueError(text)
    values = []
    for part in parts:
        part = part.strip()
        # float() also takes "nan", "1_000" and words like "infinity": only
        # plain decimal numbers count.
        if not part or not re.fullmatch(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?", part, re.ASCII):
            raise ValueError(text)
        values.append(_number(part))
    return values


def parse_typed_point(text):
    """(x, y, z) of a typed point; ValueError when it is not one."""
    values = _numbers(text, (2, 3))
    return (values[0], values[1], values[2] if len(values) == 3 else 0.0)


def parse_centre(text):
    """(x, y, width) of "X,Y[,WIDTH]"; a width of 0 keeps the view's scale."""
    values = _numbers(text.replace(" ", ""), (2, 3)) if "," in text else None
    if values is None:
        raise ValueError(text)
    width = values[2] if len(values) == 3 else 0.0
    if width < 0:
        raise ValueError(text)
    return (values[0], values[1], width)
