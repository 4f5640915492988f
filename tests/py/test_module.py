import os
import re
import sys
import tomllib
from importlib import metadata

import kestrune
import kestrune._kestrune_core as core

TOP = ["hmi", "stmo", "hspo", "rmi", "ThreadConfig", "JointTemplate", "JointFormat", "JointType",
       "LogLevel", "InternalError", "set_log_level"]


def test_top_level_names_in_order():
    assert core.__all__ == TOP
    for name in TOP:
        assert hasattr(core, name)
    assert kestrune.__all__ == TOP
    assert kestrune.JointFormat is core.JointFormat


def test_version_is_the_one_in_pyproject():
    with open(os.path.join(os.path.dirname(__file__), "..", "..", "pyproject.toml"), "rb") as f:
        assert kestrune.__version__ == tomllib.load(f)["project"]["version"]
    # Imported from the installed distribution (not a staged build), it is that one's version.
    try:
        dist = metadata.distribution("kestrune")
    except metadata.PackageNotFoundError:
        return
    if os.path.realpath(dist.locate_file("kestrune/__init__.py")) == os.path.realpath(kestrune.__file__):
        assert kestrune.__version__ == dist.version


def test_module_doc_is_empty():
    assert core.__doc__ == ""


def test_submodules_are_plain_modules_with_short_names():
    for name in ("hmi", "stmo", "hspo", "rmi"):
        sub = getattr(core, name)
        assert type(sub).__name__ == "module"
        assert sub.__name__ == name
        assert isinstance(sub.__all__, list)
        assert name not in sys.modules
        for n in sub.__all__:
            assert hasattr(sub, n)


def test_rmi_registers_joint_angles():
    assert "JointAngles" in core.rmi.__all__
    assert core.rmi.JointAngles.__name__ == "JointAngles"


def test_hmi_registers_the_data_ports_after_the_driver():
    names = core.hmi.__all__
    assert names[names.index("HmiDriver") + 1:names.index("HmiDriver") + 3] == ["_DataPortVariants", "DataPort"]
    assert names[-18:] == ["DigitalInput", "DigitalOutput", "RobotInput", "RobotOutput", "UopInput", "UopOutput",
                           "SopInput", "SopOutput", "WeldInput", "WeldOutput", "WireStickInput", "WireStickOutput",
                           "GroupInput", "GroupOutput", "AnalogInput", "AnalogOutput", "Register", "Command"]


def test_stmo_names_in_registration_order():
    assert core.stmo.__all__ == ["PoseData", "MotionCommandPacket", "IoType", "StatusBitfield", "RobotStatusPacket",
                                 "CommandPositionResponsePacket", "AxisMotionConstraint", "JointMovementLimit",
                                 "JointMovementLimits", "StmoStats", "StreamMotionDriver", "StmoControlLoop",
                                 "StmoHandle", "NoAnswerReason", "StmoAnswer"]


def test_functions_are_bound_to_their_module():
    assert core.set_log_level.__module__ == core.__name__
    assert core.set_log_level.__self__ is core


def test_gil_stays_disabled_after_import(python_subprocess):
    r = python_subprocess("import sys, kestrune._kestrune_core; print(sys._is_gil_enabled())")
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "False"
    assert r.stderr == ""


LINE = re.compile(
    r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z TRACE kestrune::py: "
    r"Initializing Python module kestrune\._kestrune_core\n$"
)


def test_import_logs_trace_line(python_subprocess):
    r = python_subprocess("import kestrune._kestrune_core", env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert r.returncode == 0
    assert LINE.match(r.stderr), repr(r.stderr)


def test_import_is_silent_at_default_level(python_subprocess):
    r = python_subprocess("import kestrune._kestrune_core")
    assert r.returncode == 0
    assert r.stderr == ""


def test_reimport_registers_the_same_types(python_subprocess):
    code = (
        "import sys, kestrune._kestrune_core as a\n"
        "t = a.ThreadConfig; m = a.LogLevel.Info\n"
        "del sys.modules['kestrune._kestrune_core']; del sys.modules['kestrune']\n"
        "import kestrune._kestrune_core as b\n"
        "assert b is not a\n"
        "assert b.ThreadConfig is t and b.LogLevel.Info is m\n"
        "assert b.__all__ == a.__all__\n"
        "print('ok')\n"
    )
    r = python_subprocess(code, env={"KESTRUNE_LOG": "trace", "NO_COLOR": "1"})
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == "ok"
    # The second exec step logs through the first set-up.
    assert r.stderr.count("Initializing Python module") == 2
