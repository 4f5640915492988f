"""RMI codec speed: the module's encoder and response parser against Python's json.

Run from the checkout after `bash scripts/setup.sh`:
    .venv/bin/python bench/codec.py
Builds bench/codec_bench.cpp (C++ timings) into build/bench, then times the
same work through the Python API and with Python's json module.
"""

import argparse
import json
import os
import subprocess
import sys
import timeit

import _args

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")


def cpp_timings(n):
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DKESTRUNE_EXTENSION=OFF", "-DKESTRUNE_TESTS=ON", f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "kestrune_codec_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    out = subprocess.run([os.path.join(BUILD, "kestrune_codec_bench"), str(n)], check=True, capture_output=True,
                         text=True).stdout
    res = {}
    line = None
    for row in out.splitlines():
        name, rest = row.split(" ", 1)
        if name == "line":
            line = rest
        else:
            res[name] = float(rest.split()[0])
    return res, line


def per_call_ns(fn, number):
    best = min(timeit.repeat(fn, number=number, repeat=5))
    return best / number * 1e9


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.parse_args()
    import kestrune._kestrune_core as k

    r = k.rmi
    n = 200_000
    cpp, wire_line = cpp_timings(n)

    # The same instruction as a dict, and the same response lines.
    packet = json.loads(wire_line)
    instr_resp = '{"Instruction":"FRC_LinearMotion","ErrorID":0,"SequenceID":42}'
    joints_resp = ('{"Command":"FRC_ReadJointAngles","ErrorID":0,"TimeTag":123456,"JointAngle":{"J1":1.5,'
                   '"J2":-20.25,"J3":30.0,"J4":0.0,"J5":-90.0,"J6":180.0,"J7":0.0,"J8":0.0,"J9":0.0},"Group":1}')
    py_dumps = per_call_ns(lambda: (json.dumps(packet, separators=(",", ":")) + "\r\n").encode(), n // 4)
    py_loads_i = per_call_ns(lambda: json.loads(instr_resp), n // 4)
    py_loads_j = per_call_ns(lambda: json.loads(joints_resp), n // 4)

    # Through the Python API: packet object to envelope, and to its text.
    ja = r.JointAngles(k.JointFormat.FanucDeg, k.JointTemplate.SIX, 1.5, -20.25, 30, 0, -90, 180)
    motion = r.FrcLinearMotionJRep(ja, r.SpeedType.MMSec, 200, r.TermType.CNT, 50)
    api_into = per_call_ns(motion.into_send_packet, n // 4)
    api_str = per_call_ns(motion.__str__, n // 4)
    # The same pretty text from Python's json: the packet's own keys and values, indented alike.
    pretty = json.loads(str(motion))
    assert json.dumps(pretty, indent=2) == str(motion)
    py_pretty = per_call_ns(lambda: json.dumps(pretty, indent=2), n // 4)

    rows = [
        ("C++ encode motion instruction -> wire line", cpp["encode_line"], py_dumps),
        ("C++ parse instruction response line", cpp["parse_instruction_response"], py_loads_i),
        ("C++ parse joint-angles response line", cpp["parse_joint_angles_response"], py_loads_j),
    ]
    print(f"{'operation':48} {'module ns':>10} {'python json ns':>15} {'ratio':>7}")
    for name, ours, theirs in rows:
        print(f"{name:48} {ours:10.0f} {theirs:15.0f} {theirs / ours:6.1f}x")
    print(f"{'Python API: into_send_packet (JRep motion)':48} {api_into:10.0f}")
    print(f"{'Python API: str() pretty text (JRep motion)':48} {api_str:10.0f} {py_pretty:15.0f} "
          f"{py_pretty / api_str:6.1f}x")
    print("python json: json.dumps of the same object (compact for wire lines, indent=2 for the pretty text), "
          "json.loads of the same line")


if __name__ == "__main__":
    _args.run(main)
