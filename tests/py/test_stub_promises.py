"""The stubs and the run time held to agree: tests/typing/check_stubs.py, which the type checkers
check, run against the fake controllers with an assert_type that checks the value it gets; and what
the stubs say of every class and call (generic, constructible, an integer, what a count gives,
what it raises) set against what the module does."""
import ast
import builtins
import inspect
import keyword
import math
import os
import pickle
import random
import re
import sys
import types
import typing
from collections.abc import Sequence

import pytest

import kestrune
import kestrune._kestrune_core as core
import stmo_session
from fake_hmi import FakeHmi, next_host
from fake_hspo import FakeController, free_udp_port, joint
from fake_rmi import FakeRmi
from fake_rmi import next_host as rmi_next_host
from fake_stmo import FakeStmo
from hmi_session import drv, fake  # noqa: F401 (the HMI suites' fixtures)
from hspo_session import no_broker_left, ready  # noqa: F401 (an autouse fixture)
from kestrune._kestrune_core import JointFormat, JointTemplate, JointType, LogLevel, hmi, hspo, rmi, stmo
from support import TESTS, blocked_thread

sys.path.insert(0, os.path.join(TESTS, "..", "typing"))
import check_stubs  # noqa: E402 (found beside the suites only once the path holds it)

# Every test here shares a driver with its runner thread.
pytestmark = pytest.mark.threaded

ROOT = os.path.abspath(os.path.join(TESTS, "..", ".."))
STUBS = os.path.join(ROOT, "python", "kestrune", "_kestrune_core")
MODULES = ("", "hmi", "stmo", "hspo", "rmi")
DISALLOW_INSTANTIATION = 1 << 7
IMMUTABLETYPE = 1 << 8



# ---------------------------------------------------------------- what a value of a type is

def conforms(value, tp):
    """Whether `value` is of the annotation `tp`; a handle's result is waited for and held to its
    parameter, the other generic classes only to their class."""
    if tp is None or tp is type(None):
        return value is None
    if tp is typing.Never:
        return False
    origin, args = typing.get_origin(tp), typing.get_args(tp)
    if origin in (types.UnionType, typing.Union):
        return any(conforms(value, a) for a in args)
    if origin is None:
        if tp is float:
            return isinstance(value, (int, float))  # as the checkers take an int for a float
        return isinstance(value, tp)
    if origin is list:
        return isinstance(value, list) and all(conforms(v, args[0]) for v in value)
    if origin is type:
        return isinstance(value, type) and issubclass(value, args[0])
    if not isinstance(value, origin):
        return False
    if origin in (rmi.RmiHandle, hmi.HmiHandle):
        return conforms(value.wait_timeout(5), args[0])
    return True


def assert_type_at_run_time(value, tp):
    assert conforms(value, tp), f"{value!r} is not of the type {tp}"
    return value


@pytest.fixture(autouse=True)
def checking_assert_type(monkeypatch):
    monkeypatch.setattr(check_stubs, "assert_type", assert_type_at_run_time)


def test_conforms_tells_types_apart():
    assert conforms([1.0, 2], list[float]) and not conforms([1.0, "x"], list[float])
    assert conforms(None, int | None) and not conforms("x", int | None)
    assert conforms(True, bool) and not conforms(1, bool)
    assert conforms(rmi.FrcGetStatusResponse, type[rmi.FrcGetStatusResponse])
    assert not conforms(hmi.DigitalInput, hmi.AsgInterface[float, float])
    with pytest.raises(AssertionError):
        check_stubs.assert_type(1, str)


# ---------------------------------------------------------------- the stubs, as files

def stub_tree(mod):
    with open(os.path.join(STUBS, f"{mod or '__init__'}.pyi")) as f:
        return ast.parse(f.read())


def stub_classes(mod):
    """Qualified name -> class definition, nested classes included."""
    out = {}

    def walk(body, prefix):
        for node in body:
            if isinstance(node, ast.ClassDef):
                out[prefix + node.name] = node
                walk(node.body, prefix + node.name + ".")
    walk(stub_tree(mod).body, "")
    return out


def stub_defs(node):
    """Name -> the definitions of that name in a class body (several for overloads)."""
    out = {}
    for item in node.body:
        if isinstance(item, ast.FunctionDef):
            out.setdefault(item.name, []).append(item)
    return out


def stub_doc(mod, member):
    """The docstring of `Class.member` in the stub of `mod`; of `Class` itself for its constructor,
    as a call of the class shows the class's doc."""
    if "." not in member:
        return ast.get_docstring(stub_classes(mod)[member])
    owner, name = member.rsplit(".", 1)
    return ast.get_docstring(stub_defs(stub_classes(mod)[owner])[name][0])


