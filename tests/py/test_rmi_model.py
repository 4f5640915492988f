import gc
import weakref

import pytest

import kestrune._kestrune_core as core

r = core.rmi

RMI_ALL_TAIL = [
    "Command", "CommandResponse",
    "FrcConnect", "FrcConnectResponse", "FrcDisconnect", "FrcDisconnectResponse", "FrcTerminateResponse",
    "FrcSystemFaultResponse", "Communication", "CommunicationResponse",
]
VALUES = ["OnOff", "ApplicationType", "PalletizingMode", "FrameData", "Configuration", "Position", "JointAngles",
          "LcbType", "PortType", "LocalConditionBlock", "OffsetRegisterNumbers", "TermType", "SpeedType"]


def test_rmi_all_groups_in_order():
    names = r.__all__
    for n in names:
        assert hasattr(r, n)
    i = names.index("Command")
    assert names[i:i + len(RMI_ALL_TAIL)] == RMI_ALL_TAIL
    j = names.index("Instruction")
    assert names[j:j + 2] == ["Instruction", "InstructionResponse"]
    k = names.index("OnOff")
    assert names[k:k + len(VALUES)] == VALUES
    assert names[k + len(VALUES):k + len(VALUES) + 2] == ["SendPacket", "ResponsePacket"]
    assert "NeverPacket" not in names


def frc_classes(enum):
    return [n for n in vars(enum) if n.startswith("Frc")]


@pytest.mark.parametrize(
    "enum, variants",
    [
        (r.SendPacket, ["Communication", "Command", "Instruction", "Never"]),
        (r.ResponsePacket, ["Communication", "Command", "Instruction", "Never"]),
        (r.Communication, ["FrcConnect", "FrcDisconnect"]),
        (r.CommunicationResponse, ["FrcConnect", "FrcDisconnect", "FrcTerminate", "FrcSystemFault"]),
    ],
    ids=lambda x: getattr(x, "__name__", None),
)
def test_family_variant_classes(enum, variants):
    declared = [n for n in vars(enum) if n in variants]
    assert declared == variants
    assert enum.__doc__ is None
    assert enum.__module__ == "builtins"
    with pytest.raises(TypeError):
        enum()
    type("Sub", (enum,), {})  # the enumerations can be subclassed
    for name in variants:
        v = getattr(enum, name)
        assert v.__name__ == name
        assert v.__qualname__ == f"{enum.__name__}.{name}"
        assert v.__match_args__ == ("_0",)
        assert v.__text_signature__ == "(_0)"
        assert v.__doc__ == ""
        assert issubclass(v, enum)
        assert getattr(enum, name) is v
        with pytest.raises(TypeError):
            type("Sub", (v,), {})


def test_same_named_classes_are_distinct():
    assert r.SendPacket.Command is not r.ResponsePacket.Command
    assert len({id(r.FrcConnect), id(r.Communication.FrcConnect), id(r.CommunicationResponse.FrcConnect)}) == 3


def test_envelope_three_levels_deep():
    p = r.FrcConnect().into_send_packet()
    assert type(p) is r.SendPacket.Communication
    assert isinstance(p, r.SendPacket) and not isinstance(p, r.ResponsePacket)
    fam = p._0
    assert type(fam) is r.Communication.FrcConnect
    assert isinstance(fam, r.Communication) and not isinstance(fam, r.CommunicationResponse)
    assert fam.packet_name == "FRC_Connect"
    assert type(fam._0) is r.FrcConnect
    assert r.FrcDisconnect().into_send_packet()._0.packet_name == "FRC_Disconnect"


def test_variant_sequence_behaviour():
    p = r.FrcDisconnect().into_send_packet()
    assert len(p) == 1
    a, b = p[0], p._0
    assert a is not b and type(a) is type(b)
    assert p._0 is not p._0
    (only,) = p
    assert type(only) is r.Communication.FrcDisconnect
    assert list(p) and len(list(p)) == 1
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        p[1]
    with pytest.raises(OverflowError) as e:
        p[-1]
    assert e.value.__notes__ == ["while processing 'idx'"]
    with pytest.raises(TypeError):
        p["0"]
    with pytest.raises(AttributeError):
        p._0 = 1
    with pytest.raises(AttributeError, match="^property has no deleter$"):
        del p._0


