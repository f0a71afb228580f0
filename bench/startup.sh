#!/usr/bin/env bash
# Start-up benchmark: time from launch to the page's first render, and peak
# memory, of the program against a bare WebKitGTK window (bench/bare_window.c)
# that shows the same built page, served from disk through a custom scheme;
# and the program launched with a handed-over Markdown document (about 60 KB,
# with code and mathematics): launch to the document's first screen, beside
# the launch to the empty window's first render, with their ratio.
#   bench/startup.sh [BUILD_DIR]     (default: build; RUNS=5, SETTLE=3, SHADERS=warm)
# Needs the targets tovrin and bare_window built in BUILD_DIR. Everything runs
# under one Xvfb (xvfb-run -a) and one D-Bus session (dbus-run-session); the
# kinds of run alternate, and each figure is the median of RUNS runs. Every run
# starts with empty WebKit caches; the GL driver's cache of compiled shaders
# is shared by all runs (as a desktop keeps it from one launch to the next),
# unless SHADERS=cold, which gives each run an empty one. BESIDE=PROGRAM also
# launches another build of the program (one from before a change, say), empty
# and with the document, in the same alternation, and prints the ratios.
set -euo pipefail
. "$(dirname "$0")/../scripts/cli.sh"; cli_args 1 "$@"
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
for file in "$build/tovrin" "$build/bench/bare_window" ${BESIDE:+"$BESIDE"}; do
  if [[ ! -x $file ]]; then
    echo "missing $file: build the targets tovrin and bare_window first (and BESIDE's program)" >&2
    exit 1
  fi
done
if [[ ! -f $build/web-dist/index.html ]]; then
  echo "missing $build/web-dist/index.html: build the front end first" >&2
  exit 1
fi

if [[ -n ${BESIDE:-} ]]; then
  BESIDE=$(realpath "$BESIDE")
  export BESIDE
fi

if [[ -z ${TOVRIN_STARTUP_BENCH_INNER:-} ]]; then
  export TOVRIN_STARTUP_BENCH_INNER=1
  # The chatter of the bus daemon and of the services it starts for the
  # programs (accessibility bus, desktop portal) is not ours to show.
  quiet='^$|^dbus-daemon|SpiRegistry daemon|Failed to launch bus|xdg-desktop-portal|^\[[WE]\]\[|max threads value'
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$build" \
    > >(grep --line-buffered -v 'SpiRegistry daemon') \
    2> >(grep --line-buffered -v -E "$quiet" >&2)
fi

exec python3 - "$here" "$build" <<'PY'
import json, os, select, shutil, signal, socket, statistics, subprocess, sys, tempfile, time
import urllib.request

here, build = sys.argv[1], sys.argv[2]
runs = int(os.environ.get("RUNS", "5"))
settle = float(os.environ.get("SETTLE", "3"))
shaders = os.environ.get("SHADERS", "warm")
if shaders not in ("warm", "cold"):
    sys.exit("SHADERS must be warm or cold")
tovrin = os.path.join(build, "tovrin")
bare = os.path.join(build, "bench", "bare_window")
dist = os.path.join(build, "web-dist")
with open(os.path.join(here, "first_render.js")) as f:
    first_render = f.read()
with open(os.path.join(here, "first_screen.js")) as f:
    first_screen = f.read()

class RunFailed(Exception):
    pass

# ---------------------------------------------------------------- processes

