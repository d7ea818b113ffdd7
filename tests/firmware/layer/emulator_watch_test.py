#!/usr/bin/env python3
"""Tests of tolvekboot.emulator_watch: the hold-up of a busy host, read
from /proc."""

import os
import threading
import unittest

from tolvekboot import emulator_watch


class EmulatorWatchTest(unittest.TestCase):
    """How long the host held QEMU up, read from /proc."""

    def test_held_up_is_the_longest_wait_of_one_thread(self):
        ms = 1000000
        cases = [
            ("one thread", {"1": 0}, {"1": 300 * ms}, 1.0, 0.3),
            ("the longest of two", {"1": 0, "2": 0}, {"1": 100 * ms, "2": 400 * ms}, 1.0, 0.4),
            ("a thread started since", {"1": 0}, {"1": 0, "2": 200 * ms}, 1.0, 0.2),
            ("never more than the interval", {"1": 0}, {"1": 900 * ms}, 0.5, 0.5),
            ("a thread gone", {"1": 0, "2": 50 * ms}, {"1": 0}, 1.0, 0.0),
            ("nothing to read", {}, {}, 1.0, 0.0),
        ]
        for name, before, after, interval, expected in cases:
            with self.subTest(name=name):
                self.assertAlmostEqual(emulator_watch.held_up_seconds(before, after, interval), expected)

    def test_this_host_tells_run_queue_waits(self):
        waits = emulator_watch.thread_waits(os.getpid())
        self.assertIn(str(threading.get_native_id()), waits, "/proc/PID/task/TID/schedstat is read")
        self.assertTrue(all(isinstance(w, int) and w >= 0 for w in waits.values()))


if __name__ == "__main__":
    unittest.main()
