#!/usr/bin/env python3
"""Tests of frame_cost.py's naming of threads, on small callgrind files written here.

    python3 tools/frame_cost/frame_cost_test.py
"""
import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import frame_cost  # noqa: E402

RUNNER = "/work/build/Korvrun"
LIBC = "/usr/lib/x86_64-linux-gnu/libc.so.6"

# The cost of starting and ending one thread, outside its entry function.
START = 7


def thread(entry, entry_file, body_self, body_calls=()):
    """One thread below the C library's clone: start_thread -> entry, whose own cost is body_self
    and whose calls are body_calls [(callee, file, obj, self cost)]. Returns (functions, inclusive
    cost of the entry)."""
    inclusive = body_self + sum(c for _, _, _, c in body_calls)
    funcs = [
        ("clone", "clone.S", LIBC, 2, [("start_thread", "pthread_create.c", LIBC, inclusive + START - 2)]),
        ("start_thread", "pthread_create.c", LIBC, START - 2, [(entry, entry_file, RUNNER, inclusive)]),
        (entry, entry_file, RUNNER, body_self, [(n, f, o, c) for n, f, o, c in body_calls]),
    ] + [(n, f, o, c, []) for n, f, o, c in body_calls]
    return funcs, inclusive


def main_thread(loop_self, interp_self):
    """The emulation thread: main and the interpreter's handlers below it."""
    inclusive = loop_self + interp_self
    return [
        ("(below main)", "libc-start.c", LIBC, 3, [("main", "host/main/main.cpp", RUNNER, inclusive)]),
        ("main", "host/main/main.cpp", RUNNER, loop_self,
         [("interp_detail::step_handler<3>()", "runtime/interp/interp.cpp", RUNNER, interp_self)]),
        ("interp_detail::step_handler<3>()", "runtime/interp/interp.cpp", RUNNER, interp_self, []),
    ], inclusive + 3


# Each thread's work in a run of `frames` frames: (functions, inclusive cost of its entry).
# A frame: emulation 10 M (the interpreter 9 M of it), replay writer 0.1 M, FM worker 0.41 M.
def emulation(frames):
    return main_thread(1_000_000 * frames, 9_000_000 * frames)


def writer(frames):
    return thread("replay_writer_thread(ReplayWriterRing*)", "persist/replay/replay_ring.cpp", 30_000 * frames,
                  [("replay_write_block(ReplayWriterRing*)", "persist/replay/replay_ring.cpp", RUNNER, 50_000 * frames),
                   ("memcpy", "memcpy.S", LIBC, 20_000 * frames)])


def fm(frames):
    return thread("(anonymous namespace)::engine_worker_thread(EngineWorker*)", "runtime/sound/engine_worker.cpp",
                  10_000 * frames, [("fm_render(FmChip*, int)", "runtime/fm/fm.cpp", RUNNER, 400_000 * frames)])


def fingerprint(_frames):
    # Hashes the executable once, whatever the run's length: 316.8 M, 2.640 M a frame over 120.
    return thread("(anonymous namespace)::fingerprint_of_executable()", "runtime/evidence/evidence.cpp", 680_000,
                  [("fnv32(unsigned int, unsigned char const*, unsigned long)", "runtime/evidence/evidence.cpp",
                    RUNNER, 316_000_000), ("memcpy", "memcpy.S", LIBC, 120_000)])


def audio(frames):
    # A thread of the SDL library's, of no name here.
    return thread("SDL_RunAudio", "src/audio/SDL_audio.c", 3_000 * frames)


def reused(first, second):
    """One thread number's file when `second` started after `first` ended: the profiler keeps the
    first one's start_thread on the stack, so the second's comes in as its recursion, and both
    are below the same clone."""
    (f1, i1), (f2, i2) = first, second
    clone1, start1, *rest1 = f1
    _, start2, *rest2 = f2
    body2 = start2[3]
    clone = (clone1[0], clone1[1], clone1[2], clone1[3], [(n, f, o, c + i2 + START) for n, f, o, c in clone1[4]])
    start = (start1[0], start1[1], start1[2], start1[3] + 2,
             start1[4] + [("start_thread'2", start2[1], start2[2], i2 + body2)])
    recursion = ("start_thread'2", start2[1], start2[2], body2, start2[4])
    return [clone, start] + rest1 + [recursion] + rest2, i1 + i2


def callgrind_text(funcs):
    """The file callgrind writes for one thread holding funcs [(name, file, obj, self, calls)],
    with its compressed names and the positions of --dump-instr=yes."""
    ids = {"fn": {}, "fl": {}, "ob": {}}

    def ref(kind, name):
        if name in ids[kind]:
            return f"({ids[kind][name]})"
        ids[kind][name] = len(ids[kind]) + 1
        return f"({ids[kind][name]}) {name}"

    total = sum(f[3] for f in funcs)
    out = ["# callgrind format", "version: 1", "creator: callgrind-3.19.0", "pid: 4242", "cmd:  Korvrun",
           "part: 1", "", "desc: I1 cache: ", "", "positions: instr line", "events: Ir", f"summary: {total}", ""]
    addr = 0x10000
    for name, fl, ob, self_cost, calls in funcs:
        out += [f"ob={ref('ob', ob)}", f"fl={ref('fl', fl)}", f"fn={ref('fn', name)}"]
        addr += 0x100
        # The function's own cost over two instructions, the second given relative to the first.
        out += [f"0x{addr:x} 10 {self_cost - self_cost // 2}", f"+3 * {self_cost // 2}"]
        for callee, cfl, cob, inclusive in calls:
            if cob != ob:
                out.append(f"cob={ref('ob', cob)}")
            out += [f"cfi={ref('fl', cfl)}", f"cfn={ref('fn', callee)}", "calls=1 0x40 20", f"+2 11 {inclusive}"]
        out.append("")
    out.append(f"totals: {total}")
    return "\n".join(out) + "\n"


