"""What several test files share: running the examples of a docstring,
CPython's own wording of an argument refusal on the running interpreter, and
running a script in a process under an address-space limit, and a load
interrupted by Ctrl-C in a child process."""

import datetime
import doctest
import os
import signal
import subprocess
import sys
import time

import pytest


def run_docstring_examples(obj, optionflags=0):
    """Runs the `>>>` examples of `obj`'s docstring; fails when one does not
    give its output, or when there is none. Markdown code fences read as blank
    lines: they are not part of the output."""
    lines = obj.__doc__.splitlines()
    text = "\n".join("" if line.lstrip().startswith("```") else line for line in lines)
    name = getattr(obj, "__qualname__", None) or obj.__name__
    test = doctest.DocTestParser().get_doctest(text, {}, name, None, 0)
    runner = doctest.DocTestRunner(optionflags=optionflags)
    report = []
    runner.run(test, out=report.append)
    assert runner.tries > 0, f"{name}: no examples"
    assert runner.failures == 0, "".join(report)


def unknown_keyword_message(function, keyword):
    """The TypeError text of CPython's argument parser for the unknown keyword
    argument `keyword` of `function()`, as the running interpreter words it
    (3.13 words it otherwise than 3.11 and 3.12): taken from
    `datetime.timedelta`, whose constructor reads its arguments with the same
    parser, `PyArg_ParseTupleAndKeywords`."""
    try:
        datetime.timedelta(unknown_keyword=1)
    except TypeError as e:
        text = str(e)
    assert "__new__" in text and "unknown_keyword" in text, text
    return text.replace("__new__", function).replace("unknown_keyword", keyword)


# Imports what the scripts use and runs their setup, then limits the address
# space to what the process maps by then and `room` bytes more.
_ADDRESS_SPACE_LIMIT = """
import resource
import numpy
import ommx.v1
import quennic as qn
{setup}
with open("/proc/self/statm") as statm:
    in_use = int(statm.read().split()[0]) * resource.getpagesize()
limit = in_use + {room}
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
"""


def run_under_address_space_limit(script, room, setup=""):
    """Runs `script` in a new Python process that may map no more than `room`
    bytes beyond what it holds once numpy, ommx.v1 and quennic (as `qn`) are
    imported and `setup` has run (what it makes takes none of the room);
    fails unless it ends well, and returns the lines it printed. Skipped under
    AddressSanitizer, whose shadow memory takes more address space than such
    a limit leaves."""
    if "asan" in os.environ.get("LD_PRELOAD", ""):
        pytest.skip("the sanitizer's shadow memory takes more address space than the limit leaves")
    prelude = _ADDRESS_SPACE_LIMIT.format(setup=setup, room=room)
    run = subprocess.run([sys.executable, "-c", prelude + script], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


_LOAD_CHILD = """
import resource, signal, sys
import quennic as qn
# Python leaves SIGINT alone where it starts with the signal ignored (a
# background job): Ctrl-C is to raise KeyboardInterrupt here.
signal.signal(signal.SIGINT, signal.default_int_handler)
loader, path, given = sys.argv[1:]
argument = open(path, "rb").read() if given == "bytes" else path
print("loading", flush=True)
try:
    getattr(qn, loader)(argument)
except BaseException as e:
    print(type(e).__name__)
else:
    print("loaded")
usage = resource.getrusage(resource.RUSAGE_SELF)
print(usage.ru_utime + usage.ru_stime)
"""


def _cpu_seconds(pid):
    """The CPU time a running process has used (user and system, all its
    threads), from /proc."""
    with open(f"/proc/{pid}/stat") as stat:
        # The fields after the command's name, which is in parentheses.
        fields = stat.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def interrupted_load(loader, path, stdin=None, after=0.3, given="path"):
    """Runs `quennic.<loader>(path)` in a child process (with `given="bytes"`,
    `quennic.<loader>` of the bytes of the file at `path`, read beforehand)
    and sends it SIGINT `after` seconds into the load, or none where `after`
    is None. Returns how the load ended (the name of the exception it raised,
    or "loaded") and the CPU seconds the child spent from the signal, or from
    the start of the load where none is sent, to that end: CPU time, which a
    busy machine does not stretch as it stretches the wall time of a child
    waiting for a core."""
    child = subprocess.Popen([sys.executable, "-c", _LOAD_CHILD, loader, path, given],
                             stdin=stdin, stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "loading\n"
        if after is None:
            at_signal = _cpu_seconds(child.pid)
        else:
            time.sleep(after)
            at_signal = _cpu_seconds(child.pid)
            child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
        outcome, at_end = out.split()
        return outcome, float(at_end) - at_signal
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
