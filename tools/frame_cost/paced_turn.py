#!/usr/bin/env python3
"""The road's second computer turn as a paced run plays it (frame_cost paced-turn).

A run under --benchmark plays the road to the end of the computer's battle in its second turn
and saves the machine there, with the battery RAM file as it stands. Every measured run is an
ordinary paced Korvrun run from that state: the automatic fast-forward (KV_AUTO_FF, 128 unless
set), the feedback replay recording, the battery RAM watched and written, sound paused while
fast-forwarding. The turn's frames are those from the "[KVS] Auto FF 128x (turn)" line after the
battle to the "Auto FF 0x (turn)" line that ends the turn (the next day's turn of the player):
every one of them runs fast-forwarded, none has a battle.

A first run with the frame log on standard error finds the frames of the two lines; runs of N1
frames (to the first line) and N2 frames (to the second) then differ by the turn's frames alone.
CPU time is the process's (all threads, user + system), from the runs' resource usage: the
median of N2's runs minus the median of N1's, over the turn's frames. With valgrind, callgrind
runs of N1 and N2 frames give instructions a frame by thread and component (frame_cost.py).

usage: paced_turn.py --build DIR [--runs R] [--no-callgrind] [--keep]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The road from the reset into a new campaign, the player's first turn (a move and a fight), the
# computer's first turn, the player's second turn (a look at the home cell), and its end.
ROAD = """WAIT_RAM8 $FF0100 $01
WAIT 3
HOLD START
WAIT_RAM8 $FFCDA6 $FF
WAIT 8
RELEASE START
WAIT 60
PRESS DOWN 7
WAIT 20
PRESS A 3
WAIT_RAM8 $FF0134 $01
WAIT 80
PRESS START 3
WAIT_RAM8 $FF0134 $41
WAIT 40
PRESS START 3
WAIT 300
PRESS A 3
WAIT 200
PRESS A 3
WAIT 60
PRESS A 3
WAIT 60
HOLD DOWN
WAIT_RAM8 $FFCD1F $06
RELEASE DOWN
WAIT 20
PRESS A 3
WAIT 200
PRESS DOWN 7
WAIT 30
PRESS A 3
WAIT 100
PRESS A 3
WAIT 100
PRESS A 3
WAIT_RAM8 $FF0110 $04
WAIT 120
WAIT_RAM8 $FF0110 $00
WAIT 30
PRESS START 3
WAIT 100
PRESS A 3
WAIT_RAM8 $FFCC16 $1D
WAIT 30
PRESS START 3
WAIT 100
PRESS A 3
WAIT 200
PRESS A 3
WAIT 100
PRESS B 3
WAIT 60
PRESS START 3
WAIT 100
PRESS A 3
"""
# In the computer's second turn: its battle (V-blank mode 4) comes and goes (the turn's map is
# mode 5).
TO_SAVE = "WAIT_RAM8 $FF0110 $04\nWAIT_RAM8 $FF0110 $05\nSAVE_STATE turn.state\nWAIT 2\nEXIT 5\n"
# The measured runs end by their frame limit; the script only loads the state. The run that
# finds the turn's frames ends a little after the computer's turn.
MEASURED = "LOAD_STATE turn.state\nWAIT 1000000\n"
FIND = "LOAD_STATE turn.state\nWAIT 1\nWAIT_RAM8 $FFCDD2 $00\nWAIT 2\nEXIT 0\n"

SDL_ENV = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "SDL_RENDER_DRIVER": "software",
           "GENESIS_FORCE_INTERP": "0", "KV_FF_LOG": "1"}


def fail(text):
    sys.exit("paced-turn: " + text)


class Work:
    def __init__(self, build, keep):
        self.build = build
        self.runner = os.path.join(build, "Korvrun")
        road_image = os.path.join(build, "tools", "frame_cost", "korv-road-image")
        for f in (self.runner, road_image):
            if not os.access(f, os.X_OK):
                fail(f"missing {f} (build first)")
        self.dir = tempfile.mkdtemp(prefix="frame_cost_turn.")
        self.keep = keep
        self.image = os.path.join(self.dir, "road.bin")
        subprocess.run([road_image, self.image], check=True, stdout=subprocess.DEVNULL)
        self.saved = os.path.join(self.dir, "saved")
        self.count = 0

    def close(self):
        if self.keep:
            print(f"work folder (kept): {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # A fresh user folder holding the saved state, its key and the battery RAM file.
    def user(self, name, script=MEASURED):
        self.count += 1
        u = os.path.join(self.dir, f"{name}-{self.count}")
        os.makedirs(u)
        if os.path.isdir(self.saved):
            for f in os.listdir(self.saved):
                if f in ("turn.state", "save_state.key") or f.endswith(".srm"):
                    shutil.copy2(os.path.join(self.saved, f), u)
        with open(os.path.join(u, "script.txt"), "w") as s:
            s.write(script)
        return u

    def env(self, user):
        e = dict(os.environ)
        e.update(SDL_ENV)
        e["GENESIS_USER_DIR"] = user
        return e

    # The prepared state: the road under the benchmark (fast) to the battle's end, saved there;
    # a second, paced run of a few frames writes the battery RAM of that state into its file,
    # so that the measured runs find it as a player would.
    def prepare(self):
        u = os.path.join(self.dir, "prep")
        os.makedirs(u)
        with open(os.path.join(u, "script.txt"), "w") as s:
            s.write(ROAD + TO_SAVE)
        r = subprocess.run([self.runner, "--benchmark", "20000", "--input-script", os.path.join(u, "script.txt"),
                            self.image], env=self.env(u), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True, errors="replace")
        if not os.path.exists(os.path.join(u, "turn.state")):
            fail("the road did not reach the computer's second turn:\n" + r.stderr[-2000:])
        os.makedirs(self.saved)
        for f in ("turn.state", "save_state.key"):
            shutil.copy2(os.path.join(u, f), self.saved)
        seed = self.user("seed")
        r = subprocess.run([self.runner, "--max-frames", "3", "--input-script", os.path.join(seed, "script.txt"),
                            self.image], env=self.env(seed), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                           text=True, errors="replace")
        for f in os.listdir(seed):
            if f.endswith(".srm"):
                shutil.copy2(os.path.join(seed, f), self.saved)

    # The frames whose ticks print the two lines, from a run with the frame log on standard
    # error: a tick's line comes after the frame log line of the frame before it.
    def turn_frames(self):
        u = self.user("frames", FIND)
        r = subprocess.run([self.runner, "--max-frames", "5000", "--framelog", "/dev/stderr", "--input-script",
                            os.path.join(u, "script.txt"), self.image], env=self.env(u),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        last, rise, end, factor = -1, None, None, None
        for line in r.stderr.splitlines():
            m = re.match(r"F(\d+) wh=", line)
            if m:
                last = int(m.group(1))
                continue
            m = re.match(r"\[KVS\] Auto FF ([0-9.]+)x \(turn\)", line)
            if m and rise is None and float(m.group(1)) > 1:
                rise, factor = last + 1, m.group(1)
            elif m and rise is not None and float(m.group(1)) <= 1:
                end = last + 1
                break
        if rise is None or end is None:
            fail("no automatic fast-forward over the rest of the turn:\n" + r.stderr[-2000:])
        return rise, end, factor

    # One run of `frames` frames: (process CPU seconds, wall seconds).
    def run(self, frames):
        u = self.user(f"run{frames}")
        args = [self.runner, "--max-frames", str(frames), "--input-script", os.path.join(u, "script.txt"), self.image]
        with open(os.path.join(u, "stderr.txt"), "w+") as err:
            t0 = time.monotonic()
            p = subprocess.Popen(args, env=self.env(u), cwd=u, stdout=subprocess.DEVNULL, stderr=err)
            _, status, usage = os.wait4(p.pid, 0)
            wall = time.monotonic() - t0
            p.returncode = os.waitstatus_to_exitcode(status)
            if p.returncode != 0:
                err.seek(0)
                fail(f"a run of {frames} frames exited {p.returncode}:\n" + err.read()[-2000:])
        return usage.ru_utime + usage.ru_stime, wall


def main(argv):
    build, runs, use_cg, keep = None, 9, True, False
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--build" and i + 1 < len(argv):
            build, i = argv[i + 1], i + 2
        elif a == "--runs" and i + 1 < len(argv) and argv[i + 1].isdigit() and int(argv[i + 1]) > 0:
            runs, i = int(argv[i + 1]), i + 2
        elif a == "--no-callgrind":
            use_cg, i = False, i + 1
        elif a == "--keep":
            keep, i = True, i + 1
        else:
            sys.exit(__doc__)
    if not build:
        sys.exit(__doc__)
    w = Work(os.path.abspath(build), keep)
    try:
        w.prepare()
        rise, end, factor = w.turn_frames()
        n1, n2 = rise + 1, end + 1
        frames = n2 - n1
        cpu = {n1: [], n2: []}
        wall = {n1: [], n2: []}
        for _ in range(runs):
            for n in (n1, n2):
                c, t = w.run(n)
                cpu[n].append(c)
                wall[n].append(t)
        hz = 59.94
        print(f"paced-turn: {frames} frames at {factor}x (frames {n1}..{n2 - 1} of runs from the state after the battle)")
        # The medians, and the fastest runs (the least disturbed by other processes).
        for what, pick in (("median", statistics.median), ("fastest", min)):
            cpu_s = pick(cpu[n2]) - pick(cpu[n1])
            wall_s = pick(wall[n2]) - pick(wall[n1])
            if cpu_s <= 0 or wall_s <= 0:
                print(f"paced-turn: {what} of {runs} runs each: not measurable (N2's runs took no longer than N1's)")
                continue
            print(f"paced-turn: {what} of {runs} runs each: {frames / cpu_s:,.0f} fps of process CPU time "
                  f"({frames / cpu_s / hz:.1f}x, {cpu_s * 1e6 / frames:.0f} us a frame, all threads), "
                  f"{frames / wall_s:,.0f} fps of wall time ({frames / wall_s / hz:.1f}x)")
        load = os.getloadavg()[0]
        print(f"paced-turn: load average {load:.2f} on {os.cpu_count()} processors")
        if use_cg and shutil.which("valgrind"):
            procs = []
            for n in (n1, n2):
                u = w.user(f"cg{n}")
                out = os.path.join(w.dir, f"cg-turn-{n}.%p")
                args = ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=yes",
                        f"--callgrind-out-file={out}", w.runner, "--max-frames", str(n), "--input-script",
                        os.path.join(u, "script.txt"), w.image]
                procs.append((n, u, subprocess.Popen(args, env=w.env(u), cwd=u, stdout=subprocess.DEVNULL,
                                                     stderr=open(os.path.join(u, "stderr.txt"), "w"))))
            for n, u, p in procs:
                if p.wait() != 0:
                    fail(f"callgrind run of {n} frames failed:\n" + open(os.path.join(u, "stderr.txt")).read()[-2000:])
            files = {n: sorted(os.path.join(w.dir, f) for f in os.listdir(w.dir)
                               if re.match(rf"cg-turn-{n}\.\d+-\d+$", f)) for n in (n1, n2)}
            subprocess.run([sys.executable, os.path.join(HERE, "frame_cost.py"), "--binary", w.runner, "paced-turn",
                            str(n1)] + files[n1] + ["--", str(n2)] + files[n2], check=True)
        elif use_cg:
            print("paced-turn: valgrind is not installed; no instruction counts")
    finally:
        w.close()


if __name__ == "__main__":
    main(sys.argv[1:])