class Files:
    """A folder of callgrind files, one a thread number: write(set_name, [thread, ...])."""

    def __init__(self):
        self.dir = tempfile.TemporaryDirectory(prefix="frame_cost_test.")

    def write(self, name, threads):
        paths = []
        for number, (funcs, _) in enumerate(threads, 1):
            path = os.path.join(self.dir.name, f"cg-busy-{name}.4242-{number:02d}")
            with open(path, "w") as f:
                f.write(callgrind_text(funcs))
            paths.append(path)
        return paths


def inclusive(t):
    return t[1]


class ThreadNames(unittest.TestCase):
    def setUp(self):
        self.files = Files()
        self.addCleanup(self.files.dir.cleanup)

    def test_each_thread_takes_its_entry_functions_cost_whatever_its_number(self):
        n = 60
        emu, wr, fmw, fp, sdl = emulation(n), writer(n), fm(n), fingerprint(n), audio(n)
        # What each role holds: the emulation thread's whole file; each other thread its entry
        # function's inclusive cost; the starts and ends of threads and the unnamed thread "other".
        named = {"emulation": inclusive(emu), "replay writer": inclusive(wr), "FM worker": inclusive(fmw),
                 "executable fingerprint": inclusive(fp)}
        cases = [
            ("as started", [emu, fp, wr, fmw], {"other": 3 * START}),
            ("writer first", [emu, wr, fmw, fp], {"other": 3 * START}),
            ("emulation not first", [fmw, sdl, emu, fp, wr], {"other": 4 * START + inclusive(sdl)}),
            ("writer in the fingerprint's number", [emu, reused(fp, wr), fmw], {"other": 3 * START}),
            ("fingerprint in the writer's number", [emu, reused(wr, fp), fmw], {"other": 3 * START}),
            ("unnamed thread before the writer", [emu, reused(sdl, wr), fmw, fp],
             {"other": 4 * START + inclusive(sdl)}),
        ]
        for name, threads, other in cases:
            with self.subTest(name):
                got = frame_cost.figures(self.files.write(name.replace(" ", "_"), threads), None)
                self.assertEqual({r: t["total"] for r, t in got.items()}, {**named, **other})

    def test_components_count_for_the_thread_that_ran_them(self):
        n = 60
        emu, wr, fmw, fp = emulation(n), writer(n), fm(n), fingerprint(n)
        for name, threads in [("apart", [emu, fp, wr, fmw]), ("fingerprint then writer", [emu, reused(fp, wr), fmw]),
                              ("writer then FM worker", [emu, reused(wr, fmw), fp]),
                              ("FM worker then writer", [emu, fp, reused(fmw, wr)])]:
            with self.subTest(name):
                got = frame_cost.figures(self.files.write(name, threads), None)
                # The writer's own code and its ring's, with its memcpy (a C library call made by a
                # function of the replay recording's folder); the fingerprint's memcpy is not.
                self.assertEqual(got["replay writer"]["comps"], {"replay recording": (30_000 + 50_000 + 20_000) * n})
                # The worker's loop is of the FM's folder as well as what it renders.
                self.assertEqual(got["FM worker"]["comps"], {"FM": 410_000 * n})
                self.assertEqual(got["emulation"]["comps"], {"interpreter": 9_000_000 * n})
                self.assertEqual(got["executable fingerprint"]["comps"], {})

    def test_report_of_runs_whose_threads_took_other_numbers(self):
        # The first run's fingerprint thread had ended before the writer started in the second,
        # which took its number: the writer's line holds only the writer's work a frame, and no
        # line goes below zero.
        n1, n2 = 60, 180
        set1 = self.files.write("60", [emulation(n1), fingerprint(n1), writer(n1), fm(n1)])
        set2 = self.files.write("180", [emulation(n2), reused(fingerprint(n2), writer(n2)), fm(n2)])
        binary = os.path.join(self.files.dir.name, "not-an-executable")
        with open(binary, "wb") as f:
            f.write(b"#!/bin/sh\n")
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            frame_cost.main(["--binary", binary, "busy", str(n1)] + set1 + ["--", str(n2)] + set2)
        lines = {m.group(1): float(m.group(2))
                 for m in re.finditer(r"^  thread (.+?) +(-?[0-9.]+) M$", out.getvalue(), re.M)}
        self.assertEqual(lines, {"emulation": 10.0, "replay writer": 0.1, "FM worker": 0.41,
                                 "executable fingerprint": 0.0, "other": 0.0})
        self.assertRegex(out.getvalue(), r"replay recording +0\.100 M +\(replay writer 0\.100 M\)")
        self.assertRegex(out.getvalue(), r"all threads 10\.510 M")


class StartUp(unittest.TestCase):
    def test_emulation_thread_is_the_one_that_runs_main(self):
        files = Files()
        self.addCleanup(files.dir.cleanup)
        emu, wr, fp = emulation(1), writer(1), fingerprint(1)
        paths = files.write("1", [fp, wr, emu])
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            frame_cost.startup("idle", paths)
        total = sum(sum(f[3] for f in t[0]) for t in (emu, wr, fp))
        self.assertIn(f"emulation thread {inclusive(emu) / 1e6:.1f} M, all threads {total / 1e6:.1f} M",
                      out.getvalue())


if __name__ == "__main__":
    unittest.main()
