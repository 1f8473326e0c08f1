#!/usr/bin/env python3
"""What the build costs, per package and for the whole tree (`./pinlace build-cost [build dir]`).

Reads, after a build, the build tree's own records:
- .ninja_log: one line per step (start and end in ms, output); the latest line of an output counts;
- kv_cpu_times.tsv, when the tree has one (KV_CPU_TIMES, cmake/kv_cpu_time.sh): the CPU-seconds
  (user + sys) of each compile step and the load average when it started; without it the time of
  a step is its wall time from the ninja log (on an unloaded machine, about its CPU time);
- the compiler's dependency records (`ninja -t deps`): the project headers each unit pulls in.
A compile step is one whose output is an object file or a precompiled header. Each step and each
source or header file belongs to the package folder that holds it (a folder whose CMakeLists.txt
calls kv_add_package, its tests included), or else to its top folder (bench, fuzz, testing, ...).
A precompiled header that units of other targets reuse (compile_commands.json names the one each
unit is compiled with) is charged to the packages of the units compiled with it, in proportion to
their number: it is made once for all of them, in whichever target first asked for that set.
Lines are all lines of the .h/.hpp/.hxx/.inc/.c/.cc/.cpp files of the source tree and of the
templates (.cpp.in, .h.in) the build writes sources from.

Options: --log FILE, --cpu FILE, --deps FILE (a saved `ninja -t deps` output), --source DIR (the
tree whose lines are counted; default the build's source folder), --deps-root DIR (the source
folder the dependency records name, when they were made elsewhere), --top N (units listed),
--headers N (headers listed per unit; all by default).

`--compare BEFORE AFTER` reads two saved reports instead (this script's output for two trees, built
the same way in the same run) and prints, per package of either, the compile seconds and lines of
each and the ratio; then the totals of the whole trees, of the packages both trees have, and of
those of them whose lines changed by at most 10% (about the same code in both).
"""
import argparse
import collections
import datetime
import json
import os
import platform
import re
import subprocess
import sys

SOURCE_EXT = ('.h', '.hpp', '.hxx', '.inc', '.c', '.cc', '.cpp', '.cpp.in', '.h.in')


def read_ninja_log(path):
    steps = {}
    with open(path) as f:
        for line in f:
            if line.startswith('#'):
                continue
            parts = line.rstrip('\n').split('\t')
            if len(parts) < 5:
                continue
            start, end, out = int(parts[0]), int(parts[1]), parts[3]
            steps[out] = (end - start) / 1000.0  # a later line (a rebuild) replaces an earlier one
    return steps


def read_cpu_times(path, build):
    cpu = {}
    loads = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip('\n').split('\t')
            if len(parts) != 3:
                continue
            out = os.path.relpath(os.path.join(build, parts[2]), build) if os.path.isabs(parts[2]) else parts[2]
            cpu[out] = float(parts[0])
            loads.append(float(parts[1]))
    return cpu, loads


def is_compile(out):
    return out.endswith('.o') or out.endswith('.gch') or out.endswith('.pch')


def read_deps(text, build):
    """{output: [absolute dependency paths]} from `ninja -t deps` output."""
    deps = {}
    current = None
    for line in text.splitlines():
        if not line.strip():
            current = None
            continue
        if not line.startswith(' '):
            m = re.match(r'^(.*): #deps', line)
            current = m.group(1) if m else None
            if current is not None:
                deps[current] = []
            continue
        if current is not None:
            p = line.strip()
            deps[current].append(os.path.normpath(p if os.path.isabs(p) else os.path.join(build, p)))
    return deps


def read_pch_users(build):
    """{unit output: output of the precompiled header it is compiled with}, from the build's
    compile_commands.json (empty without one: each unit then takes its own target's)."""
    try:
        with open(os.path.join(build, 'compile_commands.json')) as f:
            commands = json.load(f)
    except (OSError, ValueError):
        return {}
    result = {}
    for c in commands:
        cmd = c.get('command', '')
        o = re.search(r' -o (\S+)', cmd)
        out = c.get('output') or (o.group(1) if o else None)
        m = re.search(r'-include (\S+/cmake_pch\.hxx)(?:\s|$)', cmd)
        if not out or not m or '-x c++-header' in cmd:
            continue
        result[out] = os.path.relpath(m.group(1) + '.gch', build)
    return result


def unit_pch(out, pch_users):
    """The precompiled header a unit is compiled with (its own target's when nothing says)."""
    if out in pch_users:
        return pch_users[out]
    m = re.match(r'^(.*\.dir)/', out)
    return m.group(1) + '/cmake_pch.hxx.gch' if m else None