def raises_lines(doc):
    _, _, section = doc.partition("\nRaises:\n")
    return [line.strip() for line in section.splitlines() if line.strip()]


def module_of(mod):
    return getattr(core, mod) if mod else core


def runtime_classes():
    """(module, qualified name, class) of every class the module names, nested ones included."""
    for mod in MODULES:
        m = module_of(mod)
        for name in m.__all__:
            value = getattr(m, name)
            if not isinstance(value, type):
                continue
            todo = [(name, value)]
            while todo:
                qual, cls = todo.pop()
                yield mod, qual, cls
                todo += [(f"{qual}.{k}", v) for k, v in cls.__dict__.items()
                         if isinstance(v, type) and v.__qualname__ == f"{qual}.{k}"]


# ---------------------------------------------------------------- fakes

@pytest.fixture
def rmi_fake():
    with FakeRmi(rmi_next_host()) as f:
        yield f


@pytest.fixture
def rmi_driver(rmi_fake):
    d = rmi.RmiDriver(rmi.RmiDriverConfig(rmi_fake.host))
    d.connect()
    yield d
    if d.is_connected():
        d.disconnect().wait_timeout(5)




# ---------------------------------------------------------------- check_stubs.py at run time

def test_rmi_requests_give_their_responses(rmi_driver):
    check_stubs.rmi_requests_give_their_responses(rmi_driver)


def test_objects_from_the_driver(rmi_driver):
    check_stubs.objects_from_the_driver(rmi_driver)


def test_hmi_reads_by_port_and_count(drv):
    check_stubs.hmi_reads_by_port_and_count(drv)


def test_a_count_known_at_run_time(drv):
    check_stubs.a_count_known_at_run_time(drv, 1)


def test_hmi_registrations_by_form(drv):
    check_stubs.hmi_registrations_by_form(drv)


def test_waits_that_can_end_empty():
    port = free_udp_port()
    hspo.initialize_broker(f"127.0.0.1:{port}")
    receiver = hspo.HspoReceiver("127.0.0.2", connection_timeout_secs=5.0)
    ready(port)
    with FakeController(port, "127.0.0.2") as c, stmo_session.started(period=0.008) as (_, motion):
        c.send(joint(1, 8))
        check_stubs.waits_that_can_end_empty(receiver, motion)


def test_errors_as_raised(rmi_fake, rmi_driver, fake, drv):
    rmi_fake.hold.add("FRC_ReadTCPSpeed")
    fake.silent = True
    check_stubs.errors_as_raised(rmi_driver, drv, stmo.StreamMotionDriver("127.0.0.1", 2, False))
    rmi_fake.wait_lines(1)
    rmi_fake.hold.clear()
    rmi_fake.release()


def test_joints_convert():
    check_stubs.joints_convert([0.0, 10.0, 20.0, 30.0, 40.0, 50.0])


def test_enumerations_as_integers():
    check_stubs.enumerations_as_integers()


def test_module_paths_of_the_stubs():
    check_stubs.module_paths_of_the_stubs()


def test_internal_error_by_name():
    check_stubs.internal_error_by_name()


def test_setters_take_sequences(drv):
    frame = drv.register_asg(hmi.PositionData, False, index=1).read(drv).wait_timeout(5).frame
    check_stubs.setters_take_sequences(rmi.RmiDriverConfig("127.0.0.1"), frame)


def test_log_levels_compare_and_do_not_hash():
    check_stubs.log_levels_compare_and_do_not_hash()


def test_enumeration_members_stay():
    check_stubs.enumeration_members_stay()


def test_fails_with_takes_the_class_itself_only():
    with check_stubs.fails_with(OSError):
        raise OSError("plain")
    with pytest.raises(ConnectionRefusedError):
        with check_stubs.fails_with(OSError):
            raise ConnectionRefusedError("a subclass")
    with pytest.raises(AssertionError):
        with check_stubs.fails_with(OSError):
            pass


# ---------------------------------------------------------------- generic classes

def test_a_class_generic_in_the_stubs_is_subscriptable_and_the_others_are_not():
    classes = {(mod, qual): cls for mod, qual, cls in runtime_classes()}
    for mod in MODULES:
        for qual, node in stub_classes(mod).items():
            generic = [b for b in node.bases if isinstance(b, ast.Subscript) and ast.unparse(b.value) == "Generic"]
            cls = classes.get((mod, qual))
            if cls is None:
                continue  # the stubs' own protocol of requests
            assert ("__class_getitem__" in cls.__dict__) == bool(generic), qual
            if generic:
                params = generic[0].slice
                n = len(params.elts) if isinstance(params, ast.Tuple) else 1
                alias = cls[(int,) * n] if n > 1 else cls[int]
                assert type(alias) is types.GenericAlias and alias.__origin__ is cls, qual


