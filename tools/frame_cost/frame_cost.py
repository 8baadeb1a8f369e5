#!/usr/bin/env python3
"""Steady-state host instructions per frame from two sets of callgrind files.

Each set holds one file per thread (valgrind --separate-threads=yes); the file ending in -01
is the emulation (main) thread. Figures are (set 2 - set 1) / (N2 - N1).
Components take the self cost of the functions of their source folders, plus the calls
those functions make into code without a folder of ours (the C library, for example).
68000 instructions are counted as the entries into the interpreter's step handlers: the
executions of the instruction at each handler's symbol address (the files need
--dump-instr=yes, the runner a fixed load address), which holds however a handler is entered,
by a call or by a jump from another handler.

usage: frame_cost.py --binary RUNNER NAME N1 FILES1... -- N2 FILES2...
       frame_cost.py --startup NAME FILES...   (one run of one frame: totals and the costliest functions)
"""
import re
import subprocess
import sys

COMPONENTS = [
    ("interpreter", ("runtime/interp/", "runtime/cpu/", "runtime/bus/bus.cpp")),
    ("Z80", ("runtime/bus/z80.cpp", "runtime/bus/z80_core", "libz80ex")),
    ("scheduler/slices", ("runtime/sched/", "runtime/fiber/", "runtime/dispatch/", "host/main/frame_tick")),
    ("battery RAM", ("persist/sram/",)),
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
    # Executions of each instruction address.
    by_addr = {}
    fn = fl = ob = ""
    cfn = cfl = cob = None
    calls = None
    total = 0
    npos = 1
    addr = 0

    def subposition(text, last):
        if text == "*":
            return last
        if text[0] in "+-":
            step = int(text[1:], 0)
            return last + step if text[0] == "+" else last - step
        return int(text, 0)

    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            c = line[0]
            if line.startswith("positions:"):
                npos = len(line.split()) - 1
            elif c.isdigit() or c in "+-*":
                parts = line.split()
                cost = int(parts[npos]) if len(parts) > npos else 0
                if npos > 1:
                    addr = subposition(parts[0], addr)
                if calls is not None:
                    edges.append(((fn, fl, ob), (cfn, cfl if cfl is not None else fl, cob if cob is not None else ob),
                                  calls, cost))
                    calls = None
                    cfn = cfl = cob = None
                else:
                    key = (fn, fl, ob)
                    self_cost[key] = self_cost.get(key, 0) + cost
                    total += cost
                    if npos > 1:
                        by_addr[addr] = by_addr.get(addr, 0) + cost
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
    return {"total": total, "self": self_cost, "edges": edges, "by_addr": by_addr}


def handler_entries(binary):
    """Addresses of the interpreter's step handlers in the runner (nm), or None."""
    with open(binary, "rb") as f:
        head = f.read(18)
    if head[:4] != b"\x7fELF" or int.from_bytes(head[16:18], "little") != 2:
        return None  # not a fixed-address executable: callgrind's addresses would not match
    out = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW" and ".cold" not in parts[2] and (
                "interp_detail::step_handler<" in parts[2] or "interp_detail::execute_and_charge_kind<" in parts[2]):
            found.add(int(parts[0], 16))
    return found


def figures(paths, entries):
    threads = {}
    for p in paths:
        d = parse(p)
        comps = {}
        for (fn, fl, ob), cost in d["self"].items():
            comp = component(fl, ob)
            if comp:
                comps[comp] = comps.get(comp, 0) + cost
        insns68k = sum(d["by_addr"].get(a, 0) for a in entries) if entries else 0
        checkpoint = 0
        for (caller, callee, calls, cost) in d["edges"]:
            cname, cfl, cob = callee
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


def startup(name, paths):
    total, main, by_fn = 0, 0, {}
    for p in paths:
        d = parse(p)
        total += d["total"]
        if re.search(r"-0*1$", p):
            main = d["total"]
        for (fn, _, _), cost in d["self"].items():
            by_fn[fn] = by_fn.get(fn, 0) + cost
    print(f"{name}: run of one frame (start-up, the frame, shutdown): emulation thread {main / 1e6:.1f} M, "
          f"all threads {total / 1e6:.1f} M instructions")
    for fn, cost in sorted(by_fn.items(), key=lambda kv: -kv[1])[:8]:
        print(f"  {cost / 1e6:8.1f} M  {fn[:100]}")


def main(argv):
    if "--help" in argv or "-h" in argv:
        doc = __doc__.strip()
        at = doc.index("usage:")
        print(doc[at:] + "\n\n" + doc[:at].strip())
        return
    if argv[:1] == ["--startup"]:
        return startup(argv[1], argv[2:])
    if argv[:1] != ["--binary"]:
        sys.exit(__doc__)
    entries = handler_entries(argv[1])
    argv = argv[2:]
    name, n1 = argv[0], int(argv[1])
    sep = argv.index("--")
    files1, n2, files2 = argv[2:sep], int(argv[sep + 1]), argv[sep + 2:]
    a, b = figures(files1, entries), figures(files2, entries)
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
    if not entries:
        print("  68000 instructions per frame: not counted (the runner is not a fixed-address executable)")
    elif m68k:
        print(f"  68000 instructions per frame {m68k:.0f}; interpreter host instructions per 68000 instruction "
              f"{interp / m68k:.1f}")


if __name__ == "__main__":
    main(sys.argv[1:])