def unit_deps(deps, out, build, pch_users={}):
    """A unit's dependencies, with those of the precompiled header it is compiled with."""
    result = list(deps.get(out, []))
    if not out.endswith(('.gch', '.pch')):
        pch = unit_pch(out, pch_users)
        if pch:
            result.extend(deps.get(pch, []))  # GCC leaves the PCH out of a unit's list
    return list(dict.fromkeys(result))


def source_folder(build):
    try:
        with open(os.path.join(build, 'CMakeCache.txt')) as f:
            for line in f:
                if line.startswith('CMAKE_HOME_DIRECTORY:'):
                    return line.split('=', 1)[1].strip()
    except OSError:
        pass
    return None


def package_folders(source):
    """Folders (relative to source) whose CMakeLists.txt defines a package."""
    result = set()
    for dirpath, dirnames, filenames in os.walk(source):
        rel = os.path.relpath(dirpath, source)
        if rel == '.':
            dirnames[:] = [d for d in dirnames if not d.startswith('build') and not d.startswith('.')]
        else:
            dirnames[:] = [d for d in dirnames if not d.startswith('.')]
        if 'CMakeLists.txt' in filenames:
            with open(os.path.join(dirpath, 'CMakeLists.txt'), errors='replace') as f:
                if re.search(r'^\s*kv_add_package\s*\(', f.read(), re.M):
                    result.add(rel)
    return result


def owner(rel, packages):
    """The package folder holding a path relative to the source, else its top folder."""
    parts = rel.split('/')
    for n in range(len(parts), 0, -1):
        candidate = '/'.join(parts[:n])
        if candidate in packages:
            return os.path.basename(candidate)
    return parts[0] if len(parts) > 1 else '(root)'


def count_lines(path, cache={}):
    if path not in cache:
        try:
            with open(path, 'rb') as f:
                cache[path] = f.read().count(b'\n')
        except OSError:
            cache[path] = 0
    return cache[path]


def tree_lines(source, packages):
    lines = collections.Counter()
    for dirpath, dirnames, filenames in os.walk(source):
        rel = os.path.relpath(dirpath, source)
        if rel == '.':
            dirnames[:] = [d for d in dirnames if not d.startswith('build') and not d.startswith('.')]
        else:
            dirnames[:] = [d for d in dirnames if not d.startswith('.')]
        for name in filenames:
            if name.endswith(SOURCE_EXT):
                relfile = os.path.normpath(os.path.join(rel, name))
                lines[owner(relfile, packages)] += count_lines(os.path.join(dirpath, name))
    return lines


def unit_name(out):
    """'a/b/CMakeFiles/T.dir/x/y.cpp.o' -> ('a/b', 'T', 'a/b/x/y.cpp')."""
    m = re.match(r'^(?:(.*)/)?CMakeFiles/([^/]+)\.dir/(.*?)(?:\.o|\.gch|\.pch)$', out)
    if not m:
        return '', '', out
    folder = m.group(1) or ''
    target = m.group(2)
    rest = m.group(3).replace('__/', '../')
    return folder, target, os.path.normpath(os.path.join(folder, rest))


def machine():
    model = ''
    try:
        with open('/proc/cpuinfo') as f:
            for line in f:
                if line.startswith('model name'):
                    model = line.split(':', 1)[1].strip()
                    break
    except OSError:
        pass
    return '%s, %d cores, %s' % (model or platform.processor(), os.cpu_count(), platform.node())


def wrap(items, width, indent):
    lines, line = [], indent
    for item in items:
        if len(line) + len(item) + 2 > width and line.strip():
            lines.append(line.rstrip(', '))
            line = indent
        line += item + ', '
    if line.strip():
        lines.append(line.rstrip(', '))
    return lines


def read_report(path):
    """A saved report: its first line and {package: (seconds, lines)} of its table."""
    with open(path) as f:
        text = f.read().splitlines()
    rows, whole, inside = {}, None, False
    for line in text:
        if line.startswith('package ') and 'compile s' in line:
            inside = True
            continue
        if not inside:
            continue
        if not line.strip():
            break
        m = re.match(r'(whole tree|\S+)\s+(\d+)\s+([\d.]+)\s+(\d+)(?:\s+(?:[\d.]+|-))?(?:\s+.*)?$', line)
        if not m:
            continue
        name, seconds, lines = m.group(1), float(m.group(3)), int(m.group(4))
        if name == 'whole tree':
            whole = (seconds, lines)
        else:
            rows[name] = (seconds, lines)
    if whole is None:
        sys.exit('build-cost: %s holds no report table' % path)
    return (text[0] if text else path), rows, whole