def test_generic_classes_in_annotations_evaluate():
    hints = typing.get_type_hints(check_stubs.reads_through)
    assert hints["port"] == hmi.DataPort[int] and hints["var"] == hmi.AsgInterface[float, float]
    assert typing.get_type_hints(check_stubs.Mapped)["port"] == hmi.DataPort[bool]


# ---------------------------------------------------------------- module paths

def test_the_submodules_import_by_their_dotted_names(python_subprocess):
    for name in ("hmi", "stmo", "hspo", "rmi"):
        assert sys.modules[f"kestrune._kestrune_core.{name}"] is getattr(core, name)
    assert not hasattr(kestrune, "_sys") and not hasattr(kestrune, "_name")
    r = python_subprocess(
        "import kestrune._kestrune_core.hspo as h\n"
        "from kestrune._kestrune_core.rmi import RmiDriver\n"
        "from kestrune._kestrune_core import rmi\n"
        "assert RmiDriver is rmi.RmiDriver and h.__name__ == 'hspo'\n"
        "try:\n"
        "    import kestrune.rmi\n"
        "except ModuleNotFoundError:\n"
        "    print('refused')\n")
    assert r.returncode == 0, r.stderr
    assert r.stdout == "refused\n"


# ---------------------------------------------------------------- enumerations as integers

def test_a_stub_shows_the_integer_conversions_the_class_has():
    classes = {(mod, qual): cls for mod, qual, cls in runtime_classes()}
    enumerations = 0
    for mod in MODULES:
        for qual, node in stub_classes(mod).items():
            cls = classes.get((mod, qual))
            if cls is None:
                continue
            defs = stub_defs(node)
            for dunder in ("__int__", "__index__"):
                assert (dunder in defs) == (dunder in cls.__dict__), f"{qual}.{dunder}"
            if "__int__" in cls.__dict__:
                enumerations += 1
                members = [v for v in cls.__dict__.values() if isinstance(v, cls)]
                assert members and all(type(int(m)) is int for m in members), qual
    assert enumerations > 0


# ---------------------------------------------------------------- what a count gives

SEED = int(os.environ.get("KESTRUNE_TEST_SEED") or random.SystemRandom().randrange(2**32))


def list_counts():
    """The literal counts of the stubs' alias _ListCount."""
    for node in stub_tree("hmi").body:
        if isinstance(node, ast.AnnAssign) and ast.unparse(node.target) == "_ListCount":
            return [e.value for e in node.value.slice.elts]
    raise AssertionError("no _ListCount in the stub of hmi")


def stub_result(member, value_arg, count):
    """What the stubs' first overload of HmiDriver.`member` that takes (`value_arg`, a literal
    `count`) gives, as an annotation the run time can hold a value to."""
    names = {"HmiHandle": hmi.HmiHandle, "AsgInterface": hmi.AsgInterface, "Never": typing.Never}
    for form in stub_defs(stub_classes("hmi")["HmiDriver"])[member]:
        params = {a.arg: ast.unparse(a.annotation) for a in form.args.posonlyargs + form.args.args if a.annotation}
        first = params.get("port", params.get("value_type"))
        counts = {"Literal[1]": [1], "_ListCount": list_counts(), "int": None}[params["count"]]
        if first == value_arg and (counts is None or count in counts):
            return eval(ast.unparse(form.returns), dict(vars(builtins), **names))
    raise AssertionError(f"no form of {member} takes {value_arg} and {count}")


def test_the_list_counts_are_those_of_an_asg_array(drv):
    assert list_counts() == list(range(2, 101))
    assert isinstance(drv.register_asg_array(float, 100, index=1), hmi.AsgInterface)
    with pytest.raises(ValueError, match="Unsupported array size"):
        drv.register_asg_array(float, 101, index=300)


def test_a_read_gives_what_the_stubs_say_for_its_count(drv):
    """For any count, literal or not, the value a read gives is of the type the stubs' overload for
    that count says: one value for 1, a list of that many for more."""
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    rnd = random.Random(SEED)
    ports = [("DigitalInput", "DataPort[bool]", bool), ("RobotOutput", "DataPort[bool]", bool),
             ("Register", "DataPort[int]", int), ("GroupInput", "DataPort[int]", int)]
    for _ in range(30):
        name, port_type, element = rnd.choice(ports)
        count = rnd.choice([1, 2, rnd.randrange(1, 101), rnd.randrange(101, 400)])
        where = f"read({name}, 1, {count}), seed {SEED}"
        handle = drv.read(getattr(hmi, name), 1, count)
        assert conforms(handle, stub_result("read", port_type, count)), where
        value = handle.wait_timeout(5)
        assert (type(value) is element) if count == 1 else (len(value) == count), where