def proc_table():
    """pid -> (parent pid, name) for every process we can see."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1 : stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2 :].split()[1])
        table[int(entry)] = (ppid, name)
    return table

def vm_hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None

def memory_of(ui_pid):
    """Peak resident sizes (KiB) of the UI process and its WebKit helpers."""
    table = proc_table()
    children = {}
    for pid, (ppid, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found = {"ui": vm_hwm_kib(ui_pid), "web": 0, "network": 0, "web_count": 0, "other": []}
    if found["ui"] is None:
        raise RunFailed("the program was gone before its memory was read")
    todo = list(children.get(ui_pid, []))
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        name = table[pid][1]
        hwm = vm_hwm_kib(pid) or 0
        if name.startswith("WebKitWebProces"):
            found["web"] += hwm
            found["web_count"] += 1
        elif name.startswith("WebKitNetworkPr"):
            found["network"] += hwm
        else:
            found["other"].append(name)
    found["sum"] = found["ui"] + found["web"] + found["network"]
    return found

def wait_gone(pid, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not os.path.exists(f"/proc/{pid}"):
            return True
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass
        time.sleep(0.02)
    return not os.path.exists(f"/proc/{pid}")

def make_sandbox():
    root = tempfile.mkdtemp(prefix="tovrin-startup-")
    home = os.path.join(root, "home")
    env = {
        "HOME": home,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
    }
    for path in env.values():
        os.makedirs(path, exist_ok=True)
    return root, env

# ---------------------------------------------------------------- WebDriver

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def request(base, method, path, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method,
                                 headers={"Content-Type": "application/json"} if data else {})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as response:
            text = response.read().decode()
    except urllib.error.HTTPError as e:
        text = e.read().decode()
    value = (json.loads(text) if text else {}).get("value")
    if isinstance(value, dict) and value.get("error"):
        raise RunFailed(f"{method} {path}: {value['error']}: {value.get('message', '')}")
    return value

def run_driven(binary, args, env, log, probe=first_render, shows=None):
    """Launches the binary through a new WebDriver session; returns the figures."""
    port = free_port()
    base = f"http://127.0.0.1:{port}"
    driver = subprocess.Popen(["WebKitWebDriver", f"--port={port}"], env=env,
                              stdout=log, stderr=log)
    ui_pid = None
    try:
        for _ in range(200):
            try:
                if (request(base, "GET", "/status", timeout=1) or {}).get("ready", True):
                    break
            except (OSError, ValueError):
                pass
            time.sleep(0.05)
        else:
            raise RunFailed("WebKitWebDriver did not start")
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        launched = time.time_ns()
        try:
            session = request(base, "POST", "/session", caps, timeout=30)["sessionId"]
        except TimeoutError:
            raise RunFailed("no WebDriver session within 30 s: the program did not start or did not "
                            "accept automation") from None
        session_ready = time.time_ns()
        for pid, (ppid, _) in proc_table().items():
            if ppid == driver.pid:
                ui_pid = pid
        if ui_pid is None:
            raise RunFailed("the program did not start under the driver")
        script = ("const done = arguments[arguments.length - 1];\n"
                  f"({probe})(arguments[0]).then(done, (e) => done({{error: String(e)}}));")
        value = request(base, "POST", f"/session/{session}/execute/async", {"script": script, "args": [shows]})
        if not isinstance(value, dict) or "at" not in value:
            raise RunFailed(f"no first render: {value}")
        time.sleep(max(0.0, value["at"] / 1000 + settle - time.time()))
        memory = memory_of(ui_pid)
        try:
            request(base, "DELETE", f"/session/{session}", timeout=10)
        except (OSError, RunFailed):
            pass
        return figures(launched, value, memory, session_ready)
    finally:
        if ui_pid is not None and not wait_gone(ui_pid, 10):
            os.kill(ui_pid, signal.SIGTERM)
            wait_gone(ui_pid, 10)
        driver.terminate()
        driver.wait()

def run_direct(env, log):
    """Spawns the bare window, which prints its own first render."""
    launched = time.time_ns()
    child = subprocess.Popen([bare, dist], env=env, stdout=subprocess.PIPE, stderr=log)
    try:
        line, end = b"", time.monotonic() + 60
        while not line.endswith(b"\n"):
            if not select.select([child.stdout], [], [], max(0.0, end - time.monotonic()))[0]:
                raise RunFailed("no first render within 60 s")
            chunk = os.read(child.stdout.fileno(), 4096)
            if not chunk:
                raise RunFailed(f"the bare window ended early ({child.wait()})")
            line += chunk
        text = line.decode().strip()
        if not text.startswith("first-render "):
            raise RunFailed(text)
        value = json.loads(text[len("first-render "):])
        time.sleep(max(0.0, value["at"] / 1000 + settle - time.time()))
        return figures(launched, value, memory_of(child.pid), None)
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()

def figures(launched_ns, value, memory, session_ready_ns):
    launched = launched_ns / 1e6
    out = {
        "first_render": value["at"] - launched,
        "to_navigation": value["origin"] - launched,
        "navigation_to_render": value["start"],
        "how": value["how"], "page": value.get("page", "?"),
        "ui": memory["ui"] / 1024, "web": memory["web"] / 1024, "network": memory["network"] / 1024,
        "sum": memory["sum"] / 1024, "web_count": memory["web_count"], "other": memory["other"],
    }
    if session_ready_ns is not None:
        out["session"] = session_ready_ns / 1e6 - launched
    if "screen" in value:
        out["first_screen"] = value["screen"] - launched
    return out

# ---------------------------------------------------------------- the runs

def write_document(folder):
    """A Markdown note of about 60 KB: headings, prose, lists, a table, code and mathematics."""
    parts = ["# Start-up notes", ""]
    for n in range(1, 101):
        parts += [f"## Section {n}", "",
                  f"Paragraph {n} explains the step with *emphasis*, `inline code` and the sum "
                  f"$\\sum_{{i=1}}^{{{n}}} i = {n * (n + 1) // 2}$, then goes on for a while so that "
                  "the line wraps in the view like real prose does in a long note.", "",
                  "- first point of the list", "- second point, with **bold** text", "",
                  "| name | value | note |", "| --- | ---: | --- |",
                  f"| alpha | {n} | one |", f"| beta | {n * 2} | two |", "",
                  "```python", f"def step_{n}(items):", "    return [item * 2 for item in items if item]", "```", "",
                  "$$", f"\\int_0^{{{n}}} x^2 \\, dx = \\frac{{{n}^3}}{{3}}", "$$", ""]
    path = os.path.join(folder, "notes.md")
    with open(path, "w") as f:
        f.write("\n".join(parts))
    return path

documents = tempfile.mkdtemp(prefix="tovrin-startup-doc-")
document = write_document(documents)
document_kb = os.path.getsize(document) // 1024

kinds = [
    ("tovrin", "tovrin (driver)",
     lambda env, log: run_driven(tovrin, [], dict(env, TOVRIN_AUTOMATION="1"), log, first_screen, ".viewer-empty")),
    ("tovrin-file", "tovrin + file",
     lambda env, log: run_driven(tovrin, [document], dict(env, TOVRIN_AUTOMATION="1"), log, first_screen,
                                 ".viewer-content")),
    ("bare", "bare (driver)",
     lambda env, log: run_driven(bare, ["--automation", dist], env, log)),
    ("bare-direct", "bare (direct)",
     lambda env, log: run_direct(env, log)),
]
beside = os.environ.get("BESIDE")
if beside:
    kinds += [
        ("beside", "beside (driver)",
         lambda env, log: run_driven(beside, [], dict(env, TOVRIN_AUTOMATION="1"), log, first_screen, ".viewer-empty")),
        ("beside-file", "beside + file",
         lambda env, log: run_driven(beside, [document], dict(env, TOVRIN_AUTOMATION="1"), log, first_screen,
                                     ".viewer-content")),
    ]

work = tempfile.mkdtemp(prefix="tovrin-startup-logs-")
# Without a GPU, the GL driver compiles its shaders on the CPU: a few hundred
# milliseconds for the first frame that draws a kind of thing it has not drawn
# before. It keeps them in a cache under the user's cache folder, so a desktop
# pays that once, not at every launch; the runs share one such cache, filled
# by the unmeasured runs.
shader_cache = tempfile.mkdtemp(prefix="tovrin-startup-gl-") if shaders == "warm" else None
results = {name: [] for name, _, _ in kinds}
failures = {name: [] for name, _, _ in kinds}

def one_run(name, action, keep):
    root, sandbox = make_sandbox()
    env = dict(os.environ, **sandbox)
    env.pop("TOVRIN_AUTOMATION", None)
    if shader_cache is not None:
        env["MESA_SHADER_CACHE_DIR"] = shader_cache
    with open(os.path.join(work, f"{name}.log"), "ab") as log:
        try:
            result = action(env, log)
            if keep:
                results[name].append(result)
        except (RunFailed, OSError, ValueError, KeyError) as e:
            failures[name].append(str(e))
        finally:
            shutil.rmtree(root, ignore_errors=True)

try:
    # One unmeasured run of each, so all start with the same warm file cache.
    for name, _, action in kinds:
        one_run(name, action, keep=False)
    for i in range(runs):
        order = kinds[i % len(kinds):] + kinds[: i % len(kinds)]
        for name, _, action in order:
            one_run(name, action, keep=True)
finally:
    logs = {name: open(os.path.join(work, f"{name}.log"), errors="replace").read()[-2000:]
            for name, _, _ in kinds if os.path.exists(os.path.join(work, f"{name}.log"))}
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(documents, ignore_errors=True)
    if shader_cache is not None:
        shutil.rmtree(shader_cache, ignore_errors=True)

def version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "webkit2gtk-4.1"], capture_output=True,
                              text=True).stdout.strip()
    except OSError:
        return "?"

def med(name, key):
    values = [r[key] for r in results[name] if key in r]
    return statistics.median(values) if values else None

def cell(value, digits=1):
    return "-" if value is None else f"{value:.{digits}f}"

print(f"WebKitGTK {version()}, {os.cpu_count()} threads; runs = {runs} measured runs of each kind, "
      f"alternating, after one unmeasured run of each; median figures.")
print("Each run gets fresh HOME / XDG_DATA_HOME / XDG_CACHE_HOME / XDG_CONFIG_HOME folders, so WebKit's")
print("caches and site data start empty every time (cold), for all three alike; the OS file cache is warm.")
if shader_cache is not None:
    print("The GL driver's shader cache (MESA_SHADER_CACHE_DIR) is one folder shared by all runs and filled by the")
    print("  unmeasured runs, as a desktop keeps it between launches (SHADERS=cold gives every run an empty one).")
else:
    print("SHADERS=cold: every run starts with an empty GL shader cache too; without a GPU the driver then compiles")
    print("  the shaders of every kind of thing a frame draws for the first time (a desktop does so once, not at each launch).")
print()
print("first render: wall-clock time from launch to the page's first render, read in the page as")
print("  performance.timeOrigin + the first-contentful-paint entry's startTime.")
print("  Under WebKitWebDriver, launch = just before the new-session request (the driver then starts the")
print("  program); directly, launch = just before spawning the bare window. Both include the process start,")
print("  GTK and WebKit set-up, the web and network processes' start, the page load and the first paint.")
print("to navigation: launch until the page's time origin (navigation start).")
print("navigation to render: the paint entry's startTime.")
print("first screen (the program only): launch until the frame drawn after the window's content first came in,")
print("  seen from the page (bench/first_screen.js): for tovrin + file the handed-over document's first content in")
print("  its view, for tovrin alone the empty state. The paint entry of the first render is taken when the web")
print("  process paints; the frame is drawn later, once the window's compositor has taken it, and the same for both.")
print(f"  The document: {document_kb} KB of Markdown with headings, lists, tables, Python code and mathematics,")
print("  given as the program's argument.")
print("session: launch until the driver answered the new-session request (driver runs only).")
print(f"memory: VmHWM (peak resident set) of the UI process, of its WebKitWebProcess children and of its")
print(f"  WebKitNetworkProcess children, read {settle:g} s after the first render; sum = the three.")
print()
columns = [("first render", "ms", "first_render"), ("first screen", "ms", "first_screen"),
           ("to navigation", "ms", "to_navigation"),
           ("nav to render", "ms", "navigation_to_render"), ("session", "ms", "session"),
           ("UI", "MiB", "ui"), ("web", "MiB", "web"), ("network", "MiB", "network"), ("sum", "MiB", "sum")]
print("tovrin (driver): the program started by WebKitWebDriver (TOVRIN_AUTOMATION=1 in the driver's environment);")
if beside:
    print(f"beside: {beside}, started the same way, empty and with the document;")
print("tovrin + file: the same, launched with the document;")
print("bare (driver): bench/bare_window --automation started the same way; bare (direct): bare_window spawned")
print("  by this script. (n) = runs that succeeded.")
print()
print(f"{'':<20}" + "".join(f"{title:>14}" for title, _, _ in columns))
print(f"{'':<20}" + "".join(f"{unit:>14}" for _, unit, _ in columns))
for name, label, _ in kinds:
    print(f"{label + ' (' + str(len(results[name])) + ')':<20}"
          + "".join(f"{cell(med(name, key)):>14}" for _, _, key in columns))
print()
for name, label, _ in kinds:
    if results[name]:
        spread = sorted(r["first_render"] for r in results[name])
        hows = sorted({r["how"] for r in results[name]})
        pages = sorted({r["page"] for r in results[name]})
        extra = sorted({p for r in results[name] for p in r["other"]})
        webs = sorted({r["web_count"] for r in results[name]})
        screens = sorted(r["first_screen"] for r in results[name] if "first_screen" in r)
        if screens:
            print(f"{label}: first screen per run {', '.join(f'{v:.0f}' for v in screens)} ms")
        print(f"{label}: first render per run {', '.join(f'{v:.0f}' for v in spread)} ms; "
              f"page {', '.join(pages)}; measured by {', '.join(hows)}; web processes {webs}"
              + (f"; other helper processes (not summed): {', '.join(extra)}" if extra else ""))
    for failure in failures[name]:
        print(f"{label}: a run failed: {failure}")

def screen_ratio(key, of="tovrin"):
    x, y = med(f"{of}-file", "first_screen"), med(of, key)
    return "-" if x is None or y is None or y == 0 else f"{x / y:.2f} ({x:.0f} ms / {y:.0f} ms)"

def ratio(a, b, key):
    x, y = med(a, key), med(b, key)
    return "-" if x is None or y is None or y == 0 else f"{x / y:.2f}"

print()
print("ratios, tovrin / bare window (both under WebKitWebDriver, so the driver's share is the same):")
print(f"  first render {ratio('tovrin', 'bare', 'first_render')}, "
      f"navigation to render {ratio('tovrin', 'bare', 'navigation_to_render')}, "
      f"peak memory sum {ratio('tovrin', 'bare', 'sum')} "
      f"(UI {ratio('tovrin', 'bare', 'ui')}, web {ratio('tovrin', 'bare', 'web')}, "
      f"network {ratio('tovrin', 'bare', 'network')})")
print("launch with a handed-over document to its first screen, beside the launch of the empty window")
print(f"  (both the program under the driver): to its first screen {screen_ratio('first_screen')}, "
      f"to its first render {screen_ratio('first_render')}")
if beside:
    print("the same for the build beside:")
    print(f"  to its first screen {screen_ratio('first_screen', 'beside')}, "
          f"to its first render {screen_ratio('first_render', 'beside')}")
    print("this build / the build beside (both under the driver):")
    print(f"  with the document, to its first screen {ratio('tovrin-file', 'beside-file', 'first_screen')}; "
          f"empty, to its first screen {ratio('tovrin', 'beside', 'first_screen')}, "
          f"to its first render {ratio('tovrin', 'beside', 'first_render')}; "
          f"peak memory sum with the document {ratio('tovrin-file', 'beside-file', 'sum')}")
print("for reference, tovrin under the driver / bare window launched directly:")
print(f"  first render {ratio('tovrin', 'bare-direct', 'first_render')}, "
      f"peak memory sum {ratio('tovrin', 'bare-direct', 'sum')}")

if any(failures.values()):
    for name, text in logs.items():
        if failures[name] and text:
            print(f"\n--- end of the {name} runs' output ---\n{text}", file=sys.stderr)
    sys.exit(1)
PY
