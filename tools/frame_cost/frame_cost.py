#!/usr/bin/env python3
"""Steady-state host instructions per frame from two sets of callgrind files.

usage: frame_cost.py NAME N1 FILES1... -- N2 FILES2...

Each set holds one file per thread (valgrind --separate-threads=yes); the file ending in -01
is the emulation (main) thread. Figures are (set 2 - set 1) / (N2 - N1).
Components take the self cost of the functions of their source folders, plus the calls
those functions make into code without a folder of ours (the C library, for example).
"""
import re
import sys

COMPONENTS = [
    ("interpreter", ("runtime/interp/", "runtime/cpu/", "runtime/bus/bus.cpp")),
    ("Z80", ("runtime/bus/z80.cpp", "runtime/bus/z80_core", "libz80ex")),
    ("scheduler/slices", ("runtime/sched/", "runtime/fiber/", "runtime/dispatch/", "host/main/frame_tick")),
    ("replay recording", ("persist/",)),
    ("PSG", ("runtime/sound/psg",)),
    ("VDP", ("runtime/vdp/",)),
    ("FM", ("runtime/fm/", "runtime/sound/fm", "runtime/sound/engine_worker")),
]
# Calls into these libraries count for the calling component (memcpy, allocation, ...); calls
# elsewhere (a fiber switch, for one) do not.
SHARED = ("libc.so", "libc-", "libstdc++", "libm.so", "libm-", "ld-linux")


def component(fn_file, obj):
    for name, keys in COMPONENTS:
        for k in keys:
            if k in fn_file or k in obj:
                return name
    return None


def parse(path):
    """Returns {'total', 'self': {(name, file, obj): cost}, 'edges': [(caller, callee, calls, cost)]}."""
    names = {"fn": {}, "fl": {}, "ob": {}}

    def resolve(kind, text):
        m = re.match(r"\((\d+)\)(?: (.*))?$", text)
        if not m:
            return text
        if m.group(2) is not None:
            names[kind][m.group(1)] = m.group(2)
        return names[kind].get(m.group(1), "")

    self_cost, edges = {}, []
    fn = fl = ob = ""
    cfn = cfl = cob = None
    calls = None
    total = 0
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if calls is not None:
                    edges.append(((fn, fl, ob), (cfn, cfl if cfl is not None else fl, cob if cob is not None else ob),
                                  calls, cost))
                    calls = None
                    cfn = cfl = cob = None
                else:
                    key = (fn, fl, ob)
                    self_cost[key] = self_cost.get(key, 0) + cost
                    total += cost
            elif line.startswith("fn="):
                fn = resolve("fn", line[3:])
            elif line.startswith("fl="):
                fl = resolve("fl", line[3:])
            elif line.startswith("ob="):
                ob = resolve("ob", line[3:])
            elif line.startswith("fi=") or line.startswith("fe="):
                resolve("fl", line[3:])
            elif line.startswith("cfn="):
                cfn = resolve("fn", line[4:])
            elif line.startswith("cfl=") or line.startswith("cfi="):
                cfl = resolve("fl", line[4:])
            elif line.startswith("cob="):
                cob = resolve("ob", line[4:])
            elif line.startswith("calls="):
                calls = int(line[6:].split()[0])
    return {"total": total, "self": self_cost, "edges": edges}


def figures(paths):
    threads = {}
    for p in paths:
        d = parse(p)
        comps = {}
        for (fn, fl, ob), cost in d["self"].items():
            comp = component(fl, ob)
            if comp:
                comps[comp] = comps.get(comp, 0) + cost
        insns68k = 0
        checkpoint = 0
        for (caller, callee, calls, cost) in d["edges"]:
            cname, cfl, cob = callee
            if "step_handler<" in cname or "execute_and_charge_kind<" in cname:
                insns68k += calls
            if "replay_execution_checkpoint" in cname:
                checkpoint += cost
            comp = component(caller[1], caller[2])
            if comp and any(k in cob for k in SHARED):
                comps[comp] = comps.get(comp, 0) + cost
        fns = " ".join(k[0] for k in d["self"])
        role = "emulation" if re.search(r"-0*1$", p) else (
            "replay writer" if "replay_writer_thread" in fns else (
                "FM worker" if "engine_worker_thread" in fns else "other"))
        t = threads.setdefault(role, {"total": 0, "comps": {}, "m68k": 0, "checkpoint": 0})
        t["total"] += d["total"]
        t["m68k"] += insns68k
        t["checkpoint"] += checkpoint
        for k, v in comps.items():
            t["comps"][k] = t["comps"].get(k, 0) + v
    return threads


def main(argv):
    name, n1 = argv[0], int(argv[1])
    sep = argv.index("--")
    files1, n2, files2 = argv[2:sep], int(argv[sep + 1]), argv[sep + 2:]
    a, b = figures(files1), figures(files2)
    frames = n2 - n1
    per = lambda x: x / frames / 1e6
    roles = sorted(set(a) | set(b), key=lambda r: ["emulation", "replay writer", "FM worker", "other"].index(r))
    zero = {"total": 0, "comps": {}, "m68k": 0, "checkpoint": 0}
    all_threads = sum(b.get(r, zero)["total"] - a.get(r, zero)["total"] for r in roles)
    emu_a, emu_b = a.get("emulation", zero), b.get("emulation", zero)
    print(f"{name}: host instructions per frame (callgrind, frames {n1}..{n2}): "
          f"emulation thread {per(emu_b['total'] - emu_a['total']):.3f} M, all threads {per(all_threads):.3f} M")
    for r in roles:
        ta, tb = a.get(r, zero), b.get(r, zero)
        print(f"  thread {r:14s} {per(tb['total'] - ta['total']):8.3f} M")
    comp_names = [c for c, _ in COMPONENTS]
    for c in comp_names:
        v = sum(b.get(r, zero)["comps"].get(c, 0) - a.get(r, zero)["comps"].get(c, 0) for r in roles)
        detail = ", ".join(f"{r} {per(b.get(r, zero)['comps'].get(c, 0) - a.get(r, zero)['comps'].get(c, 0)):.3f} M"
                           for r in roles if b.get(r, zero)["comps"].get(c, 0) - a.get(r, zero)["comps"].get(c, 0))
        print(f"  {c:18s} {per(v):8.3f} M  ({detail})")
    cp = per(emu_b["checkpoint"] - emu_a["checkpoint"])
    writer = per(b.get("replay writer", zero)["total"] - a.get("replay writer", zero)["total"])
    print(f"  replay: checkpoint on the emulation thread {cp:.3f} M (inclusive), writer thread {writer:.3f} M, "
          f"together {cp + writer:.3f} M")
    m68k = (emu_b["m68k"] - emu_a["m68k"]) / frames
    interp = sum(b.get(r, zero)["comps"].get("interpreter", 0) - a.get(r, zero)["comps"].get("interpreter", 0)
                 for r in roles) / frames
    if m68k:
        print(f"  68000 instructions per frame {m68k:.0f}; interpreter host instructions per 68000 instruction "
              f"{interp / m68k:.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
