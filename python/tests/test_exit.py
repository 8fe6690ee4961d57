"""The interpreter exits cleanly whatever threads are inside the module's calls: daemon
threads that loop on a call while the main thread ends, and children forked while a call
runs. Each case runs as a fresh interpreter; CARTPACK_EXIT_RUNS sets how many runs a
function gets (150 here, 1000 to check by hand that not one run in a thousand aborts)."""

import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

RUNS = int(os.environ.get("CARTPACK_EXIT_RUNS", "150"))

CALLS = {
    "decode": "data = b'\\x83\\xff\\x41' * 0x40 + b'\\x00'\ncall = lambda: cartpack.decode('default', data)",
    "encode": "data = bytearray(b'cartpack' * 1024)\ncall = lambda: cartpack.encode('gb', data, optimal=True)",
    "find_nametable_calls": "data = memoryview(bytearray(1 << 20))\ncall = lambda: cartpack.find_nametable_calls(data)",
}

# Four daemon threads call the function without end; the main thread leaves at once.
DAEMONS = """
import threading
import cartpack
{call}

def loop():
    while True:
        call()

for _ in range(4):
    threading.Thread(target=loop, daemon=True).start()
"""

# A daemon thread calls the function without end; each child forked meanwhile exits
# through the interpreter's own finalisation, as a script that ends does.
FORKS = """
import os
import sys
import threading
import cartpack
{call}

def loop():
    while True:
        call()

threading.Thread(target=loop, daemon=True).start()
for _ in range(20):
    child = os.fork()
    if child == 0:
        sys.exit(0)
    _, status = os.waitpid(child, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        print("child ended with", os.waitstatus_to_exitcode(status))
"""


def run_python(script):
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, check=False)
    return done.returncode, done.stdout + done.stderr


@pytest.mark.parametrize("function", CALLS)
def test_daemon_threads_inside_a_call_never_abort_the_exit(function):
    script = DAEMONS.format(call=CALLS[function])
    with ThreadPoolExecutor(max_workers=6) as pool:
        results = list(pool.map(run_python, [script] * RUNS))
    failed = [result for result in results if result != (0, "")]
    assert not failed, f"{len(failed)} of {RUNS} runs failed, the first: {failed[0]}"


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork on this system")
@pytest.mark.parametrize("function", CALLS)
def test_a_child_forked_during_a_call_exits(function):
    # A hang (the child waiting at exit for a call of its parent's thread) ends in the timeout.
    assert run_python(FORKS.format(call=CALLS[function])) == (0, "")
