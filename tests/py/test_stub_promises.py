"""The stubs and the run time held to agree: tests/typing/check_stubs.py, which the type checkers
check, run against the fake controllers with an assert_type that checks the value it gets; and what
the stubs say of every class and call (generic, constructible, an integer, what a count gives,
what it raises) set against what the module does."""
import ast
import builtins
import inspect
import os
import random
import re
import sys
import types
import typing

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
from kestrune._kestrune_core import JointFormat, JointTemplate, JointType, hmi, hspo, rmi, stmo
from support import TESTS

sys.path.insert(0, os.path.join(TESTS, "..", "typing"))
import check_stubs  # noqa: E402 (found beside the suites only once the path holds it)

# Every test here shares a driver with its runner thread.
pytestmark = pytest.mark.threaded

ROOT = os.path.abspath(os.path.join(TESTS, "..", ".."))
STUBS = os.path.join(ROOT, "python", "kestrune", "_kestrune_core")
MODULES = ("", "hmi", "stmo", "hspo", "rmi")
DISALLOW_INSTANTIATION = 1 << 7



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
    """The docstring of `Class.member` in the stub of `mod`."""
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
