#!/usr/bin/env python3
"""The road's second computer turn as a paced run plays it (frame_cost paced-turn).

A run under --benchmark plays the road to the end of the computer's battle in its second turn
and saves the machine there, with the battery RAM file as it stands. Every measured run is an
ordinary paced Korvrun run from that state: the automatic fast-forward (KV_AUTO_FF, 128 unless
set), the feedback replay recording, the battery RAM watched and written, sound paused while
fast-forwarding. The turn's frames are those from the "[KVS] Auto FF 128x (turn)" line after the
battle to the "Auto FF 0x (turn)" line that ends the turn (the next day's turn of the player):
every one of them runs fast-forwarded, none has a battle.

A first run with the frame log on standard error finds the frames of the two lines. Each
measured run then plays to just past the second line, pinned to one processor (--cpu, the last
one unless given); the tool reads the runner's standard error as it comes and, at each of the
two lines, the CPU time every thread of the runner has had so far (/proc/PID/task/*/schedstat,
nanoseconds, user + system), so the turn's CPU time is measured inside the run, without its
start-up. A thread that ends between the two lines takes its time with it: the run says so.
With valgrind, callgrind runs of N1 and N2 frames give instructions a frame by thread and
component (frame_cost.py).

usage: paced_turn.py --build DIR [--runs R] [--cpu N] [--no-callgrind] [--keep]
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

    # One run to just past the turn's end: (CPU seconds of the runner's threads between the two
    # lines, wall seconds between them, threads that ended in between).
    def run(self, frames, cpu):
        u = self.user(f"run{self.count}")
        args = [self.runner, "--max-frames", str(frames), "--input-script", os.path.join(u, "script.txt"), self.image]
        p = subprocess.Popen(args, env=self.env(u), cwd=u, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, errors="replace", preexec_fn=lambda: os.sched_setaffinity(0, {cpu}))
        marks, tail = [], []
        for line in p.stderr:
            tail = (tail + [line])[-40:]
            m = re.match(r"\[KVS\] Auto FF ([0-9.]+)x \(turn\)", line)
            if m and len(marks) < 2 and (float(m.group(1)) > 1) == (len(marks) == 0):
                marks.append((thread_times(p.pid), time.monotonic()))
        if p.wait() != 0:
            fail(f"a run of {frames} frames exited {p.returncode}:\n" + "".join(tail))
        if len(marks) != 2:
            fail("a run did not print both lines of the turn:\n" + "".join(tail))
        (a, ta), (b, tb) = marks
        return sum(b[t] - a.get(t, 0) for t in b) / 1e9, tb - ta, len(set(a) - set(b))


# CPU nanoseconds so far of each thread of process pid.
def thread_times(pid):
    times = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return times
    for t in tasks:
        try:
            with open(f"/proc/{pid}/task/{t}/schedstat") as f:
                times[t] = int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return times


def main(argv):
    build, runs, use_cg, keep, cpu = None, 9, True, False, max(os.sched_getaffinity(0))
    if "--help" in argv or "-h" in argv:
        doc = __doc__.strip()
        at = doc.index("usage:")
        print(doc[at:] + "\n\n" + doc[:at].strip())
        return
    i = 0
    while i < len(argv):
        a = argv[i]
        if a == "--build" and i + 1 < len(argv):
            build, i = argv[i + 1], i + 2
        elif a == "--runs" and i + 1 < len(argv) and argv[i + 1].isdigit() and int(argv[i + 1]) > 0:
            runs, i = int(argv[i + 1]), i + 2
        elif a == "--cpu" and i + 1 < len(argv) and argv[i + 1].isdigit():
            cpu, i = int(argv[i + 1]), i + 2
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
        cpu_s, wall_s, ended = [], [], 0
        for _ in range(runs):
            c, t, gone = w.run(n2 + 2, cpu)
            cpu_s.append(c)
            wall_s.append(t)
            ended += gone
        hz = 59.94
        print(f"paced-turn: {frames} frames at {factor}x (frames {n1}..{n2 - 1} of runs from the state after the battle)")
        print(f"paced-turn: CPU time of the turn in each of {runs} runs on processor {cpu} (us a frame, all threads): "
              + " ".join(f"{c * 1e6 / frames:.0f}" for c in cpu_s))
        if ended:
            print(f"paced-turn: {ended} threads ended during the turn; their time there is not counted")
        # The median, and the fastest run (the least disturbed by other processes).
        for what, pick in (("median", statistics.median), ("fastest", min)):
            c, t = pick(cpu_s), pick(wall_s)
            print(f"paced-turn: {what} of {runs} runs: {frames / c:,.0f} fps of CPU time ({frames / c / hz:.1f}x, "
                  f"{c * 1e6 / frames:.0f} us a frame, all threads), {frames / t:,.0f} fps of wall time "
                  f"({frames / t / hz:.1f}x)")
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
