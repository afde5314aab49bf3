"""Threads: harnox's own (threads=) give what one gives, and Python threads
filtering at once give what they give one after another."""
import threading

import numpy as np
import pytest

import harnox
from pictures import picture


@pytest.mark.parametrize("height", [56, 61, 97, 301])
@pytest.mark.parametrize("threads", [2, 3, 8, 64])
def test_more_threads_give_the_same_result(height, threads):
    source = picture((height, 260, 4), 8, seed=height)
    args = dict(span=5, uspan=7, vspan=5, tol=4)
    expected = harnox._reference_filter(source, **args)
    np.testing.assert_array_equal(harnox.filter(source, threads=threads, **args), expected)
    planes = [source[..., c].copy() for c in range(3)]
    for got, want in zip(harnox.filter_planes(planes, threads=threads, **args),
                         harnox._reference_filter_planes(planes, **args)):
        np.testing.assert_array_equal(got, want)


def test_python_threads_filtering_at_once_give_what_one_gives():
    jobs = []
    for seed in range(6):
        frame = picture((270, 480, 3), 10, seed=seed)
        planes = (frame[..., 0], frame[::2, ::2, 1].copy(), frame[::2, ::2, 2].copy())
        jobs.append((frame, planes, 1 + seed % 3))

    def run(job):
        frame, planes, threads = job
        return (harnox.filter(frame, bits=10, threads=threads, span=7, tol=3),
                harnox.filter_planes(planes, bits=10, threads=threads, span=7, tol=3))

    expected = [run(job) for job in jobs]
    rounds = 3
    start = threading.Barrier(len(jobs))
    results = [[] for _ in jobs]

    def worker(n):
        start.wait()
        for _ in range(rounds):
            results[n].append(run(jobs[n]))

    workers = [threading.Thread(target=worker, args=(n,)) for n in range(len(jobs))]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    for want, got in zip(expected, results):
        assert len(got) == rounds
        for frame, planes in got:
            np.testing.assert_array_equal(frame, want[0])
            for plane, plane_wanted in zip(planes, want[1]):
                np.testing.assert_array_equal(plane, plane_wanted)
