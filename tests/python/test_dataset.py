"""quennic.dataset: Miplib and Qplib, set up from a local HTTPS server with a
certificate authority of its own, and cached in a temporary data directory."""

import bz2
import gzip
import hashlib
import json
import os
import pathlib
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time
import uuid
import zlib

import numpy as np
import pytest

import quennic as qn
from quennic import dataset

HERE = pathlib.Path(__file__).resolve().parent
MIPLIB_PREFIX = "Failed to setup MIPLIB dataset: "
QPLIB_PREFIX = "Failed to setup QPLIB dataset: "

# ---- archives ----------------------------------------------------------------

STORED, DEFLATE, BZIP2, ZSTD = 0, 8, 12, 93


def compress(method, data):
    if method == STORED:
        return data
    if method == DEFLATE:
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    if method == BZIP2:
        return bz2.compress(data)
    zstd = subprocess.run(["zstd", "-q", "-c", "-"], input=data, capture_output=True, check=True)
    return zstd.stdout


def make_zip(members):
    """A ZIP archive of (name, method, data) members; a name ending in "/" is
    a directory."""
    out, central = bytearray(), bytearray()
    for name, method, data in members:
        raw = name.encode()
        packed = compress(method, data)
        crc = zlib.crc32(data)
        fields = (63, 0, method, 0, 0x21, crc, len(packed), len(data), len(raw))
        external = 0x10 if name.endswith("/") else 0o100644 << 16
        central += struct.pack("<IH", 0x02014B50, 0x031E) + struct.pack("<HHHHHIIIH", *fields)
        central += struct.pack("<HHHHII", 0, 0, 0, 0, external, len(out)) + raw
        out += struct.pack("<I", 0x04034B50) + struct.pack("<HHHHHIIIH", *fields)
        out += struct.pack("<H", 0) + raw + packed
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                      len(out), 0)
    return bytes(out + central + end)


MPS_TEXT = """NAME          TINY
ROWS
 N  COST
 L  LIM1
 G  LIM2
COLUMNS
    MARKER                 'MARKER'                 'INTORG'
    X1        COST         1.0   LIM1         1.0
    X1        LIM2         1.0
    MARKER                 'MARKER'                 'INTEND'
    X2        COST         2.0   LIM1         1.0
RHS
    RHS       LIM1         4.0   LIM2         1.0
BOUNDS
 UP BND       X1           4.0
ENDATA
"""

# The LPBAND example of the QPLIB format's documentation.
QPLIB_TEXT = """LPBAND
LCL
Minimize
5
2
-0.2
4
2 -0.4
3 -0.6
4 -0.8
5 -1.0
0.0
4
1 1 1.0
1 3 1.0
2 2 1.0
2 4 1.0
1.0E+20
1.0
0
1.0E+20
0
0.0
0
2.0
0
0.0
0
0.0
0
0.0
0
0
0
"""

QPLIB_MEMBERS = [
    ("qplib/", STORED, b""),
    ("qplib/LPBAND.qplib", STORED, QPLIB_TEXT.encode()),
    ("qplib/deep/DEFLATE.qplib", DEFLATE, b"deflate " * 50),
    ("BZIP2.qplib", BZIP2, b"bzip2 " * 50),
    ("qplib/ZSTD.qplib", ZSTD, b"zstd " * 50),
    ("qplib/readme.txt", DEFLATE, b"not an instance"),
]
QPLIB_ARCHIVE = make_zip(QPLIB_MEMBERS)
MIPLIB_ARCHIVE = make_zip([
    ("benchmark/tiny.mps.gz", DEFLATE, gzip.compress(MPS_TEXT.encode())),
    ("benchmark/other.mps.gz", STORED, gzip.compress(MPS_TEXT.encode())),
    ("benchmark/tiny.mps", STORED, MPS_TEXT.encode()),
])


def sha256(data):
    return hashlib.sha256(data).hexdigest()


# ---- the local world -----------------------------------------------------------


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