def test_an_asg_array_reads_what_the_stubs_say_for_its_count(drv):
    print(f"seed {SEED} (KESTRUNE_TEST_SEED={SEED} replays it)")
    rnd = random.Random(SEED)
    index = 1
    for _ in range(12):
        count = rnd.choice([1, 2, rnd.randrange(1, 101)])
        where = f"register_asg_array(float, {count}, index={index}), seed {SEED}"
        var = drv.register_asg_array(float, count, index=index)
        read = typing.get_args(stub_result("register_asg_array", "type[float]", count))[0]
        value = var.read(drv).wait_timeout(5)
        assert conforms(value, read), where
        assert (type(value) is float) if count == 1 else (len(value) == count), where
        index += count


# ---------------------------------------------------------------- classes Python cannot construct

def test_a_class_python_cannot_construct_says_so_in_its_stub_with_where_it_comes_from():
    stubs = {mod: stub_classes(mod) for mod in MODULES}
    refused = 0
    for mod, qual, cls in runtime_classes():
        node = stubs[mod][qual]
        doc = ast.get_docstring(node)
        if cls.__flags__ & DISALLOW_INSTANTIATION:
            refused += 1
            with pytest.raises(TypeError, match="cannot create"):
                cls()
            assert "__new__" not in stub_defs(node), qual
            origin = doc.partition("\n\nPython cannot construct it: ")[2]
            assert origin, qual
            for owner, member in re.findall(r"`([A-Z]\w*)\.(\w+)", origin):
                assert any(owner in module_of(m).__all__ and hasattr(getattr(module_of(m), owner), member)
                           for m in MODULES), f"{qual}: {owner}.{member}"
        elif issubclass(cls, BaseException):
            # Constructed as its base is, whose stub is Python's own.
            assert [ast.unparse(b) for b in node.bases] == [cls.__base__.__name__], qual
        else:
            assert "__new__" in stub_defs(node) and "Python cannot construct it" not in doc, qual
    assert refused > 0


# ---------------------------------------------------------------- errors as raised

def documented(mod, member, call, cls, text):
    """`call` raises exactly `cls` with the message `text`, and the stub of `member` names `cls` in
    its Raises section, with that text where it quotes one ("..." and N standing for any)."""
    with pytest.raises(BaseException) as e:
        call()
    assert type(e.value) is cls and str(e.value) == text, repr(e.value)
    lines = [line for line in raises_lines(stub_doc(mod, member)) if line.split(":", 1)[0] == cls.__name__]
    assert lines, f"the Raises section of {member} names no {cls.__name__}"
    quoted = [q for line in lines for q in re.findall(r'"((?:[^"\\]|\\.)*)"', line)]
    patterns = [re.sub(r"\bN\b", r"\\d+", re.escape(q).replace(r"\.\.\.", ".*")) for q in quoted]
    assert not quoted or any(re.fullmatch(p, text) for p in patterns), (member, text, quoted)


def test_rmi_calls_raise_what_their_stubs_name(rmi_fake, rmi_driver):
    rmi_fake.errors["FRC_ReadDIN"] = 0x270407
    refused = rmi_driver.send(rmi.FrcReadDIN(1))
    documented("rmi", "RmiHandle.wait", refused.wait, RuntimeError,
               "Fanuc returned error#: Controller Servo is Off. (2556935)")
    queue = rmi.RmiHandleQueue()
    queue.push(rmi_driver.send(rmi.FrcGetStatus()))
    queue.wait_all_timeout(5)
    documented("rmi", "RmiHandleQueue.wait_next", queue.wait_next, RuntimeError,
               "Response has not been fulfilled yet")
    # Answers pair with requests in order: nothing is sent after the held one.
    rmi_fake.hold.add("FRC_ReadTCPSpeed")
    held = rmi_driver.send(rmi.FrcReadTCPSpeed())
    documented("rmi", "RmiHandle.wait_timeout", lambda: held.wait_timeout(0), RuntimeError, "Operation timed out")
    documented("rmi", "RmiHandle.get", held.get, RuntimeError, "Response has not been fulfilled yet")
    documented("rmi", "RmiHandleQueue.push", lambda: queue.push(held), TypeError,
               "Mismatched response handle types: expected FrcGetStatusResponse, got FrcReadTCPSpeedResponse")
    rmi_fake.wait_lines(3)
    rmi_fake.hold.clear()
    rmi_fake.release()
    held.wait_timeout(5)
    unconnected = rmi.RmiDriver(rmi.RmiDriverConfig(rmi_next_host()))
    documented("rmi", "RmiDriver.send", lambda: unconnected.send(rmi.FrcGetStatus()), ConnectionError,
               "Fanuc appears to be disconnected")
    documented("rmi", "RmiDriver.connect", unconnected.connect, OSError, "Connection refused (os error 111)")


