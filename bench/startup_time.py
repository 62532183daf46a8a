#!/usr/bin/env python3
"""Time from process start to "Application window displayed" on the offscreen platform.

usage: bench/startup_time.py [BUILD_DIR] [RUNS]   (median of RUNS, default 10)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
times = []
for _ in range(runs):
    with tempfile.TemporaryDirectory() as home:
        cfg = os.path.join(home, "VelmorMDConverter")
        os.makedirs(cfg)
        with open(os.path.join(cfg, "user_config.yaml"), "w") as f:
            f.write("privacy:\n  oobe_completed: true\n")
        env = dict(os.environ, XDG_CONFIG_HOME=home, QT_QPA_PLATFORM="offscreen",
                   VELMOR_SUPABASE_URL="")
        start = time.monotonic()
        proc = subprocess.Popen([os.path.join(build, "velmor-md-converter")], cwd=build, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        for line in proc.stdout:
            if "Application window displayed" in line:
                times.append(time.monotonic() - start)
                break
        proc.kill()
        proc.wait()
print("runs: %d  median: %.0f ms  min: %.0f ms  max: %.0f ms" % (
    len(times), statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))