def ratio(a, b):
    return '%6.2f' % (b / a) if a else '%6s' % '-'


def compare(before_path, after_path, same_share=0.10):
    first_a, before, whole_a = read_report(before_path)
    first_b, after, whole_b = read_report(after_path)
    print('Before: %s' % first_a)
    print('After:  %s' % first_b)
    print()
    print('%-34s %10s %10s %6s %8s %8s %6s' % ('package', 'before s', 'after s', 'x', 'before l', 'after l', 'x'))
    names = sorted(set(before) | set(after), key=lambda p: -max(before.get(p, (0, 0))[0], after.get(p, (0, 0))[0]))
    for p in names:
        sa, la = before.get(p, (0.0, 0))
        sb, lb = after.get(p, (0.0, 0))
        print('%-34s %10s %10s %s %8s %8s %s' % (
            p, '%.1f' % sa if p in before else '-', '%.1f' % sb if p in after else '-',
            ratio(sa, sb) if p in before and p in after else '%6s' % '', la if p in before else '-',
            lb if p in after else '-', ratio(la, lb) if p in before and p in after else ''))
    print()

    def total(label, a, b):
        (sa, la), (sb, lb) = a, b
        per = '%.1f -> %.1f ms per line (%sx)' % (1000 * sa / la, 1000 * sb / lb,
                                                  ratio(sa / la, sb / lb).strip()) if la and lb else ''
        print('%s: %.0f -> %.0f s (%sx), %d -> %d lines (%sx); %s'
              % (label, sa, sb, ratio(sa, sb).strip(), la, lb, ratio(la, lb).strip(), per))

    def sums(rows, keys):
        return sum(rows[k][0] for k in keys), sum(rows[k][1] for k in keys)

    both = [p for p in before if p in after]
    same = [p for p in both if before[p][1] and abs(after[p][1] - before[p][1]) <= same_share * before[p][1]]
    total('Whole trees', whole_a, whole_b)
    total('The %d packages of both trees' % len(both), sums(before, both), sums(after, both))
    total('The %d of them whose lines changed by at most %d%%' % (len(same), round(100 * same_share)),
          sums(before, same), sums(after, same))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--compare', nargs=2, metavar=('BEFORE', 'AFTER'), help='set two saved reports side by side')
    ap.add_argument('build', nargs='?', default='build')
    ap.add_argument('--log')
    ap.add_argument('--cpu')
    ap.add_argument('--deps')
    ap.add_argument('--source')
    ap.add_argument('--deps-root')
    ap.add_argument('--top', type=int, default=10)
    ap.add_argument('--headers', type=int, default=0, help='list at most this many headers per unit (0: all)')
    args = ap.parse_args()
    if args.compare:
        compare(*args.compare)
        return

    build = os.path.abspath(args.build)
    log = args.log or os.path.join(build, '.ninja_log')
    if not os.path.exists(log):
        sys.exit('build-cost: no %s: build first' % log)
    source = os.path.abspath(args.source or source_folder(build) or '.')
    deps_root = os.path.abspath(args.deps_root or source_folder(build) or source)

    wall = read_ninja_log(log)
    cpu_file = args.cpu or os.path.join(build, 'kv_cpu_times.tsv')
    cpu, loads = ({}, [])
    if os.path.exists(cpu_file):
        cpu, loads = read_cpu_times(cpu_file, build)
    steps = {out: t for out, t in wall.items() if is_compile(out)}
    if not args.log and os.path.exists(os.path.join(build, 'build.ninja')):
        # Only what the build makes now: the log keeps steps of outputs since dropped.
        listed = subprocess.run(['ninja', '-C', build, '-t', 'targets', 'all'], capture_output=True, text=True).stdout
        current = {line.rsplit(': ', 1)[0] for line in listed.splitlines()}
        if current:
            steps = {out: t for out, t in steps.items() if out in current}
    measured = 'wall'
    if cpu:
        covered = [out for out in steps if out in cpu]
        if len(covered) == len(steps):
            steps = {out: cpu[out] for out in steps}
            measured = 'cpu'

    if args.deps:
        with open(args.deps) as f:
            deps_text = f.read()
    else:
        deps_text = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True).stdout
    deps = read_deps(deps_text, build)

    packages = package_folders(source)
    lines = tree_lines(source, packages)

    def package_of(out):
        folder = unit_name(out)[0]
        return owner(folder + '/x', packages) if folder else '(root)'

    # A precompiled header's seconds go to the packages of the units compiled with it.
    pch_users = read_pch_users(build)
    shares = collections.defaultdict(collections.Counter)  # header output -> {package: units}
    for out in steps:
        if not out.endswith(('.gch', '.pch')):
            pch = unit_pch(out, pch_users)
            if pch in steps:
                shares[pch][package_of(out)] += 1

    per_pkg = collections.defaultdict(lambda: [0, 0.0, 0.0, ''])  # steps, seconds, heaviest, its unit
    units = []
    for out, t in steps.items():
        unit = unit_name(out)[2]
        pkg = package_of(out)
        entry = per_pkg[pkg]
        entry[0] += 1
        if t > entry[2]:
            entry[2], entry[3] = t, unit
        users = shares.get(out)
        if users:
            n = sum(users.values())
            for p, k in users.items():
                per_pkg[p][1] += t * k / n
        else:
            entry[1] += t
        units.append((t, out, unit, pkg))

    now = datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')
    head = ''
    try:
        # Only a source folder that is a checkout's top names a commit: a copy of a tree inside
        # another checkout (an archive unpacked there) would name that checkout's commit.
        top = subprocess.run(['git', '-C', source, 'rev-parse', '--show-toplevel'],
                             capture_output=True, text=True).stdout.strip()
        if top and os.path.realpath(top) == os.path.realpath(source):
            head = subprocess.run(['git', '-C', source, 'log', '-1', '--format=%h %cd',
                                   '--date=format:%Y-%m-%d %H:%M'], capture_output=True, text=True).stdout.strip()
    except OSError:
        pass
    print('Build cost of %s (sources %s%s), reported %s' % (build, source, ', commit ' + head if head else '', now))
    print('Machine: %s; load average now %s' % (machine(), ' '.join(open('/proc/loadavg').read().split()[:3])))
    if measured == 'cpu':
        print('Seconds: CPU-seconds (user+sys) of each compile step, recorded by cmake/kv_cpu_time.sh; '
              'load average at the steps\' start: mean %.1f, max %.1f' % (sum(loads) / len(loads), max(loads)))
    else:
        print('Seconds: wall seconds of each compile step from .ninja_log (no CPU record in this tree; one '
              'compiler process per step, so about its CPU-seconds on an unloaded machine)')
    total_s = sum(t for t, *_ in units)
    total_lines = sum(lines.values())
    print('Compile steps (objects and precompiled headers): %d, %.0f s in all; %d lines; %.1f ms per line'
          % (len(units), total_s, total_lines, 1000.0 * total_s / max(total_lines, 1)))
    print()
    print('%-34s %6s %10s %8s %8s  %s' % ('package', 'steps', 'compile s', 'lines', 'ms/line', 'heaviest unit'))
    names = sorted(set(per_pkg) | set(lines), key=lambda p: -per_pkg[p][1] if p in per_pkg else 0)
    for p in names:
        n, s, top, top_unit = per_pkg[p] if p in per_pkg else (0, 0.0, 0.0, '')
        ln = lines.get(p, 0)
        ms = ('%8.1f' % (1000.0 * s / ln)) if ln else '%8s' % '-'
        print('%-34s %6d %10.1f %8d %s  %s' % (p, n, s, ln, ms,
                                               '%.1f s %s' % (top, os.path.basename(top_unit)) if n else ''))
    print('%-34s %6d %10.1f %8d %8.1f' % ('whole tree', len(units), total_s, total_lines,
                                            1000.0 * total_s / max(total_lines, 1)))
    print()
    print('The %d heaviest translation units, with the project headers each pulls in (lines):' % args.top)
    units.sort(key=lambda u: -u[0])
    root = deps_root.rstrip('/') + '/'
    for i, (t, out, unit, pkg) in enumerate(units[:args.top], 1):
        headers = []
        own = 0
        for d in unit_deps(deps, out, build, pch_users):
            if not d.startswith(root):
                continue
            rel = d[len(root):]
            if rel.startswith('build'):
                continue
            n = count_lines(os.path.join(source, rel))
            if rel.endswith(('.h', '.hpp', '.hxx', '.inc')):
                headers.append((n, rel))
            elif rel == unit:
                own = n
        headers.sort(key=lambda h: -h[0])
        print('%2d. %6.1f s  %s (%s, %d lines): %d project headers, %d lines'
              % (i, t, unit, pkg, own, len(headers), sum(h[0] for h in headers)))
        shown = headers[:args.headers] if args.headers else headers
        items = ['%s %d' % (os.path.basename(rel), n) for n, rel in shown]
        if len(shown) < len(headers):
            items.append('and %d more' % (len(headers) - len(shown)))
        for line in wrap(items, 112, '      '):
            print(line)


if __name__ == '__main__':
    main()