def test_hmi_calls_raise_what_their_stubs_name(fake, drv):
    fake.silent = True
    pending = drv.read(hmi.Register, 1)
    documented("hmi", "HmiHandle.wait_timeout", lambda: pending.wait_timeout(0), TimeoutError, "Timeout")
    documented("hmi", "HmiHandle.get", pending.get, Exception, "Response has not been fulfilled yet")
    drv.disconnect()
    documented("hmi", "HmiHandle.wait", pending.wait, Exception, "Not connected")
    with FakeHmi(next_host()) as mute:
        mute.answer_init = False
        documented("hmi", "HmiDriver.connect", lambda: hmi.HmiDriver(mute.host).connect(0.2), TimeoutError,
                   "Timeout")


def test_stream_motion_calls_raise_what_their_stubs_name():
    not_connected = "StreamMotionError: Not connected"
    idle = stmo.StreamMotionDriver("127.0.0.1", 2, False)
    for member, call in [("StreamMotionDriver.command_motion", lambda: idle.command_motion([])),
                         ("StreamMotionDriver.start", idle.start),
                         ("StmoControlLoop.send_command", lambda: idle.control_loop().send_command(command()))]:
        documented("stmo", member, call, Exception, not_connected)
    with stmo_session.started() as (_, d):
        documented("stmo", "StreamMotionDriver.fetch_movement_limits", lambda: d.fetch_movement_limits(4),
                   Exception, "StreamMotionError: Joint data len is too small: 9")
        batch = d.command_motion([command()])  # no status comes, so nothing is sent
        documented("stmo", "StmoHandle.wait_timeout", lambda: batch.wait_timeout(0), TimeoutError, "Timeout")
        documented("stmo", "StmoHandle.get", batch.get, Exception,
                   "StreamMotionError: Response has not been fulfilled yet")
        with d.control_loop() as loop:
            documented("stmo", "StmoControlLoop.wait_for_status", lambda: loop.wait_for_status(0.05),
                       TimeoutError, "Timeout")
        d.disconnect()
        documented("stmo", "StmoHandle.wait", batch.wait, Exception, not_connected)
    with FakeStmo(version=None) as mute:
        d = stmo.StreamMotionDriver(mute.host, 2, False)
        d.connect()
        documented("stmo", "StreamMotionDriver.start", lambda: d.start(0.05), TimeoutError, "Timeout")
        d.disconnect()
    three = JointTemplate([JointType.Rotary] * 3)
    for template, values, text in [(JointTemplate.SIX, [0.0] * 3, "Joint data len is too small: 3"),
                                   (three, [0.0] * 3, "Invalid Joint Count: 3")]:
        documented("stmo", "MotionCommandPacket.try_from_joints",
                   lambda: stmo.MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, template, values),
                   Exception, "StreamMotionError: " + text)


def command():
    return stmo.MotionCommandPacket.try_from_joints(JointFormat.FanucDeg, JointTemplate.SIX, [0.0] * 6)


# ---------------------------------------------------------------- the README's first program

def test_the_readme_opens_with_its_first_program_and_that_runs(capsys):
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    start = text.index("```python\n") + len("```python\n")
    program = text[start:text.index("```", start)]
    assert text[:start].count("\n") < 50, "the first program is not on the README's first screen"
    assert start < text.index("**A PC with no compiler")
    # The same lines as check_stubs.readme_first_program, which the checkers check.
    source = inspect.getsource(check_stubs.readme_first_program).split('"""', 2)[2]
    assert inspect.cleandoc(source) == inspect.cleandoc(program)
    with FakeRmi(rmi_next_host()) as fake:
        exec(compile(program.replace('"192.168.1.10"', repr(fake.host)), "README.md", "exec"), {})
    assert capsys.readouterr().out.splitlines() == ["RMI version (7, 0)", "servo ready: 1", "J1..J3: 1.0 2.0 3.0"]


# ---------------------------------------------------------------- the internal-fault exception

def test_internal_error_is_a_top_level_name_that_the_stubs_declare_a_base_exception():
    cls = core.InternalError
    assert kestrune.InternalError is cls and "InternalError" in core.__all__ and "InternalError" in kestrune.__all__
    assert cls.__mro__[1:] == (BaseException, object)
    # Its name says where it lives, so it pickles as any class does.
    assert f"{cls.__module__}.{cls.__qualname__}" == "kestrune.InternalError"
    assert type(pickle.loads(pickle.dumps(cls("x")))) is cls
    node = stub_classes("")["InternalError"]
    assert [ast.unparse(b) for b in node.bases] == ["BaseException"] and ast.get_docstring(node) == cls.__doc__
    with open(os.path.join(ROOT, "python", "kestrune", "__init__.pyi")) as f:
        package = ast.parse(f.read())
    reexported = {a.name: a.asname for n in package.body if isinstance(n, ast.ImportFrom) for a in n.names}
    assert reexported["InternalError"] == "InternalError"


