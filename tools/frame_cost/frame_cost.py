#!/usr/bin/env python3
"""Steady-state host instructions per frame from two sets of callgrind files.

Each set holds one file per thread number (valgrind --separate-threads=yes). A thread is named
by the function it runs: the emulation thread runs main, the others their entry functions
(THREADS); a file holds more than one thread when a new thread took the number of one that had
ended, and each of them gets the inclusive cost of its entry function. What no entry function
holds (the start and end of a thread, a thread of no name here) is "other".
Figures are (set 2 - set 1) / (N2 - N1).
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
# The threads other than the emulation thread, by the function each is started in.
THREADS = [
    ("replay writer", "replay_writer_thread"),
    ("FM worker", "engine_worker_thread"),
    ("executable fingerprint", "fingerprint_of_executable"),
]
ROLES = ["emulation"] + [r for r, _ in THREADS] + ["other"]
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


def entry_role(fn):
    """The thread whose entry function fn is (a recursion's "'N" left out), or None."""
    base = re.sub(r"'\d+$", "", fn)
    for role, name in THREADS:
        if re.search(rf"(^|::){name}(\(|$)", base):
            return role
    return None


def runs_main(d):
    return any(fn == "main" for fn, _, _ in d["self"]) or any(e[1][0] == "main" for e in d["edges"])


def threads_of(d, emulation):
    """The threads one file holds: ({role: cost}, {function: role}) where each function's self
    cost and calls count for the role given (a function not given: "other"). The emulation
    thread's file is all emulation. Elsewhere each role takes the inclusive cost of its entry
    function (the calls into it from outside it) and the functions reached from there; a
    function reached from two roles' entries counts for the costlier one."""
    if emulation:
        return {"emulation": d["total"]}, None
    cost, callees = {}, {}
    for caller, callee, _, c in d["edges"]:
        callees.setdefault(caller[0], set()).add(callee[0])
        role = entry_role(callee[0])
        if role and entry_role(caller[0]) != role:
            cost[role] = cost.get(role, 0) + c
    names = {fn for fn, _, _ in d["self"]} | set(callees)
    owner = {}
    for role in sorted(cost, key=lambda r: -cost[r]):
        todo = [fn for fn in names if entry_role(fn) == role]
        while todo:
            fn = todo.pop()
            if fn not in owner:
                owner[fn] = role
                todo.extend(callees.get(fn, ()))
    rest = d["total"] - sum(cost.values())
    if rest or not cost:
        cost["other"] = rest
    return cost, owner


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
    parsed = [(p, parse(p)) for p in paths]
    mains = [p for p, d in parsed if runs_main(d)]
    if not mains:
        mains = [p for p, _ in parsed if re.search(r"-0*1$", p)]  # no symbols: the first thread
    threads = {}
    zero = lambda: {"total": 0, "comps": {}, "m68k": 0, "checkpoint": 0}
    for p, d in parsed:
        emulation = p in mains
        costs, owner = threads_of(d, emulation)
        role_of = (lambda fn: "emulation") if emulation else (lambda fn: owner.get(fn, "other"))
        for role, c in costs.items():
            threads.setdefault(role, zero())["total"] += c
        for (fn, fl, ob), cost in d["self"].items():
            comp = component(fl, ob)
            if comp:
                t = threads.setdefault(role_of(fn), zero())
                t["comps"][comp] = t["comps"].get(comp, 0) + cost
        if emulation and entries:
            threads["emulation"]["m68k"] += sum(d["by_addr"].get(a, 0) for a in entries)
        for (caller, callee, calls, cost) in d["edges"]:
            cname, cfl, cob = callee
            if "replay_execution_checkpoint" in cname:
                threads.setdefault(role_of(caller[0]), zero())["checkpoint"] += cost
            comp = component(caller[1], caller[2])
            if comp and any(k in cob for k in SHARED):
                t = threads.setdefault(role_of(caller[0]), zero())
                t["comps"][comp] = t["comps"].get(comp, 0) + cost
    return threads


def startup(name, paths):
    total, main, by_fn = 0, 0, {}
    parsed = [(p, parse(p)) for p in paths]
    named = any(runs_main(d) for _, d in parsed)
    for p, d in parsed:
        total += d["total"]
        if (runs_main(d) if named else re.search(r"-0*1$", p)):
            main += d["total"]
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
    roles = sorted(set(a) | set(b), key=ROLES.index)
    zero = {"total": 0, "comps": {}, "m68k": 0, "checkpoint": 0}
    all_threads = sum(b.get(r, zero)["total"] - a.get(r, zero)["total"] for r in roles)
    emu_a, emu_b = a.get("emulation", zero), b.get("emulation", zero)
    print(f"{name}: host instructions per frame (callgrind, frames {n1}..{n2}): "
          f"emulation thread {per(emu_b['total'] - emu_a['total']):.3f} M, all threads {per(all_threads):.3f} M")
    for r in roles:
        ta, tb = a.get(r, zero), b.get(r, zero)
        print(f"  thread {r:22s} {per(tb['total'] - ta['total']):8.3f} M")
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
