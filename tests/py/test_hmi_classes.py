import gc
import weakref

import pytest

import kestrune._kestrune_core as core

hmi = core.hmi
HmiDriver = hmi.HmiDriver
HmiHandle = hmi.HmiHandle

DRIVER_DOC = ("The main driver struct for interfacing with a FANUC robot via SNPX HMI.\n"
              "This struct manages the connection to the HMI, sending commands, reading/writing data ports, "
              "and registering ASG variables.")


def test_registered_in_order():
    names = hmi.__all__
    assert names[0] == "HmiDriver"
    assert names.index("HmiHandle") > 0
    # Whatever else the module holds sits between or after them, never before the driver.
    assert hmi.HmiDriver is HmiDriver and hmi.HmiHandle is HmiHandle


@pytest.mark.parametrize("cls", [HmiDriver, HmiHandle], ids=lambda c: c.__name__)
def test_common_metadata(cls):
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    with pytest.raises(TypeError):
        type("X", (cls,), {})


def test_docs_and_signatures():
    assert HmiDriver.__text_signature__ == "(addr)"
    assert HmiDriver.__doc__ == DRIVER_DOC
    assert HmiHandle.__doc__ is None and HmiHandle.__text_signature__ is None


def test_driver_methods():
    expected = [
        ("connect", "($self, timeout_secs=..., thread_config=None)"),
        ("disconnect", "($self)"),
        ("is_connected", "($self)"),
        ("has_connection_errored", "($self)"),
        ("register_asg", "($self, *args, **kwargs)"),
        ("register_sysvar_asg", "($self, *args, **kwargs)"),
        ("register_asg_array", "($self, *args, **kwargs)"),
        ("register_sysvar_asg_array", "($self, *args, **kwargs)"),
        ("write", "($self, port, index, value)"),
        ("write_unsafe", "($self, port, index, value)"),
        ("read", "($self, port, index, count=1)"),
        ("clear_alarms", "($self)"),
    ]
    own = [n for n in HmiDriver.__dict__ if not n.startswith("__")]
    assert own == [n for n, _ in expected]
    for name, sig in expected:
        m = getattr(HmiDriver, name)
        assert m.__text_signature__ == sig
        assert m.__doc__ is None


def test_handle_methods():
    expected = [
        ("is_set", "($self)"),
        ("get", "($self)"),
        ("wait_timeout", "($self, timeout_secs)"),
        ("wait", "($self)"),
        ("timestamp", "($self)"),
        ("__class_getitem__", "($cls, key)"),
    ]
    own = [n for n in HmiHandle.__dict__ if n in {name for name, _ in expected}]
    assert own == [n for n, _ in expected]
    for name, sig in expected:
        assert getattr(HmiHandle, name).__text_signature__ == sig


def test_handle_has_no_constructor():
    with pytest.raises(TypeError):
        HmiHandle()


def test_driver_instances_are_plain():
    d = HmiDriver("127.0.0.1")
    with pytest.raises(TypeError):
        weakref.ref(d)
    with pytest.raises(AttributeError):
        d.x = 1
    assert not hasattr(d, "__dict__")
    assert not gc.is_tracked(d)


def test_constructor_argument_errors():
    with pytest.raises(TypeError) as e:
        HmiDriver()
    assert str(e.value) == "HmiDriver.__new__() missing 1 required positional argument: 'addr'"
    with pytest.raises(TypeError) as e:
        HmiDriver("127.0.0.1", 1)
    assert str(e.value) == "HmiDriver.__new__() takes 1 positional arguments but 2 were given"
    with pytest.raises(TypeError) as e:
        HmiDriver(address="127.0.0.1")
    assert str(e.value) == "HmiDriver.__new__() got an unexpected keyword argument 'address'"
    assert isinstance(HmiDriver(addr="::1"), HmiDriver)


def test_method_argument_errors_name_their_class():
    d = HmiDriver("127.0.0.1")
    with pytest.raises(TypeError) as e:
        d.connect(1, None, 3)
    assert str(e.value) == "HmiDriver.connect() takes from 0 to 2 positional arguments but 3 were given"
    with pytest.raises(TypeError):
        d.disconnect(1)
