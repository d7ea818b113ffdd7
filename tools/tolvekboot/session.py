"""One boot's serial line followed: when to type (the firmware's start
steps, a command's keys, the finish steps), where each command's markers
are, and the stall rule that ends a boot nobody will answer.

    follow = session.Session(commands, token, process, stall, platform, disk)
    follow.feed(data, now); follow.tick(now); follow.host_report(now, held_up, written)
    follow.stalled(now), follow.over_time(now, started, timeout), follow.where()
    session.split_results(follow, commands, attrs) -> [CommandResult]

A command's keys are typed once the command has started and its output has
gone quiet, one after another, so a key reaches the prompt that waits for it.
"""

import re
import time

from tolvekboot import screen
from tolvekboot.script import markers

# How long output must stay quiet before the next key of a command is typed.
KEY_IDLE_SECONDS = 0.25
# The serial terminal holds a lone Esc back for two seconds, until it knows
# no escape sequence follows. A key that could continue a sequence ('[' or
# 'O') waits out that window; any other key right behind an Esc is read as
# the two keys it is.
ESC_GAP_SECONDS = 2.3
SEQUENCE_STARTS = (b"[", b"O")
# A command that prints nothing for this long after its last key was typed
# waits for a key no one will type: the run ends as failed. Silence counts
# only while the guest neither writes its disk nor is held up by a busy host
# (emulator_watch.py), so a slow machine stretches the wait instead of
# failing a command that works without printing.
STALL_SECONDS = 20.0
# A boot that prints nothing for this long before the shell starts the
# script has hung (every firmware here prints within a few seconds). Such a
# boot ran nothing of the script, so the run boots again (boot.py): AAVMF
# under QEMU's emulation hangs so now and then right after clearing the
# screen (see README.md). The longest silence of a sound boot before its
# script, on a free core: AAVMF 5.2 s, OVMF x64 3.8 s, U-Boot 0.1 s; silence
# here too counts only what the host did not hold up, so a loaded host
# needs no more margin than a quiet one.
BOOT_STALL_SECONDS = 20.0


class CommandResult:
    def __init__(self, line):
        self.line = line
        self.raw = b""          # what arrived between the markers, escapes kept
        self.output = b""       # the same with attribute escapes removed/marked
        self.lasterror = None   # int, or None when the end marker never came
        self.keys_sent = 0


