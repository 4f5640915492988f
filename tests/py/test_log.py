import re

import pytest

from kestrune._kestrune_core import LogLevel, set_log_level

CURRENT = "import kestrune._kestrune_core as k; print(repr(k.set_log_level(k.LogLevel.Off)))"


@pytest.mark.parametrize(
    "value, expected",
    [
        (None, "LogLevel.Warn"),
        ("", "LogLevel.Warn"),
        ("verbose", "LogLevel.Warn"),
        ("debug,x=trace", "LogLevel.Warn"),
        ("WARN", "LogLevel.Warn"),
        ("  warn \t", "LogLevel.Warn"),
        ("OFF", "LogLevel.Off"),
        ("Trace", "LogLevel.Trace"),
        ("debug", "LogLevel.Debug"),
        (" Info", "LogLevel.Info"),
        ("error", "LogLevel.Error"),
    ],
)
def test_initial_level_from_environment(python_subprocess, value, expected):
    env = {} if value is None else {"KESTRUNE_LOG": value}
    r = python_subprocess(CURRENT, env=env)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == expected


def test_set_log_level_only_raises(python_subprocess):
    code = (
        "import kestrune._kestrune_core as k\n"
        "L = k.LogLevel\n"
        "print(repr(k.set_log_level(L.Error)))\n"
        "r = k.set_log_level(L.Debug); print(repr(r), r is L.Debug)\n"
        "print(repr(k.set_log_level(L.Info)))\n"
        "print(repr(k.set_log_level(L.Trace)))\n"
        "print(repr(k.set_log_level(L.Off)))\n"
    )
    r = python_subprocess(code, env={"KESTRUNE_LOG": "info"})
    assert r.stdout.split("\n")[:5] == [
        "LogLevel.Info", "LogLevel.Debug True", "LogLevel.Debug", "LogLevel.Trace", "LogLevel.Trace",
    ]


def test_off_stays_off_only_when_it_was_off(python_subprocess):
    r = python_subprocess(CURRENT, env={"KESTRUNE_LOG": "off"})
    assert r.stdout.strip() == "LogLevel.Off"


def test_set_log_level_is_monotonic_under_many_threads(python_subprocess):
    code = (
        "import random, threading, kestrune._kestrune_core as k\n"
        "L = [k.LogLevel.Off, k.LogLevel.Error, k.LogLevel.Warn, k.LogLevel.Info, k.LogLevel.Debug]\n"
        "bad = []\n"
        "start = threading.Barrier(32)\n"
        "def run(seed):\n"
        "    rnd = random.Random(seed); start.wait(); last = 0\n"
        "    for _ in range(2000):\n"
        "        req = rnd.choice(L); got = int(k.set_log_level(req))\n"
        "        if got < last or got < int(req): bad.append((last, int(req), got))\n"
        "        last = got\n"
        "ts = [threading.Thread(target=run, args=(i,)) for i in range(32)]\n"
        "[t.start() for t in ts]; [t.join() for t in ts]\n"
        "print(len(bad), repr(k.set_log_level(k.LogLevel.Off)))\n"
    )
    r = python_subprocess(code, env={"KESTRUNE_LOG": "off"}, timeout=120)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "0 LogLevel.Debug"


def test_set_log_level_argument_errors():
    with pytest.raises(TypeError) as e:
        set_log_level(3)
    assert str(e.value) == "'int' object is not an instance of 'LogLevel'"
    assert e.value.__notes__ == ["while processing 'level'"]
    with pytest.raises(TypeError) as e:
        set_log_level(None)
    assert str(e.value) == "'None' is not an instance of 'LogLevel'"
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'level'"):
        set_log_level()
    with pytest.raises(TypeError, match=r"^set_log_level\(\) got an unexpected keyword argument 'lvl'$"):
        set_log_level(lvl=LogLevel.Info)


def test_log_level_members():
    assert [int(m) for m in (LogLevel.Off, LogLevel.Error, LogLevel.Warn, LogLevel.Info, LogLevel.Debug,
                             LogLevel.Trace)] == [0, 1, 2, 3, 4, 5]
    assert repr(LogLevel.Trace) == "LogLevel.Trace"
    assert str(LogLevel.Trace) == "LogLevel.Trace"
    assert LogLevel.Info is LogLevel.Info


def test_log_level_comparison():
    assert LogLevel.Info == 3
    assert LogLevel.Info == LogLevel.Info
    assert LogLevel.Info != 4
    assert LogLevel.Error == True  # noqa: E712
    assert not (LogLevel.Info == "Info")
    assert LogLevel.Info != LogLevel.Warn
    with pytest.raises(TypeError):
        LogLevel.Info < LogLevel.Trace
    with pytest.raises(TypeError):
        hash(LogLevel.Info)


TS = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z"


def test_colour_codes_unless_no_color(python_subprocess):
    coloured = python_subprocess("import kestrune._kestrune_core", env={"KESTRUNE_LOG": "trace", "NO_COLOR": ""})
    esc = "\x1b"
    assert re.match(
        rf"^{esc}\[2m{TS}{esc}\[0m {esc}\[35mTRACE{esc}\[0m {esc}\[2mkestrune::py{esc}\[0m{esc}\[2m:{esc}\[0m "
        r"Initializing Python module kestrune\._kestrune_core\n$",
        coloured.stderr,
    ), repr(coloured.stderr)
    plain = python_subprocess("import kestrune._kestrune_core", env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert esc not in plain.stderr
