#!/usr/bin/env python3
"""tools/jobs: the job counts of the build and the tests for a count of
cores, and the cores read from the CPUs this process may use and a control
group's CPU quota (version 1 and 2 files in a folder standing for
/sys/fs/cgroup)."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
JOBS_PATH = os.path.join(REPO, "tools", "jobs")
_loader = importlib.machinery.SourceFileLoader("jobs", JOBS_PATH)
_spec = importlib.util.spec_from_loader("jobs", _loader)
jobs = importlib.util.module_from_spec(_spec)
_loader.exec_module(jobs)

# The CPUs the cores are read with (taskset, a container's CPU set).
CPUS = 8


class JobsTest(unittest.TestCase):
    def test_job_counts(self):
        # (kind, cores, jobs)
        cases = [
            ("build", 1, 3), ("build", 4, 6), ("build", 13, 15), ("build", 40, 32),
            ("test", 1, 2), ("test", 2, 3), ("test", 4, 6), ("test", 5, 8), ("test", 13, 16),
        ]
        for kind, count, expected in cases:
            with self.subTest(kind=kind, cores=count):
                self.assertEqual(jobs.jobs(kind, count), expected)

    def cgroup(self, files):
        folder = tempfile.TemporaryDirectory(prefix="tolvek-cgroup-")
        self.addCleanup(folder.cleanup)
        for name, text in files.items():
            path = os.path.join(folder.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as handle:
                handle.write(text)
        return folder.name

    def test_cores_from_the_quota(self):
        # (what, files, cores): the quota, where it limits, else the CPUs.
        many = CPUS + 3
        cases = [
            ("no control group files", {}, CPUS),
            ("v2 without a quota", {"cpu.max": "max 100000\n"}, CPUS),
            ("v2 with 1.5 CPUs", {"cpu.max": "150000 100000\n"}, min(2, CPUS)),
            ("v2 with more CPUs than there are", {"cpu.max": "%d 100000\n" % (many * 100000)}, CPUS),
            ("v1 without a quota", {"cpu/cpu.cfs_quota_us": "-1\n", "cpu/cpu.cfs_period_us": "100000\n"}, CPUS),
            ("v1 with one CPU", {"cpu/cpu.cfs_quota_us": "100000\n", "cpu/cpu.cfs_period_us": "100000\n"}, 1),
            ("v1 without its period", {"cpu/cpu.cfs_quota_us": "100000\n"}, CPUS),
        ]
        for what, files, expected in cases:
            with self.subTest(what), mock.patch.object(jobs.os, "sched_getaffinity", return_value=set(range(CPUS))):
                self.assertEqual(jobs.cores(self.cgroup(files)), expected)

    def test_command_line(self):
        for kind, expected in (("cores", jobs.cores()), ("build", jobs.jobs("build", jobs.cores())),
                               ("test", jobs.jobs("test", jobs.cores()))):
            with self.subTest(kind):
                done = subprocess.run([sys.executable, JOBS_PATH, kind], stdout=subprocess.PIPE, timeout=30)
                self.assertEqual((done.returncode, done.stdout), (0, b"%d\n" % expected))
        done = subprocess.run([sys.executable, JOBS_PATH, "many"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30)
        self.assertEqual((done.returncode, done.stderr), (2, b"usage: jobs build|test|cores\n"))


if __name__ == "__main__":
    unittest.main()