def stub_callables():
    """(module, member, definition, doc) of each callable of the stubs: "Class.name" for a method,
    "Class" for a constructor (whose doc is the class's, as a call of the class shows it), the name
    for a module function."""
    for mod in MODULES:
        for node in stub_tree(mod).body:
            if isinstance(node, ast.FunctionDef):
                yield mod, node.name, node, ast.get_docstring(node) or ""
        for qual, cls in stub_classes(mod).items():
            for name, defs in stub_defs(cls).items():
                for d in defs:
                    if name == "__new__":
                        yield mod, qual, d, ast.get_docstring(cls) or ""
                    else:
                        yield mod, f"{qual}.{name}", d, ast.get_docstring(defs[0]) or ""


def seconds_params(node):
    args = node.args.posonlyargs + node.args.args + node.args.kwonlyargs
    return [a.arg for a in args if a.arg.endswith("_secs") and "float" in ast.unparse(a.annotation)]


NEGATIVE = "cannot convert float seconds to Duration: value is negative"
TOO_BIG = "cannot convert float seconds to Duration: value is either too big or NaN"
BAD_SECONDS = [-1.0, -1e-9, -math.inf, math.nan, math.inf, 2.0**64, 1e300]
# The calls whose seconds argument becomes a duration, each with a bad value given; the one that
# refuses a time-out of 0 or less itself, before the conversion, with what it raises.
CONVERTING = [("hspo", "HspoReceiver"), ("hspo", "HspoChannel.wait_for"),
              ("stmo", "StreamMotionDriver.start"), ("stmo", "StreamMotionDriver.wait_for_command_position"),
              ("stmo", "StmoControlLoop.wait_for_status"), ("stmo", "StmoHandle.wait_timeout"),
              ("hmi", "HmiDriver.connect"), ("hmi", "HmiHandle.wait_timeout"), ("hmi", "HmiDriver.register_asg"),
              ("hmi", "HmiDriver.register_asg_array"), ("hmi", "HmiDriver.register_sysvar_asg"),
              ("hmi", "HmiDriver.register_sysvar_asg_array")]
OWN_REFUSAL = {("hmi", "HmiDriver.connect"): (Exception, "Other Error: timeout_secs must be positive")}
# The RMI waits, where such a value is no bound, and the RMI configuration, which refuses it as a ValueError.
UNBOUNDED_WAITS = [("rmi", "RmiHandle.wait_timeout"), ("rmi", "RmiHandleQueue.wait_all_timeout"),
                   ("rmi", "RmiHandleQueue.wait_next_timeout")]
RMI_CONFIG = ("rmi", "RmiDriverConfig")


def test_the_calls_whose_stubs_name_internal_error_are_those_that_convert_seconds():
    with_seconds, naming = set(), set()
    for mod, member, node, doc in stub_callables():
        if seconds_params(node):
            with_seconds.add((mod, member))
        if any(line.startswith("InternalError: ") for line in raises_lines(doc)):
            naming.add((mod, member))
    assert naming == set(CONVERTING)
    assert with_seconds == naming | set(UNBOUNDED_WAITS) | {RMI_CONFIG}