def test_pattern_matching():
    p = r.FrcConnect().into_send_packet()
    match p:
        case r.SendPacket.Command(_):
            hit = "command"
        case r.SendPacket.Communication(r.Communication.FrcDisconnect(_)):
            hit = "disconnect"
        case r.SendPacket.Communication(r.Communication.FrcConnect(c)):
            hit = c
    assert type(hit) is r.FrcConnect


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: r.SendPacket.Communication(r.FrcConnect()),
         "'FrcConnect' object is not an instance of 'Communication'"),
        (lambda: r.Communication.FrcConnect(r.FrcDisconnect()),
         "'FrcDisconnect' object is not an instance of 'FrcConnect'"),
        (lambda: r.Communication.FrcConnect(0), "'int' object is not an instance of 'FrcConnect'"),
        (lambda: r.SendPacket.Never(None), "'None' is not an instance of 'NeverPacket'"),
    ],
)
def test_variant_constructor_checks_payload(call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message
    assert e.value.__notes__ == ["while processing '_0'"]


def test_variant_constructor_argument_list():
    with pytest.raises(TypeError, match=r"^FrcConnect\.__new__\(\) missing 1 required positional argument: '_0'$"):
        r.Communication.FrcConnect()
    with pytest.raises(TypeError, match=r"^Communication\.__new__\(\) takes 1 positional arguments but 2 were given$"):
        r.SendPacket.Communication(1, 2)
    v = r.Communication.FrcConnect(_0=r.FrcConnect())
    env = r.SendPacket.Communication(_0=v)
    assert type(env._0) is r.Communication.FrcConnect


def test_communication_protocol():
    c = r.FrcConnect()
    assert r.FrcConnect.counterpart_typeinfo() is r.FrcConnectResponse
    assert c.counterpart_typeinfo() is r.FrcConnectResponse
    assert r.FrcConnectResponse.counterpart_typeinfo() is r.FrcConnect
    assert r.FrcDisconnectResponse.counterpart_typeinfo() is r.FrcDisconnect
    back = r.FrcConnect.from_send_packet(c.into_send_packet())
    assert type(back) is r.FrcConnect and back is not c
    assert type(r.FrcConnect.from_send_packet(packet=c.into_send_packet())) is r.FrcConnect
    with pytest.raises(ValueError, match="^Packet type mismatch$"):
        r.FrcConnect.from_send_packet(r.FrcDisconnect().into_send_packet())
    for bad in (1, None, r.FrcConnect()):
        with pytest.raises(TypeError) as e:
            r.FrcConnect.from_send_packet(bad)
        assert e.value.__notes__ == ["while processing 'packet'"]
    with pytest.raises(TypeError, match="from_send_packet\\(\\) missing 1 required positional argument: 'packet'"):
        r.FrcConnect.from_send_packet()
    assert not hasattr(r.FrcTerminateResponse, "into_response_packet")
    assert not hasattr(r.FrcSystemFaultResponse, "from_response_packet")


def test_communication_class_metadata():
    assert r.FrcConnect.__text_signature__ == "()"
    assert r.FrcTerminateResponse.__text_signature__ == "()"
    assert r.FrcConnect.into_send_packet.__text_signature__ == "($self)"
    assert r.FrcConnect.from_send_packet.__text_signature__ == "(packet)"
    assert r.FrcConnect.counterpart_typeinfo.__text_signature__ == "()"
    assert r.FrcConnectResponse.from_response_packet.__text_signature__ == "(packet)"
    for cls in (r.FrcConnectResponse, r.FrcDisconnectResponse, r.FrcSystemFaultResponse):
        with pytest.raises(TypeError):
            cls()
    with pytest.raises(TypeError, match=r"takes 0 positional arguments but 1 was given"):
        r.FrcConnect(1)
    t = r.FrcTerminateResponse()
    v = r.CommunicationResponse.FrcTerminate(t)
    assert v.packet_name == "FRC_Terminate" and v.error_id == 0
    assert type(v._0) is r.FrcTerminateResponse
    assert [p.fget is not None for p in ()] == []
    assert {n for n in dir(r.FrcConnectResponse) if not n.startswith("_")} >= {
        "error_id", "port_number", "major_version", "minor_version"}


@pytest.mark.parametrize(
    "cls, members, values",
    [
        (r.OnOff, ["ON", "OFF"], [0, 1]),
        (r.LcbType, ["TB", "DB", "TA"], [0, 1, 2]),
        (r.PortType, ["DOUT", "ROUT"], [1, 2]),
        (r.SpeedType, ["MMSec", "InchMin", "TimeSec", "MilliSeconds"], [0, 1, 2, 3]),
        (r.TermType, ["FINE", "CNT", "CR"], [0, 1, 2]),
        (r.ApplicationType, ["Handling", "Arc", "Spot", "Dispense"], [0, 1, 2, 3]),
        (r.PalletizingMode, ["ZERODN", "ZEROUP", "PSPIDN", "PSPIUP", "MSPIDN", "MSPIUP"], [0, 1, 2, 3, 4, 5]),
    ],
    ids=lambda x: getattr(x, "__name__", None),
)
def test_simple_enumerations(cls, members, values):
    assert [n for n in vars(cls) if not n.startswith("_")] == members
    for name, value in zip(members, values):
        m = getattr(cls, name)
        assert m is getattr(cls, name)
        assert int(m) == value
        assert repr(m) == str(m) == f"{cls.__name__}.{name}"
        assert m != value
        assert m == m
    with pytest.raises(TypeError):
        cls()
    assert (cls.__doc__ is None) == (cls is not r.SpeedType)


def test_speed_type_doc():
    assert r.SpeedType.__doc__.startswith("Represents different types of speed measurements.\n\n")
    assert r.SpeedType.__doc__.endswith("* `MilliSeconds` - Represents time in milliseconds (0.001 seconds).")


def test_palletizing_mode_is_exported_beside_application_type():
    names = r.__all__
    assert names.index("PalletizingMode") == names.index("ApplicationType") + 1


@pytest.mark.parametrize("cls", [r.Configuration, r.Position, r.FrameData, r.LocalConditionBlock,
                                 r.OffsetRegisterNumbers])
def test_value_records_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()
    assert cls.__doc__ is None


def test_opaque_records_show_no_attributes():
    for cls in (r.Configuration, r.Position, r.FrameData):
        assert not [n for n in dir(cls) if not n.startswith("_")]
    assert core.hmi is not None  # the hmi FrameData is a different class (registered by its own module)


def test_frozen_envelopes_are_plain_objects():
    p = r.FrcConnect().into_send_packet()
    with pytest.raises(TypeError):
        weakref.ref(p)
    assert not gc.is_tracked(p)
    with pytest.raises(AttributeError):
        p.x = 1
