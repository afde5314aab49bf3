"""Test pictures and an independent model of the filter's rule in NumPy."""
import numpy as np


def picture(shape, bits=8, seed=0):
    """Smooth shading with fine noise, which the filter evens out, and a few
    hard edges, which it keeps; uint8 for 8 bits, else uint16 (with some
    samples above 2**bits - 1, which must pass through the same rule)."""
    rng = np.random.default_rng(seed)
    height, width = shape[:2]
    top = (1 << bits) - 1
    y, x = np.mgrid[0:height, 0:width]
    ramp = (x * 3 + y * 2) * top / (5 * max(height, width))
    if len(shape) == 3:
        ramp = ramp[..., None] * (1 + np.arange(shape[2]) / 4)
    step = top // 64
    noise = rng.integers(-step, step + 1, shape)
    edges = np.where((x // 17 + y // 13) % 5 == 0, top // 3, 0)
    if len(shape) == 3:
        edges = edges[..., None]
    samples = np.clip(ramp + noise + edges, 0, top)
    dtype = np.uint8 if bits == 8 else np.uint16
    result = samples.astype(dtype)
    if 8 < bits < 16:
        result[:3, :5] = rng.integers(top + 1, 65536, result[:3, :5].shape)
    return result


def model_line(line, span, tol, bits):
    """The rule along one line: the middle positions, whose windows lie
    wholly inside and leave one more sample after the last than before the
    first, become floor(total / span) when the total lies within
    (span * tol) << (bits - 8) of span times the sample."""
    line = [int(v) for v in line]
    out = list(line)
    half = span // 2
    if len(line) < span:
        return out
    limit = (span * tol) << (bits - 8)
    for c in range(half, len(line) - half - 1):
        total = sum(line[c - half:c + half + 1])
        if abs(total - span * line[c]) <= limit:
            out[c] = total // span
    return out


def model_plane(plane, span, tol, bits):
    """Down every column first, then along every row of that result."""
    columns = np.array([model_line(plane[:, j], span, tol, bits)
                        for j in range(plane.shape[1])]).T
    rows = np.array([model_line(columns[i], span, tol, bits)
                     for i in range(plane.shape[0])])
    return rows.astype(plane.dtype)