class Session:
    """Follows the serial output of one boot and decides when to type."""

    def __init__(self, commands, token, process, stall, platform, disk=None):
        self.commands = commands
        self.disk = disk           # the disk image QEMU writes
        self.process = process
        self.platform = platform
        self.buffer = b""
        self.held_cr = b""         # a CR at the end of a read, until the next
        self.start_step = 0        # steps of platform.start done
        self.start_from = 0        # where the next step's text is looked for
        self.current = -1          # index of the command running, -1 before
        self.command_start = 0     # buffer offset behind its begin marker
        self.next_key = 0
        self.last_output = time.monotonic()
        self.last_write = 0.0      # when the guest last wrote its disk
        self.held_up = 0.0         # seconds of the silence the host held QEMU up
        self.held_up_in_all = 0.0  # the same over the whole boot
        self.last_key = 0.0
        self.last_key_was_esc = False
        self.finished = 0          # commands whose end marker has arrived
        self.begun_at = []         # when each command's begin marker arrived
                                   # (time.monotonic())
        self.finish_step = 0       # steps of platform.finish done
        self.finish_from = None    # where the next one's text is looked for
        self.token = token
        self.stall = stall

    @property
    def script_started(self):
        return self.start_step >= len(self.platform.start)

    def feed(self, data, now):
        if self.platform.console_adds_cr:
            data = self._drop_added_cr(data)
        self.buffer += data
        self.last_output = now
        self.held_up = 0.0
        while not self.script_started:
            text, typed = self.platform.start[self.start_step]
            at = self.buffer.find(text, self.start_from)
            if at < 0:
                break
            self._type(typed, now)
            self.start_step += 1
            self.start_from = at + len(text)
        self._follow_markers()
        self._follow_finish(now)

    def _follow_finish(self, now):
        if not self.script_started or self.finished < len(self.commands):
            return
        if self.finish_from is None:
            self.finish_from = self.start_from
            if self.commands:
                self.finish_from = self.buffer.find(markers(self.token, len(self.commands) - 1)[1])
        while self.finish_step < len(self.platform.finish):
            text, typed = self.platform.finish[self.finish_step]
            at = self.buffer.find(text, self.finish_from)
            if at < 0:
                return
            self._type(typed, now)
            self.finish_step += 1
            self.finish_from = at + len(text)

    def _drop_added_cr(self, data):
        """What the image wrote, from what a console that writes a CR before
        every LF sent: each CR right before an LF goes (CR CR LF was the
        image's CR LF, CR LF its lone LF)."""
        data = self.held_cr + data
        self.held_cr = b""
        if data.endswith(b"\r"):
            self.held_cr, data = b"\r", data[:-1]
        return data.replace(b"\r\n", b"\n")

    def finish(self):
        """The end of the serial line: a CR held back was the last byte."""
        self.buffer += self.held_cr
        self.held_cr = b""

    def _follow_markers(self):
        while self.finished < len(self.commands):
            index = self.finished
            begin, end = markers(self.token, index)
            if self.current < index:
                at = self.buffer.find(begin + b"\r\n")
                if at < 0:
                    return
                self.current = index
                self.begun_at.append(time.monotonic())
                self.command_start = at + len(begin) + 2
                self.next_key = 0
            if self.buffer.find(end, self.command_start) < 0:
                return
            self.finished += 1

    def tick(self, now):
        """Types the running command's next key once its output is quiet."""
        if self.current < 0 or self.current >= len(self.commands) or self.current < self.finished:
            return
        keys = self.commands[self.current].keys
        if self.next_key >= len(keys):
            return
        # Quiet since the last output and since the last key: the image has
        # had time to answer the key before it, if it answers at all.
        if now - max(self.last_output, self.last_key) < KEY_IDLE_SECONDS:
            return
        key = keys[self.next_key]
        if (self.last_key_was_esc and key.startswith(SEQUENCE_STARTS)
                and now - self.last_key < ESC_GAP_SECONDS):
            return
        self.next_key += 1
        self._type(key, now)

    def host_report(self, now, held_up, disk_written):
        """What the host did to QEMU since its last report: seconds it held
        QEMU up (wanting a CPU, given none), and whether the guest wrote its
        disk. A write is the guest working, as output would be."""
        self.held_up_in_all += held_up
        if disk_written:
            self.last_write = now
            self.held_up = 0.0
        else:
            self.held_up += held_up

    def silence(self, now):
        """Seconds the guest has been silent of its own accord: no output
        and no disk write, less the time the host held QEMU up."""
        return now - max(self.last_output, self.last_write) - self.held_up

    def over_time(self, now, started, timeout):
        """Whether the boot started at started has run past its hard limit:
        wall time less every hold-up of the boot, so a loaded machine makes
        a boot slower, not a failure."""
        return now - started - self.held_up_in_all > timeout

    def stalled(self, now):
        if not self.script_started:
            return self.silence(now) > BOOT_STALL_SECONDS
        if self.current < 0 or self.current < self.finished:
            return False
        keys = self.commands[self.current].keys
        return self.next_key >= len(keys) and self.silence(now) > self.stall

    def stall_error(self):
        """Why a stalled boot ended."""
        if not self.script_started:
            return "stalled: no output for %.0f s %s" % (BOOT_STALL_SECONDS, self.where())
        return "stalled: no output for %.0f s %s (waiting for a key?)" % (self.stall, self.where())

    def where(self):
        """The stage the boot is in, for a failure's message."""
        if not self.script_started:
            awaited = self.platform.start[self.start_step][0].decode("latin-1")
            return "before the shell started its script (waiting for %r)" % awaited
        if self.current < 0 or self.current < self.finished:
            return "between commands (after %d of %d)" % (self.finished, len(self.commands))
        return "in command %d: %s" % (self.current, self.commands[self.current].line)

    def _type(self, key, now):
        try:
            self.process.stdin.write(key)
            self.process.stdin.flush()
        except (BrokenPipeError, OSError):
            return
        self.last_key = now
        self.last_key_was_esc = key.endswith(b"\x1b")


def split_results(follow, commands, attrs):
    """Each command's output and %lasterror% from what the boot printed."""
    results = []
    buffer = follow.buffer
    for index, command in enumerate(commands):
        result = CommandResult(command.line)
        begin, end = markers(follow.token, index)
        at = buffer.find(begin + b"\r\n")
        if at >= 0:
            start = at + len(begin) + 2
            stop = buffer.find(end, start)
            if stop < 0:
                result.raw = buffer[start:]
            else:
                result.raw = buffer[start:stop]
                line_end = buffer.find(b"\r\n", stop)
                tail = buffer[stop + len(end):line_end if line_end >= 0 else len(buffer)]
                match = re.match(rb"\s*(0x[0-9A-Fa-f]+|[0-9]+)", tail)
                if match:
                    result.lasterror = int(match.group(1), 0)
        if index == follow.current:
            result.keys_sent = follow.next_key
        elif index < follow.finished:
            result.keys_sent = len(command.keys)
        if at >= 0:
            start_attribute = screen.terminal_attribute(buffer[:at])
        else:
            start_attribute = 0x07
        result.output = screen.clean_output(result.raw, attrs=attrs, start_attribute=start_attribute)
        results.append(result)
    return results
