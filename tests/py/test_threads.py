# Free-threaded use: many threads on shared classes, members and objects.
import pytest

pytestmark = pytest.mark.threaded

RACE = r'''
import sys, threading
import kestrune._kestrune_core as k

N = 32
start = threading.Barrier(N)
seen = [dict() for _ in range(N)]
errors = []
shared = k.rmi.JointAngles(k.JointFormat.FanucDeg, k.JointTemplate.SIX, 1, 2, 3, 4, 5, 6)
conflicts = [0] * N

def work(i):
    start.wait()
    mine = seen[i]
    try:
        for n in range(300):
            for cls in (k.LogLevel, k.JointFormat, k.JointType):
                for name in [a for a in dir(cls) if not a.startswith("_") and a != "convert_from"]:
                    mine.setdefault((cls.__name__, name), set()).add(id(getattr(cls, name)))
            mine.setdefault(("LogLevel", "ret"), set()).add(id(k.set_log_level(k.LogLevel.Off)))
            t = k.JointTemplate([k.JointType.Rotary, k.JointType.Linear] * 3)
            k.JointFormat.AbsDeg.convert_from(k.JointFormat.FanucRad, t, [0.1] * 6)
            a = k.rmi.JointAngles(k.JointFormat.AbsRad, k.JointTemplate.SIX, 0, 1, 1, 0, 0, 0)
            str(a)
            try:
                shared.j1 = float(i)
                shared.as_array()
                str(shared)
                _ = shared.j2
            except RuntimeError as e:
                if str(e) not in ("Already borrowed", "Already mutably borrowed"):
                    raise
                conflicts[i] += 1
    except BaseException as e:
        errors.append(repr(e))

ts = [threading.Thread(target=work, args=(i,)) for i in range(N)]
for t in ts: t.start()
for t in ts: t.join()
assert not errors, errors[:3]
merged = {}
for d in seen:
    for key, ids in d.items():
        merged.setdefault(key, set()).update(ids)
multi = {key: ids for key, ids in merged.items() if len(ids) != 1}
assert not multi, multi
assert shared.j2 == 2.0 and 0.0 <= shared.j1 < N
print("ok", sys._is_gil_enabled())
'''


def test_32_threads_race_on_classes_members_and_shared_objects(python_subprocess):
    r = python_subprocess(RACE, timeout=300)
    assert r.returncode == 0, r.stderr[-3000:]
    assert r.stdout.strip() == "ok False"
