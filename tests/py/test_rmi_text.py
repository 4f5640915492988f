# The text form of packets: the pretty JSON of the envelope around a copy.
import json
import math

import pytest

import kestrune._kestrune_core as core

r = core.rmi
F = core.JointFormat
T = core.JointTemplate


def angles(*v):
    return r.JointAngles(F.FanucDeg, T.SIX, *v)


def keys(text):
    return [k for k, _ in json.loads(text, object_pairs_hook=lambda pairs: pairs)]


@pytest.mark.parametrize(
    "obj, text",
    [
        (r.FrcConnect(), '{\n  "Communication": "FRC_Connect"\n}'),
        (r.FrcDisconnect(), '{\n  "Communication": "FRC_Disconnect"\n}'),
        (r.FrcTerminateResponse(), '{\n  "Communication": "FRC_Terminate"\n}'),
        (r.FrcAbort(), '{\n  "Command": "FRC_Abort"\n}'),
        (r.FrcReadDIN(3), '{\n  "Command": "FRC_ReadDIN",\n  "PortNumber": 3\n}'),
        (r.FrcSetUFrameUTool(u_tool_number=2, u_frame_number=1),
         '{\n  "Command": "FRC_SetUFrameUTool",\n  "UFrameNumber": 1,\n  "UToolNumber": 2\n}'),
        (r.FrcInitialize(), '{\n  "Command": "FRC_Initialize"\n}'),
        (r.FrcInitialize(1, r.ApplicationType.Spot, 2, True, r.PalletizingMode.ZEROUP),
         '{\n  "Command": "FRC_Initialize",\n  "GroupMask": 1,\n  "Application": "Spot",\n  "Equipment": 2,\n'
         '  "RTSA": "ON",\n  "PLTZMODE": "ZEROUP"\n}'),
        (r.FrcSetOverRide(255), '{\n  "Command": "FRC_SetOverRide",\n  "Value": 255\n}'),
        (r.FrcWaitTime(0.1), '{\n  "Instruction": "FRC_WaitTime",\n  "SequenceID": null,\n  "Time": 0.1\n}'),
        (r.FrcWaitTime(float("nan")), '{\n  "Instruction": "FRC_WaitTime",\n  "SequenceID": null,\n  "Time": null\n}'),
        (r.FrcWaitDIN(5, r.OnOff.ON),
         '{\n  "Instruction": "FRC_WaitDIN",\n  "SequenceID": null,\n  "PortNumber": 5,\n  "PortValue": "ON"\n}'),
        (r.FrcCall(""), '{\n  "Instruction": "FRC_Call",\n  "SequenceID": null,\n  "ProgramName": ""\n}'),
        (r.FrcCall('a"b\\\n\x01/é'),
         '{\n  "Instruction": "FRC_Call",\n  "SequenceID": null,\n  "ProgramName": "a\\"b\\\\\\n\\u0001/é"\n}'),
    ],
)
def test_exact_texts(obj, text):
    assert str(obj) == text
    assert str(obj.into_send_packet()._0._0) == text if hasattr(obj, "into_send_packet") else True


def test_joint_motion_text_with_nested_object_and_flags():
    m = r.FrcJointMotionJRep(angles(1, 2, 3, 4, 5, 6), r.SpeedType.TimeSec, 4294967295, r.TermType.CNT, 50)
    assert keys(str(m)) == ["Instruction", "SequenceID", "JointAngle", "SpeedType", "Speed", "TermType",
                            "TermValue"]
    m.no_blend = True
    m.accel_override = 0
    text = str(m)
    assert keys(text)[-2:] == ["ACC", "NoBlend"]
    d = json.loads(text)
    assert d["SpeedType"] == "Time" and d["Speed"] == 4294967295 and d["NoBlend"] == "ON" and d["ACC"] == 0
    assert '  "JointAngle": {\n    "J1": 1.0,\n' in text
    assert '    "J9": 0.0\n  },\n' in text
    m.no_blend = False
    assert "NoBlend" not in str(m)


@pytest.mark.parametrize(
    "value, text",
    [(0.1, "0.1"), (12.3, "12.3"), (180, "180.0"), (-45.25, "-45.25"), (0.0000025, "0.0000025"), (1e-7, "1e-7"),
     (1e13, "1e+13"), (1e16, "1e+16"), (123456789, "123456790.0"), (-0.0, "-0.0"), (math.inf, "null")],
)
def test_single_precision_pretty_numbers(value, text):
    assert str(r.FrcWaitTime(value)).endswith(f'"Time": {text}\n}}')


def test_text_is_a_snapshot_and_changes_with_setters():
    d = r.FrcReadDIN(1)
    before = str(d)
    d.port_number = 2
    assert before != str(d) and '"PortNumber": 2' in str(d)


def test_every_buildable_request_prints_its_tag_first():
    built = [r.FrcAbort(), r.FrcPause(), r.FrcContinue(), r.FrcReset(), r.FrcGetStatus(), r.FrcReadTCPSpeed(),
             r.FrcReadError(), r.FrcReadError(3), r.FrcGetUFrameUTool(1), r.FrcReadUFrameData(1, 2),
             r.FrcReadUToolData(1), r.FrcReadPositionRegister(5, 1), r.FrcWriteDOUT(3, r.OnOff.OFF),
             r.FrcReadCartesianPosition(), r.FrcReadJointAngles(2), r.FrcSetUFrame(1), r.FrcSetUTool(2),
             r.FrcSetPayLoad(3)]
    for obj in built:
        packet = obj.into_send_packet()
        family = type(packet).__name__
        ks = keys(str(obj))
        assert ks[0] == family
        assert json.loads(str(obj))[family] == packet._0.packet_name
        assert "null" not in str(obj) or family == "Instruction"