def test_each_call_that_converts_seconds_raises_internal_error_as_its_stub_says(fake, drv):
    """Each bad value raises the internal-fault exception (a handle already set included), and the
    stub's Raises section quotes its text; the driver goes on working."""
    port = free_udp_port()
    hspo.initialize_broker(f"127.0.0.1:{port}")
    receiver = hspo.HspoReceiver("127.0.0.2", connection_timeout_secs=5.0)
    idle = stmo.StreamMotionDriver("127.0.0.1", 2, False)
    answered = drv.read(hmi.Register, 1)
    answered.wait_timeout(5)
    with stmo_session.started() as (_, motion):
        sent = motion.command_motion([])  # an empty batch is done at once
        assert sent.is_set()
        calls = {
            ("hspo", "HspoReceiver"): lambda s: hspo.HspoReceiver("127.0.0.3", connection_timeout_secs=s),
            ("hspo", "HspoChannel.wait_for"): receiver.joint.wait_for,
            ("stmo", "StreamMotionDriver.start"): idle.start,
            ("stmo", "StreamMotionDriver.wait_for_command_position"): idle.wait_for_command_position,
            ("stmo", "StmoControlLoop.wait_for_status"): idle.control_loop().wait_for_status,
            ("stmo", "StmoHandle.wait_timeout"): sent.wait_timeout,
            ("hmi", "HmiDriver.connect"): hmi.HmiDriver(next_host()).connect,
            ("hmi", "HmiHandle.wait_timeout"): answered.wait_timeout,
            ("hmi", "HmiDriver.register_asg"): lambda s: drv.register_asg(float, index=1, timeout_secs=s),
            ("hmi", "HmiDriver.register_asg_array"): lambda s: drv.register_asg_array(float, 2, index=1,
                                                                                      timeout_secs=s),
            ("hmi", "HmiDriver.register_sysvar_asg"): lambda s: drv.register_sysvar_asg(float, name="$A",
                                                                                        timeout_secs=s),
            ("hmi", "HmiDriver.register_sysvar_asg_array"): lambda s: drv.register_sysvar_asg_array(
                float, 2, name="$A", timeout_secs=s),
        }
        assert list(calls) == CONVERTING
        for (mod, member), call in calls.items():
            for secs in BAD_SECONDS:
                if secs < 0:
                    cls, text = OWN_REFUSAL.get((mod, member), (core.InternalError, NEGATIVE))
                else:
                    cls, text = core.InternalError, TOO_BIG
                documented(mod, member, lambda: call(secs), cls, text)
        assert sent.wait_timeout(0) is None and motion.wait_for_command_position(0) is None
    assert answered.wait_timeout(0) == drv.read(hmi.Register, 1).wait_timeout(5)
    assert receiver.joint.wait_for(0) is None


# ---------------------------------------------------------------- RMI's timed waits

WITHOUT_BOUND = "A negative or NaN `timeout_secs`, or one of 2^64 s or more, waits without bound; 0 checks without blocking."


def test_rmi_timed_waits_say_that_a_time_out_out_of_range_waits_without_bound(rmi_fake, rmi_driver):
    assert [(mod, m) for mod, m, _, doc in stub_callables() if WITHOUT_BOUND in doc] == UNBOUNDED_WAITS
    rmi_fake.hold.add("FRC_ReadTCPSpeed")
    held = rmi_driver.send(rmi.FrcReadTCPSpeed())
    queue = rmi.RmiHandleQueue()
    queue.push(held)
    waits = [held.wait_timeout, queue.wait_all_timeout, queue.wait_next_timeout]
    for wait in waits:
        with pytest.raises(RuntimeError, match="^Operation timed out$"):
            wait(0)
    unbounded = [-1.0, -1e-9, -math.inf, math.nan, 2.0**64, math.inf, 1e300]
    got = []
    threads = [blocked_thread(lambda w=w, s=s: got.append((w.__name__, s, w(s)))) for w in waits for s in unbounded]
    # Each is asleep in its wait, none timed out; the answer ends them all.
    assert all(t.is_alive() for t in threads) and got == []
    rmi_fake.wait_lines(1)
    rmi_fake.release()
    for t in threads:
        t.join(5)
        assert not t.is_alive()
    assert len(got) == len(threads)
    for name, secs, value in got:
        response = value[0] if name == "wait_all_timeout" else value
        assert isinstance(response, rmi.FrcReadTCPSpeedResponse), (name, secs)
    assert isinstance(held.wait_timeout(0), rmi.FrcReadTCPSpeedResponse) and len(queue.wait_all_timeout(0)) == 1
    with pytest.raises(RuntimeError, match="^Response has not been fulfilled yet$"):
        queue.wait_next_timeout(0)  # every entry is set


# ---------------------------------------------------------------- setters of sequences

def stub_properties(mod):
    """(class, name) -> (what the getter gives, what the setter takes or None) in the stub of `mod`."""
    out = {}
    for qual, node in stub_classes(mod).items():
        for item in node.body:
            if not isinstance(item, ast.FunctionDef):
                continue
            decorators = [ast.unparse(d) for d in item.decorator_list]
            if "property" in decorators:
                out[(qual, item.name)] = (ast.unparse(item.returns), None)
            elif f"{item.name}.setter" in decorators:
                out[(qual, item.name)] = (out[(qual, item.name)][0], ast.unparse(item.args.posonlyargs[1].annotation))
    return out


class Items(Sequence):
    """A sequence that is neither a list nor a tuple."""
    def __init__(self, items):
        self.items = list(items)

    def __getitem__(self, i):
        return self.items[i]

    def __len__(self):
        return len(self.items)


