"""What the source archive of a checkout carries: its sources, and no wheel built there."""
import os
import shutil
import subprocess
import sys
import tarfile

from support import TESTS

ROOT = os.path.abspath(os.path.join(TESTS, "..", ".."))


def test_sdist_of_a_checkout_with_wheels_in_it_carries_none(tmp_path):
    checkout = tmp_path / "checkout"
    shutil.copytree(ROOT, checkout, ignore=shutil.ignore_patterns(".git", ".venv", "build", "dist", "__pycache__"))
    for wheel in ("dist/kestrune-0.1.0-cp313-cp313t-manylinux_2_34_x86_64.whl", "wheelhouse/other.whl"):
        (checkout / wheel).parent.mkdir(exist_ok=True)
        (checkout / wheel).write_bytes(b"PK")
    r = subprocess.run([sys.executable, "-c", "import sys; from scikit_build_core.build import build_sdist; "
                        "print(build_sdist(sys.argv[1]))", str(tmp_path / "out")],
                       cwd=checkout, capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    with tarfile.open(tmp_path / "out" / r.stdout.split()[-1]) as sdist:
        names = [n.split("/", 1)[1] for n in sdist.getnames() if "/" in n]
    assert [n for n in names if n.endswith(".whl")] == []
    for source in ("pyproject.toml", "CMakeLists.txt", "python/kestrune/__init__.py", "src/lib.cpp"):
        assert source in names
