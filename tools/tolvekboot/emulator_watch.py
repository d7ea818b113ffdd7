"""What the host did to one emulator while its guest was silent.

A silent serial line means one of two things: the guest waits (for a key
nobody types, or hung), or it works without printing (output sent to a
file, a long driver operation) and is merely slow because the host is busy.
The boot layer tells them apart with two facts about the QEMU process that
need no help from the guest:

- held up: how long QEMU wanted a host CPU and did not get one. Linux
  counts, per thread, the time spent runnable on a run queue
  (/proc/PID/task/TID/schedstat, second field). A guest that is busy but
  starved shows this time; a guest that waits for a key shows none, since
  an idle guest (OVMF, AAVMF: the CPU halts) wants no CPU, and a guest that
  polls (U-Boot) gets the CPU it wants whenever the host has one to give.
  Only silence that was not held up counts towards a stall, so a stall
  limit means the same amount of the guest's own time on a quiet machine
  and on a loaded one.
- disk written: the modification time of the disk image changed. A guest
  that waits for a key writes nothing; one whose output goes to a file
  writes as it goes (U-Boot rewrites the file about once a second).

Without /proc (or for a process that is gone) nothing is held up and
nothing written: the plain wall-clock rule.
"""

import os

# Sampling the process more often than this gains nothing and costs the
# loaded host a few more system calls per boot.
SAMPLE_SECONDS = 0.2


def thread_waits(pid):
    """Nanoseconds each thread of pid has spent waiting on a run queue:
    {thread id: nanoseconds}; empty when /proc does not tell."""
    waits = {}
    try:
        threads = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return waits
    for thread in threads:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, thread)) as handle:
                waits[thread] = int(handle.read().split()[1])
        except (OSError, IndexError, ValueError):
            pass  # the thread ended between the listing and the read
    return waits


def held_up_seconds(before, after, interval):
    """How much of interval the process was held up between two samples of
    thread_waits(): the longest wait of any one thread (a thread that waits
    holds up the guest whatever the others do; waits of several threads in
    the same stretch overlap), never more than the interval itself."""
    longest = 0
    for thread, waited in after.items():
        # A thread first seen now was started since the last sample.
        longest = max(longest, waited - before.get(thread, 0))
    return min(max(longest / 1e9, 0.0), max(interval, 0.0))


def disk_stamp(path):
    """What changes when the emulator writes the disk image at path."""
    try:
        stat = os.stat(path)
    except OSError:
        return None
    return (stat.st_mtime_ns, stat.st_size)


class EmulatorWatch:
    """Samples one emulator process: sample(now) -> (seconds held up since
    the last sample, whether the disk image was written since)."""

    def __init__(self, pid, disk, now):
        self.pid = pid
        self.disk = disk
        self.taken = now
        self.waits = thread_waits(pid)
        self.stamp = disk_stamp(disk)

    def due(self, now):
        return now - self.taken >= SAMPLE_SECONDS

    def sample(self, now):
        waits = thread_waits(self.pid)
        stamp = disk_stamp(self.disk)
        held_up = held_up_seconds(self.waits, waits, now - self.taken)
        written = stamp != self.stamp
        self.taken, self.waits, self.stamp = now, waits, stamp
        return held_up, written