# Each setter of a list, with an object of its class and the values it is given.
SEQUENCE_SETTERS = {
    ("rmi", "RmiDriverConfig", "software_options"): (
        lambda drv: rmi.RmiDriverConfig("127.0.0.1"), [rmi.SoftwareOptions.R921, rmi.SoftwareOptions.R806]),
    ("hmi", "FrameData", "reserved"): (
        lambda drv: drv.register_asg(hmi.PositionData, False, index=1).read(drv).wait_timeout(5).frame, [7, 8, 9]),
}


def test_a_setter_of_a_list_takes_any_sequence_as_its_stub_says(drv):
    """A setter's type is its getter's, but a list's setter takes a Sequence; at run time each takes a
    tuple, a list and any other sequence, and its getter gives a list."""
    found = set()
    for mod in MODULES:
        for (qual, name), (gives, takes) in stub_properties(mod).items():
            if takes is None:
                continue
            if gives.startswith("list["):
                assert takes == "Sequence[" + gives.removeprefix("list["), (qual, name)
                found.add((mod, qual, name))
            else:
                assert takes == gives, (qual, name)
    assert found == set(SEQUENCE_SETTERS)
    for (mod, qual, name), (make, values) in SEQUENCE_SETTERS.items():
        obj = make(drv)
        for given in (tuple(values), values[::-1], Items(values)):
            setattr(obj, name, given)
            got = getattr(obj, name)
            assert type(got) is list and got == list(given), (qual, name, given)


# ---------------------------------------------------------------- equality without a hash

def test_a_class_that_compares_without_a_hash_says_so_in_its_stub():
    unhashable = []
    stubs = {mod: stub_classes(mod) for mod in MODULES}
    for mod, qual, cls in runtime_classes():
        node = stubs[mod][qual]
        defs = stub_defs(node)
        assert ("__eq__" in defs) == ("__eq__" in cls.__dict__), qual
        if "__eq__" in defs:
            eq = defs["__eq__"][0]
            assert ast.unparse(eq.args) == "self, value: object, /" and ast.unparse(eq.returns) == "bool", qual
        declared = [ast.unparse(i.annotation) for i in node.body
                    if isinstance(i, ast.AnnAssign) and ast.unparse(i.target) == "__hash__"]
        if cls.__dict__.get("__hash__", 0) is None:
            unhashable.append(cls)
            assert declared == ["ClassVar[None]"], qual
        else:
            assert declared == [], qual
    assert unhashable == [LogLevel]
    for level in (LogLevel.Off, LogLevel.Error, LogLevel.Warn, LogLevel.Info, LogLevel.Debug, LogLevel.Trace):
        assert level == int(level) and level != int(level) + 1 and level == level and level != "x"
        with pytest.raises(TypeError, match="unhashable type"):
            hash(level)
        with pytest.raises(TypeError, match="unhashable type"):
            {level: "pager"}
    assert LogLevel.Info == 3


# ---------------------------------------------------------------- class attributes that stay

def refused(action):
    with pytest.raises((TypeError, AttributeError)):
        action()


def test_class_attributes_cannot_be_rebound_and_the_stubs_mark_members_final():
    """Every class attribute the module sets on its classes (members, templates, variant classes,
    `__match_args__`) stays as it is: setting or deleting one is refused, as is a new one; the
    stubs mark each member Final. A class without them stays as it was."""
    with_members = []
    stubs = {mod: stub_classes(mod) for mod in MODULES}
    for mod, qual, cls in runtime_classes():
        node = stubs[mod][qual]
        finals = {ast.unparse(i.target) for i in node.body
                  if isinstance(i, ast.AnnAssign) and ast.unparse(i.annotation).startswith("Final[")}
        members = {k for k, v in cls.__dict__.items() if isinstance(v, cls)}
        # A member named None has no place in a stub (tools/stubtest-allowlist.txt).
        assert finals == {k for k in members if not keyword.iskeyword(k)}, qual
        nested = {k for k, v in cls.__dict__.items() if isinstance(v, type)}
        for k in nested:
            assert cls.__dict__[k].__qualname__ == f"{qual}.{k}"
        held = members | nested | ({"__match_args__"} & cls.__dict__.keys())
        assert bool(cls.__flags__ & IMMUTABLETYPE) == bool(held), qual
        if members:
            with_members.append(cls)
        for name in held:
            before = cls.__dict__[name]
            other = next((v for k, v in cls.__dict__.items() if k in members and v is not before), None)
            refused(lambda: setattr(cls, name, other))
            refused(lambda: delattr(cls, name))
            assert cls.__dict__[name] is before and getattr(cls, name) is before, (qual, name)
        if held:
            refused(lambda: setattr(cls, "added", 1))
            assert "added" not in cls.__dict__
    assert JointTemplate in with_members and rmi.OnOff in with_members and hmi.FlipState in with_members
    print(f"{len(with_members)} classes hold their members as class attributes")
