"""The fake HMI controller's own side of ASG, driven by the driver: SETASG
texts it cannot parse are kept apart, and registers outside every assigned
block stay in its plain memory."""
import pytest

from hmi_session import drv, fake  # noqa: F401 (fixtures)
from hmi_session import one_asg_write
from kestrune._kestrune_core import hmi

pytestmark = pytest.mark.threaded


@pytest.mark.parametrize("text", ["SETASG 1  2 R[5] 0", "SETASG 1 2 R[5]", "SETASG 1 2 R[5] 0 ", " SETASG 1 2 R[5] 0",
                                  "SETASG x 2 R[5] 0", "SETASG 1 2 R[5] 1e3", "SETASG 1 2 R[5] 0 7"])
def test_records_malformed_setasg(text, fake, drv):
    drv.write(hmi.Command, 0, text).wait_timeout(5)
    assert fake.asg_commands == [] and fake.assignments == {}
    assert fake.bad_commands == ([text] if text.startswith("SETASG") else [])


def test_mirror_keeps_other_registers_in_memory(fake, drv):
    iface = drv.register_sysvar_asg(int, name="$I", timeout_secs=5.0)
    drv.write(hmi.Register, 3, [5, -6]).wait_timeout(5)
    assert fake.memory.words(8, 2, 2) == [5, -6]
    one_asg_write(fake, iface, drv, 0x00020001)
    assert drv.read(hmi.Register, 1, 4).wait_timeout(5) == [1, 2, 5, -6]