@pytest.fixture(scope="module")
def tls(tmp_path_factory):
    """A certificate authority and a certificate for 127.0.0.1 signed by it."""
    d = tmp_path_factory.mktemp("tls")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
            "-days", "2", "-subj", "/CN=quennic test CA", cwd=d)
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
            "-subj", "/CN=127.0.0.1", cwd=d)
    (d / "san.ext").write_text("subjectAltName = IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "san.ext", cwd=d)
    return d


class Server:
    def __init__(self, root, port):
        self.root, self.port = root, port

    def url(self, name, scheme="https"):
        return f"{scheme}://127.0.0.1:{self.port}/{name}"

    def serve(self, body, **spec):
        """A new route answering with `body` as `spec` says (https_server.py)."""
        name = uuid.uuid4().hex
        (self.root / name).write_bytes(body)
        (self.root / f"{name}.json").write_text(json.dumps(spec))
        return self.url(name)


@pytest.fixture(scope="module")
def server(tls, tmp_path_factory):
    root = tmp_path_factory.mktemp("served")
    # A process of its own: the download holds the interpreter's lock.
    proc = subprocess.Popen(
        [sys.executable, str(HERE / "https_server.py"), str(root), str(tls / "server.pem"),
         str(tls / "server.key")],
        stdout=subprocess.PIPE, text=True)
    try:
        yield Server(root, int(proc.stdout.readline()))
    finally:
        proc.terminate()
        proc.wait(timeout=10)


class World:
    def __init__(self, server, data, monkeypatch):
        self.server, self.data, self.monkeypatch = server, data, monkeypatch
        self.cache = data / "quennic" / "dataset"

    def offer(self, library, body, digest=None, **spec):
        """Points the library's settings at a new route serving `body`."""
        url = self.server.serve(body, **spec)
        self.point(library, url, sha256(body) if digest is None else digest)
        return url

    def point(self, library, url, digest):
        self.monkeypatch.setenv(f"QUENNIC_{library}_URL", url)
        self.monkeypatch.setenv(f"QUENNIC_{library}_SHA256", digest)

    def listing(self, path=None):
        path = self.cache if path is None else path
        return sorted(p.name for p in path.iterdir()) if path.exists() else None


@pytest.fixture
def world(server, tls, tmp_path, monkeypatch):
    data = tmp_path / "data"
    monkeypatch.setenv("XDG_DATA_HOME", str(data))
    monkeypatch.setenv("QUENNIC_CA_BUNDLE", str(tls / "ca.pem"))
    for var in ("https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
        monkeypatch.delenv(var, raising=False)
    for var in ("QUENNIC_MIPLIB_URL", "QUENNIC_MIPLIB_SHA256", "QUENNIC_QPLIB_URL",
                "QUENNIC_QPLIB_SHA256"):
        monkeypatch.delenv(var, raising=False)
    return World(server, data, monkeypatch)


def refused_setup(world, prefix, make=dataset.Qplib):
    """The message of a failed setup, which must leave no instance directory."""
    with pytest.raises(ValueError) as info:
        make(verbose=False)
    message = str(info.value)
    assert message.startswith(prefix)
    assert world.listing() == []
    return message[len(prefix):]


# ---- setting up the cache -----------------------------------------------------


def test_first_download_fills_the_cache_and_a_second_downloads_nothing(world):
    world.offer("QPLIB", QPLIB_ARCHIVE)
    qplib = dataset.Qplib(verbose=False)
    directory = world.cache / "qplib"
    assert world.listing() == ["qplib"]
    assert sorted(qplib.available_names) == ["BZIP2", "DEFLATE", "LPBAND", "ZSTD"]
    for name, _, data in QPLIB_MEMBERS:
        if name.endswith(".qplib"):
            assert (directory / pathlib.PurePosixPath(name).name).read_bytes() == data

    # A route that would fail: nothing is fetched for a cached library.
    world.point("QPLIB", world.server.url("missing"), "0" * 64)
    assert sorted(dataset.Qplib(verbose=False).available_names) == sorted(qplib.available_names)


def test_miplib_keeps_the_gzip_files_of_its_archive(world):
    world.offer("MIPLIB", MIPLIB_ARCHIVE)
    assert sorted(dataset.Miplib().available_names) == ["other", "tiny"]
    assert world.listing(world.cache / "miplib") == ["other.mps.gz", "tiny.mps.gz"]


@pytest.mark.parametrize("spec, message", [
    ({"content_length": None}, "HTTP Response does not contains Content-Length header"),
    ({"content_length": "12a"}, "invalid digit found in string"),
    # Values the HTTPS client cannot frame a body by are its own error.
    ({"content_length": ""}, "Invalid Content-Length: value"),
    ({"content_length": "-5"}, "Invalid Content-Length: value"),
    ({"content_length": "99999999999999999999"}, "number too large to fit in target type"),
    ({"send": 100}, f"transfer closed with {len(QPLIB_ARCHIVE) - 100} bytes remaining to read"),
    # A size beyond any archive is refused before the body is read.
    ({"content_length": "18446744073709551615", "send": len(QPLIB_ARCHIVE)},
     "Content-Length 18446744073709551615 is more than the 4GB this download accepts"),
    ({"status": 404}, "The requested URL returned error: 404"),
], ids=["no length", "bad length", "empty length", "negative length", "huge length",
        "closed early",
        "absurd length", "not found"])
def test_failed_downloads_leave_no_cache(world, spec, message):
    world.offer("QPLIB", QPLIB_ARCHIVE, **spec)
    assert refused_setup(world, QPLIB_PREFIX) == message


def test_a_wrong_digest_leaves_no_cache(world):
    world.offer("MIPLIB", MIPLIB_ARCHIVE, digest=sha256(MIPLIB_ARCHIVE + b"x"))
    assert refused_setup(world, MIPLIB_PREFIX, dataset.Miplib) == (
        "The SHA256 digest of the downloaded file does not match the expected value")


@pytest.mark.parametrize("make, library, prefix", [
    (dataset.Miplib, "MIPLIB", MIPLIB_PREFIX),
    (dataset.Qplib, "QPLIB", QPLIB_PREFIX),
], ids=["miplib", "qplib"])
def test_without_a_digest_setting_the_built_in_digest_applies_to_any_location(
        world, make, library, prefix):
    # A mirror serves the published archive: this one is not it.
    world.monkeypatch.setenv(f"QUENNIC_{library}_URL", world.server.serve(QPLIB_ARCHIVE))
    assert refused_setup(world, prefix, make) == (
        "The SHA256 digest of the downloaded file does not match the expected value")


@pytest.mark.parametrize("spec", [
    {"content_length": f"+{len(QPLIB_ARCHIVE)}"},
    # Bytes beyond the announced size are never read.
    {"extra": "trailing bytes the digest does not cover"},
], ids=["plus sign", "more than announced"])
def test_the_body_is_the_announced_length(world, spec):
    world.offer("QPLIB", QPLIB_ARCHIVE, **spec)
    assert len(dataset.Qplib(verbose=False).available_names) == 4


def test_redirects_are_followed_over_https_only(world):
    target = world.server.serve(QPLIB_ARCHIVE)
    world.offer("QPLIB", b"", digest=sha256(QPLIB_ARCHIVE), status=302,
                headers=[["Location", target.replace("https:", "http:")]])
    message = refused_setup(world, QPLIB_PREFIX)
    assert '"http"' in message and "not supported" in message

    world.offer("QPLIB", b"", digest=sha256(QPLIB_ARCHIVE), status=302,
                headers=[["Location", target]])
    assert len(dataset.Qplib(verbose=False).available_names) == 4


def test_plain_http_locations_are_refused(world):
    url = world.server.serve(QPLIB_ARCHIVE).replace("https:", "http:")
    world.point("QPLIB", url, sha256(QPLIB_ARCHIVE))
    assert '"http"' in refused_setup(world, QPLIB_PREFIX)


def test_an_untrusted_certificate_is_refused(world, monkeypatch):
    world.offer("QPLIB", QPLIB_ARCHIVE)
    monkeypatch.delenv("QUENNIC_CA_BUNDLE")
    assert "certificate" in refused_setup(world, QPLIB_PREFIX)


def test_an_archive_that_is_not_zip_leaves_no_cache(world):
    world.offer("QPLIB", b"not a zip archive" * 10)
    assert refused_setup(world, QPLIB_PREFIX)


def test_member_paths_never_leave_the_instance_directory(world, tmp_path):
    archive = make_zip([
        ("../../../escape.qplib", DEFLATE, b"up"),
        ("/absolute.qplib", STORED, b"root"),
        ("a\\..\\..\\back.qplib", STORED, b"back"),
    ])
    world.offer("QPLIB", archive)
    qplib = dataset.Qplib(verbose=False)
    assert sorted(qplib.available_names) == ["absolute", "back", "escape"]
    assert (world.cache / "qplib" / "escape.qplib").read_bytes() == b"up"
    written = sorted(str(p.relative_to(world.cache)) for p in tmp_path.rglob("*.qplib"))
    assert written == ["qplib/absolute.qplib", "qplib/back.qplib", "qplib/escape.qplib"]
    assert not pathlib.Path("/absolute.qplib").exists()
    assert world.listing() == ["qplib"]


@pytest.mark.parametrize("value, message", [
    ("abc", 'QUENNIC_QPLIB_SHA256 must be 64 hexadecimal digits, not "abc"'),
    ("g" * 64, f'QUENNIC_QPLIB_SHA256 must be 64 hexadecimal digits, not "{"g" * 64}"'),
])
def test_a_malformed_digest_setting_is_refused(world, value, message):
    world.offer("QPLIB", QPLIB_ARCHIVE, digest=value)
    assert refused_setup(world, QPLIB_PREFIX) == message


def test_an_upper_case_digest_setting_is_accepted(world):
    world.offer("QPLIB", QPLIB_ARCHIVE, digest=sha256(QPLIB_ARCHIVE).upper())
    assert len(dataset.Qplib(verbose=False).available_names) == 4


def test_an_interrupt_stops_the_download(world):
    world.offer("QPLIB", QPLIB_ARCHIVE, trickle=0.02)

    def interrupt(signum, frame):
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.3)
    try:
        assert refused_setup(world, QPLIB_PREFIX) == "KeyboardInterrupt: "
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# A setup of QPLIB in a process of its own, with the test's settings: it
# prints "ok" or the setup's error. With an argument, the process may map no
# more than that many bytes beyond what it holds once quennic is imported.
SETUP_CHILD = """
import resource, sys
from quennic import dataset
if len(sys.argv) > 1:
    with open("/proc/self/status") as status:
        held = next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmSize:"))
    limit = held + int(sys.argv[1])
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
try:
    dataset.Qplib(verbose=False)
    print("ok")
except ValueError as e:
    print(e)
"""


@pytest.mark.parametrize("length, message", [
    (10**13, "Content-Length 10000000000000 is more than the 4GB this download accepts"),
    # Streamed to the cache's disk, never held: the digest refuses it.
    (512 << 20, "The SHA256 digest of the downloaded file does not match the expected value"),
], ids=["announced beyond any archive", "more than the memory limit"])
def test_an_endless_body_ends_in_an_error_within_bounded_memory(world, length, message):
    world.offer("QPLIB", bytes(1 << 20), content_length=str(length), endless=True)
    child = subprocess.run([sys.executable, "-c", SETUP_CHILD, str(256 << 20)],
                           capture_output=True, text=True, timeout=300)
    assert (child.returncode, child.stderr) == (0, "")
    assert child.stdout == QPLIB_PREFIX + message + "\n"
    assert world.listing() == []


def test_a_setup_killed_on_the_way_leaves_a_folder_that_a_later_setup_removes(world):
    host = socket.gethostname()
    # The staging folder of a process that runs stays.
    running = world.cache / f".miplib.partial-{host}-{os.getpid()}-0"
    running.mkdir(parents=True)
    world.offer("QPLIB", QPLIB_ARCHIVE, trickle=0.01)
    child = subprocess.Popen([sys.executable, "-c", SETUP_CHILD])
    staging = world.cache / f".qplib.partial-{host}-{child.pid}-0"
    deadline = time.monotonic() + 60
    while not ((staging / "archive.zip").exists() and (staging / "archive.zip").stat().st_size):
        assert child.poll() is None and time.monotonic() < deadline
        time.sleep(0.02)
    child.kill()
    child.wait()
    assert world.listing() == sorted([running.name, staging.name])

    world.offer("QPLIB", QPLIB_ARCHIVE)
    assert len(dataset.Qplib(verbose=False).available_names) == 4
    assert world.listing() == sorted([running.name, "qplib"])


# ---- verbose and the progress line ---------------------------------------------


class FakeStdout:
    def __init__(self, answer):
        self.answer = answer

    def isatty(self):
        return self.answer

    def write(self, text):
        return len(text)

    def flush(self):
        pass


def test_a_terminal_shows_the_progress_line(world, monkeypatch, capfd):
    world.offer("QPLIB", QPLIB_ARCHIVE)
    monkeypatch.setattr(sys, "stdout", FakeStdout(True))
    dataset.Qplib()
    out = capfd.readouterr().out
    size = f"{len(QPLIB_ARCHIVE)}B".rjust(5)
    assert out.startswith("\r") and not out.endswith("\n")
    assert out.split("\r")[-1] == f"{size} / {size} (100.0%)"


def test_without_a_terminal_nothing_is_printed(world, monkeypatch, capfd):
    world.offer("QPLIB", QPLIB_ARCHIVE)
    monkeypatch.setattr(sys, "stdout", FakeStdout(False))
    dataset.Qplib(verbose=True)
    assert capfd.readouterr().out == ""


def test_a_download_of_nothing_shows_complete(world, monkeypatch, capfd):
    # Zero bytes announced: 100%, not NaN (the empty body is then no archive).
    world.offer("QPLIB", b"")
    monkeypatch.setattr(sys, "stdout", FakeStdout(True))
    with pytest.raises(ValueError):
        dataset.Qplib()
    assert capfd.readouterr().out == "\r   0B /    0B (100.0%)"


@pytest.mark.parametrize("stdout, error", [
    (None, AttributeError),
    (FakeStdout(1), TypeError),
], ids=["no stdout", "isatty not a bool"])
def test_the_terminal_test_raises_its_errors_even_when_cached(world, monkeypatch, stdout, error):
    (world.cache / "qplib").mkdir(parents=True)
    monkeypatch.setattr(sys, "stdout", stdout)
    with pytest.raises(error):
        dataset.Qplib()
    assert dataset.Qplib(verbose=False).available_names == []


def test_verbose_must_be_a_bool(world):
    with pytest.raises(TypeError, match=r"^argument 'verbose': 'int' object cannot be converted"):
        dataset.Miplib(1)


# ---- the cache directory -------------------------------------------------------


def test_the_data_directory_falls_back_to_home(world, monkeypatch, tmp_path):
    monkeypatch.setenv("XDG_DATA_HOME", "relative/path")
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    (tmp_path / "home/.local/share/quennic/dataset/miplib").mkdir(parents=True)
    assert dataset.Miplib(verbose=False).available_names == []


def test_available_names_list_the_directory_at_each_access(world):
    directory = world.cache / "miplib"
    directory.mkdir(parents=True)
    miplib = dataset.Miplib(verbose=False)
    assert miplib.available_names == []
    for name in ["x.mps.gz", ".mps.gz", "x.mps", "y.mps.gz.txt", "..mps.gz", "...mps.gz",
                 "....mps.gz"]:
        (directory / name).write_bytes(b"")
    (directory / b"bad\xff.mps.gz".decode("utf-8", "surrogateescape")).write_bytes(b"")
    # Only names that `load` takes: not "." or "..", and no bytes that are
    # not UTF-8 (no str names that file).
    assert sorted(miplib.available_names) == ["", "...", "x"]
    for name in miplib.available_names:
        with pytest.raises(ValueError, match="^the input is not gzip-compressed: it is empty$"):
            miplib.load(name)
    shutil.rmtree(directory)
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        miplib.available_names


def test_instance_statistics_are_the_full_tables(world):
    for library in ("miplib", "qplib"):
        (world.cache / library).mkdir(parents=True)
    miplib, qplib = dataset.Miplib(verbose=False), dataset.Qplib(verbose=False)
    stats = miplib.instance_statistics
    assert len(stats) == 240
    assert list(stats)[:2] == ["tr12-30", "neos-4722843-widden"]
    assert stats["unitcal_7"] == {"variable": 25755, "constraint": 48939, "binary": 2856,
                                  "integer": 0, "continuous": 22899, "non_zero": 127595}
    stats["unitcal_7"]["variable"] = 0
    assert miplib.instance_statistics["unitcal_7"]["variable"] == 25755

    stats = qplib.instance_statistics
    assert len(stats) == 453
    assert list(stats["QPLIB_0018"].items()) == [
        ("variables", 50), ("constraints", 1), ("binary", 0), ("integer", 0),
        ("continuous", 50), ("non_zero", 100)]
    assert stats["QPLIB_2205"] == {"variables": 2884, "constraints": 2874, "binary": 958,
                                   "integer": 0, "continuous": 1926, "non_zero": 13013}
    source = HERE.parents[1] / "src" / "dataset" / "data"
    for library, name in [(miplib, "miplib_benchmark_stats.json"), (qplib, "qplib_stats.json")]:
        assert library.instance_statistics == json.loads((source / name).read_text())


# ---- loading ---------------------------------------------------------------------


@pytest.mark.parametrize("name", ["../x", "a/b", "/etc/passwd", "..", ".", "x\0y"])
def test_load_refuses_names_that_are_not_plain(world, name):
    (world.cache / "qplib").mkdir(parents=True)
    with pytest.raises(ValueError, match="^not an instance name: "):
        dataset.Qplib(verbose=False).load(name)


def test_load_takes_a_str(world):
    (world.cache / "miplib").mkdir(parents=True)
    with pytest.raises(TypeError, match=r"^argument 'name': 'int' object cannot be converted"):
        dataset.Miplib(verbose=False).load(1)


def same_data(a, b):
    assert a.keys() == b.keys()
    for key in a:
        assert np.array_equal(np.asarray(a[key], dtype=object), np.asarray(b[key], dtype=object)), key


def test_load_reads_cached_instances_as_load_mps_and_load_qplib_do(world):
    world.offer("MIPLIB", MIPLIB_ARCHIVE)
    problem, data = dataset.Miplib(verbose=False).load("tiny")
    expected_problem, expected_data = qn.load_mps(str(world.cache / "miplib" / "tiny.mps.gz"))
    assert qn.is_same(problem, expected_problem)
    same_data(data, expected_data)

    world.offer("QPLIB", QPLIB_ARCHIVE)
    problem, data = dataset.Qplib(verbose=False).load("LPBAND")
    expected_problem, expected_data = qn.load_qplib(str(world.cache / "qplib" / "LPBAND.qplib"))
    assert qn.is_same(problem, expected_problem)
    same_data(data, expected_data)


def test_load_of_a_missing_instance_names_the_system_error(world):
    (world.cache / "miplib").mkdir(parents=True)
    with pytest.raises(ValueError, match=r"^No such file or directory \(os error 2\)$"):
        dataset.Miplib(verbose=False).load("absent")
