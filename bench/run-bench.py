#!/usr/bin/env python3
"""Runs the benchmarks built in BUILD/bench and prints one table: each figure beside its
reference measured in the same run, their ratio, the target and whether it was met.

    bench/run-bench.py [--quick] [--match-only] [--think-ms N] [--jobs N] [--games N] BUILD
    bench/run-bench.py --old-engine-only [--old-think-ms N] [--jobs N] BUILD
    bench/run-bench.py --vs ENGINE [--games N] [--think-ms N] [--jobs N] [--vs-level N]
                       [--vs-boards 15,20] [--vs-engine-nodes N] [--vs-bot-nodes N] BUILD

The windows run on the offscreen platform at a scale factor of 1, and the move latency once
more on X11 when Xvfb is installed; the network is loopback only. Then the match table: the
computer opponent's levels in games against a one-move baseline and against the level below,
played in one process, a few games at a time. The raw output of each program is kept in
BUILD/bench-results/.

Each table also goes into docs/benchmarks.md, in place of the one of the run before (see
publish()); a --quick run writes there only when given --doc.
"""

import argparse
import datetime
import json
import os
import platform
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

# Moves each way in the latency game: 312 is every cell of one mark on the 25 x 25 board
# that the peers play, so the game ends with 624 of the 625 cells marked.
MOVE_ROUNDS = 312
# A player's pause between seeing the other's mark and clicking.
MOVE_GAP_MS = 3
START_UP_RUNS = 21
PROCESS_TIME_LIMIT_S = 180

# The match table. The engine thinks against the clock, so each game needs a core of its own:
# two at a time, as on the CI machines, unless told otherwise. Each move gets the time xo-bot
# gives it by default, so the table is the strength a player meets.
MATCH_THINK_MS = 1000
MATCH_JOBS = 2
MATCH_GAMES = 10
# The cell the second target is judged on gets more games: a 70 % share of ten is too coarse.
MATCH_TARGET_GAMES = 30
MATCH_QUICK_GAMES = 1
MATCH_QUICK_TARGET_GAMES = 4
MATCH_TIME_LIMIT_S = 3600
TOP_AGAINST_BASELINE = 0.95
TOP_FIRST_AGAINST_BELOW = 0.70
# Runs this short are won by force by the first mover on any board of the game.
FORCED_RUN_LENGTH = 3

# The match of today's level 5 against the engine of commit OLD_ENGINE_COMMIT (the last one
# before the pattern engine), both as xo-bot over loopback, on what the sparring engine does
# not play: the largest board and the runs other than five.
OLD_ENGINE_COMMIT = "5ce63ec"
OLD_MATCH_BOARD = 25
OLD_MATCH_RUNS = (3, 4, 6, 7, 8, 9, 10)
OLD_MATCH_GAMES = 4
OLD_MATCH_THINK_MS = 1000
OLD_MATCH_TARGET = 0.75

# The goals of a match against the sparring engine: the score at equal time, and against the
# engine held to VS_GOAL_NODES positions a move.
VS_GOAL_EQUAL = 0.50
VS_GOAL_NODES = 20000
VS_GOAL_HELD = 0.90

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(SOURCE_DIR, "docs", "benchmarks.md")


class Failure(Exception):
    pass


def child_environment(runtime_dir):
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["QT_SCALE_FACTOR"] = "1"
    env["XDG_RUNTIME_DIR"] = runtime_dir
    return env


class Process:
    """A child started with posix_spawn, so that the launch time can be taken right before it
    starts and its peak memory read from wait4()."""

    def __init__(self, argv, env, stderr_path):
        self.argv = argv
        read_end, write_end = os.pipe()
        err = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        actions = [(os.POSIX_SPAWN_DUP2, write_end, 1), (os.POSIX_SPAWN_DUP2, err, 2),
                   (os.POSIX_SPAWN_CLOSE, read_end)]
        self.pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
        os.close(write_end)
        os.close(err)
        self.stdout_fd = read_end
        self.output = b""
        self.status = None
        self.max_rss_kb = None

    def read_available(self, timeout):
        readable, _, _ = select.select([self.stdout_fd], [], [], timeout)
        if not readable:
            return False
        chunk = os.read(self.stdout_fd, 65536)
        self.output += chunk
        return bool(chunk)

    def reap(self):
        if self.status is not None:
            return True
        pid, status, usage = os.wait4(self.pid, os.WNOHANG)
        if pid == 0:
            return False
        self.status = os.waitstatus_to_exitcode(status)
        self.max_rss_kb = usage.ru_maxrss
        return True

    def kill(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def lines(self):
        return self.output.decode("utf-8", "replace").splitlines()


def wait_all(processes, time_limit_s):
    deadline = time.monotonic() + time_limit_s
    while True:
        for process in processes:
            while process.read_available(0):
                pass
        if all(process.reap() for process in processes):
            break
        if time.monotonic() > deadline:
            for process in processes:
                process.kill()
            for process in processes:
                os.waitpid(process.pid, 0)
            raise Failure("%s did not end within %d s"
                          % (", ".join(os.path.basename(p.argv[0]) for p in processes),
                             time_limit_s))
        time.sleep(0.002)
    for process in processes:
        while process.read_available(0):
            pass
        os.close(process.stdout_fd)


def google_benchmark(binary, env, results, quick):
    out_path = os.path.join(results, os.path.basename(binary) + ".json")
    argv = [binary, "--benchmark_out=" + out_path, "--benchmark_out_format=json",
            "--benchmark_repetitions=%d" % (3 if quick else 9),
            "--benchmark_report_aggregates_only=true",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_min_warmup_time=0.05",
            "--benchmark_min_time=%s" % ("0.05" if quick else "0.2")]
    with open(os.path.join(results, os.path.basename(binary) + ".txt"), "w") as log:
        completed = subprocess.run(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   timeout=PROCESS_TIME_LIMIT_S * 2)
    if completed.returncode != 0:
        raise Failure("%s failed (exit %d), see %s" % (binary, completed.returncode, results))
    with open(out_path) as data:
        report = json.load(data)
    medians = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]
            medians[entry["run_name"]] = entry["real_time"] * scale
    return medians


def start_up(bench_dir, env, results, quick):
    """Launch until the first window is shown, and the peak memory by then, for the program
    and the two minimal programs, launched in turn so that any drift hits all alike."""
    programs = ["bench_startup", "bench_minimal_window", "bench_minimal_text"]
    times = {name: [] for name in programs}
    memory = {name: [] for name in programs}
    titles = {}
    runs = 5 if quick else START_UP_RUNS
    for run in range(runs + 1):
        for name in programs:
            child_env = dict(env)
            child_env["XO_BENCH_LAUNCH_NS"] = str(time.monotonic_ns())
            process = Process([os.path.join(bench_dir, name)], child_env,
                              os.path.join(results, name + ".stderr"))
            wait_all([process], 30)
            values = dict(line.split(" ", 1) for line in process.lines() if " " in line)
            if process.status != 0 or "shown_ns" not in values:
                raise Failure("%s ended with %s before showing a window" % (name, process.status))
            titles[name] = values.get("title", "")
            if run == 0:
                continue  # the first launch fills the page cache
            times[name].append(int(values["shown_ns"]))
            memory[name].append(process.max_rss_kb)
    if not titles["bench_startup"].startswith("Сетевая игра"):
        raise Failure("the start-up showed %r, not the setup window" % titles["bench_startup"])
    with open(os.path.join(results, "start-up.json"), "w") as out:
        json.dump({"shown_ns": times, "max_rss_kb": memory}, out, indent=1)
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: statistics.median(values) for name, values in memory.items()})


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def start_xvfb():
    """An X server of its own on a free display; None when there is no Xvfb."""
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   "1024x768x24", "-nolisten", "tcp"], pass_fds=[write_end],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        os.close(read_end)
        os.close(write_end)
        return None
    os.close(write_end)
    readable, _, _ = select.select([read_end], [], [], 10)
    number = os.read(read_end, 64).decode().strip() if readable else ""
    os.close(read_end)
    if not number:
        server.kill()
        server.wait()
        return None
    return server, ":" + number


def move_latency(bench_dir, server_env, client_env, results, rounds, tag):
    """Two copies in a game over loopback; each move from the press posted in one copy to
    the mark on the other copy's screen."""
    peer = os.path.join(bench_dir, "bench_move_peer")
    port = str(free_port())
    stderr_path = os.path.join(results, "bench_move_peer-%s.stderr" % tag)
    # A copy out of time leaves its pictures here (see bench_move_peer.cpp).
    pictures = os.path.join(results, "move-stall-%s" % tag)
    os.makedirs(pictures, exist_ok=True)
    server = Process([peer, "server", port, str(rounds), str(MOVE_GAP_MS), pictures], server_env,
                     stderr_path)
    deadline = time.monotonic() + 20
    while b"listening" not in server.output:
        if server.reap() or time.monotonic() > deadline:
            server.kill()
            raise Failure("the server copy did not start listening, see " + stderr_path)
        server.read_available(0.05)
    client = Process([peer, "client", port, str(rounds), str(MOVE_GAP_MS), pictures], client_env,
                     stderr_path)
    wait_all([server, client], PROCESS_TIME_LIMIT_S)
    if server.status != 0 or client.status != 0:
        raise Failure("the game ended with server %s, client %s, see %s (and the pictures in %s)"
                      % (server.status, client.status, stderr_path, pictures))

    made, seen = {}, {}
    for line in server.lines() + client.lines():
        fields = line.split()
        if fields and fields[0] == "click":
            made[int(fields[1])] = [int(value) for value in fields[2:5]]
        elif fields and fields[0] == "shown":
            seen[int(fields[1])] = [int(value) for value in fields[2:6]]
    moves = sorted(set(made) & set(seen))
    if len(moves) != 2 * rounds:
        raise Failure("%d of %d moves were seen on the other side" % (len(moves), 2 * rounds))
    latency = [seen[m][0] - made[m][0] for m in moves]
    # Where a move's time goes, in the order it is spent; every mark is a time in one of the
    # two processes.
    steps = {
        "the press handled and the own field repainted": [made[m][1] - made[m][0] for m in moves],
        "back in the loop until the send": [made[m][2] - made[m][1] for m in moves],
        "loopback until the other copy's read notification":
            [seen[m][2] - made[m][2] for m in moves],
        "the queued read event": [seen[m][3] - seen[m][2] for m in moves],
        "the mark placed and the field repainted": [seen[m][1] - seen[m][3] for m in moves],
        "flushed, until the loop is about to wait": [seen[m][0] - seen[m][1] for m in moves],
    }
    with open(os.path.join(results, "move-latency-%s.json" % tag), "w") as out:
        json.dump({"latency_ns": latency, "steps_ns": steps}, out)
    return {
        "median": statistics.median(latency),
        "p90": statistics.quantiles(latency, n=10)[-1],
        "steps": {name: statistics.median(values) for name, values in steps.items()},
        "max_rss_kb": max(server.max_rss_kb, client.max_rss_kb),
        "server_rss_kb": server.max_rss_kb,
        "client_rss_kb": client.max_rss_kb,
    }


def ping_pong(bench_dir, env, results, rounds):
    process = Process([os.path.join(bench_dir, "bench_pingpong"), str(rounds), str(MOVE_GAP_MS)],
                      env, os.path.join(results, "bench_pingpong.stderr"))
    wait_all([process], PROCESS_TIME_LIMIT_S)
    samples = [int(line.split()[1]) for line in process.lines() if line.startswith("oneway ")]
    if process.status != 0 or len(samples) != 2 * rounds:
        raise Failure("the ping-pong ended with %s after %d messages" % (process.status,
                                                                         len(samples)))
    return {"median": statistics.median(samples),
            "p90": statistics.quantiles(samples, n=10)[-1]}


def match_table(bench_dir, results, quick, think_ms, jobs, games):
    """The match table, the two targets on it and the think times of each level; the games
    themselves and every move of them in BUILD/bench-results/match.json."""
    cores = os.cpu_count() or 1
    if jobs > cores:
        print("bench: %d games at a time on %d cores would take time from every search; "
              "playing %d" % (jobs, cores, cores), file=sys.stderr)
        jobs = cores
    if games is None:
        games = MATCH_QUICK_GAMES if quick else MATCH_GAMES
    target_games = max(games, MATCH_QUICK_TARGET_GAMES if quick else MATCH_TARGET_GAMES)
    out_path = os.path.join(results, "match.json")
    argv = [os.path.join(bench_dir, "bench_match"), "--think-ms", str(think_ms),
            "--jobs", str(jobs), "--games", str(games), "--target-games", str(target_games),
            "--out", out_path]
    started = datetime.datetime.now()
    load = os.getloadavg()[0]
    print("Match table (%d ms a move, %d games at a time) ..." % (think_ms, jobs),
          file=sys.stderr)
    completed = subprocess.run(argv, timeout=MATCH_TIME_LIMIT_S)
    if completed.returncode != 0:
        raise Failure("bench_match failed (exit %d)" % completed.returncode)
    with open(out_path) as data:
        match = json.load(data)

    lines = []
    say = lines.append
    boards = sorted({cell["board"] for cell in match["cells"]})
    runs = sorted({cell["run"] for cell in match["cells"]}, reverse=True)
    columns = [(board, run, first) for board in boards for run in runs for first in (True, False)]
    cells = {(c["level"], c["opponent"], c["board"], c["run"], c["level_first"]): c
             for c in match["cells"]}
    top = match["highest_level"]

    def name(opponent):
        return "baseline" if opponent == 0 else "level %d" % opponent

    def share(part, whole):
        return "%d of %d, %.0f %%" % (part, whole, 100.0 * part / whole) if whole else "no games"

    say("Match table of %s on %s; load average %.1f at the start; %d ms of thought a move; "
        "games at a time: %d; games a cell: %d, in the target cell: %d; %.0f s in all."
        % (started.strftime("%Y-%m-%d %H:%M"), machine(), load, match["think_ms"],
           match["jobs"], match["games_per_cell"], match["target_games"], match["seconds"]))
    say("")
    say("Each game starts from an opening of one to three random marks a side in the central "
        "5 x 5 cells (one a side for runs of three), the same for game n of every pairing; "
        "crosses move first. A cell: games / wins / draws / losses of the level named first, "
        "as the first mover or the second.")
    say("")
    header = (["Level", "Against"]
              + ["%d x %d, run %d, %s" % (b, b, r, "first" if f else "second")
                 for b, r, f in columns] + ["All: wins"])
    say("| " + " | ".join(header) + " |")
    say("|" + "---|" * len(header))
    pairings = []
    for c in match["cells"]:
        if (c["level"], c["opponent"]) not in pairings:
            pairings.append((c["level"], c["opponent"]))
    for level, opponent in pairings:
        row = ["%d" % level, name(opponent)]
        wins = played = 0
        for board, run, first in columns:
            c = cells.get((level, opponent, board, run, first))
            if c is None:
                row.append("–")
                continue
            row.append("%d / %d / %d / %d" % (c["games"], c["wins"], c["draws"], c["losses"]))
            wins += c["wins"]
            played += c["games"]
        row.append(share(wins, played))
        say("| " + " | ".join(row) + " |")
    say("")

    # On an open board a run of three is the first mover's by force: two marks side by side
    # with both ends free are two cells to a run, and the opening leaves them room. No player
    # wins those games as the second mover, so the first target counts them apart.
    against_baseline = [c for c in match["cells"] if c["level"] == top and c["opponent"] == 0
                        and (c["level_first"] or c["run"] > FORCED_RUN_LENGTH)]
    won = sum(c["wins"] for c in against_baseline)
    played = sum(c["games"] for c in against_baseline)
    target_cell = cells.get((top, top - 1, match["target_board"], match["target_run"], True))
    targets = []
    if played:
        targets.append(("Level %d against the baseline, every board and colour; runs of %d "
                        "only as the first mover" % (top, FORCED_RUN_LENGTH),
                        share(won, played), "≥ %.0f %% won" % (100 * TOP_AGAINST_BASELINE),
                        won >= TOP_AGAINST_BASELINE * played))
    if target_cell:
        targets.append(("Level %d moving first against level %d, run %d on %d x %d"
                        % (top, top - 1, match["target_run"], match["target_board"],
                           match["target_board"]),
                        share(target_cell["wins"], target_cell["games"]),
                        "≥ %.0f %% won" % (100 * TOP_FIRST_AGAINST_BELOW),
                        target_cell["wins"] >= TOP_FIRST_AGAINST_BELOW * target_cell["games"]))
    header = ("Figure", "Value", "Target", "Result")
    say("| " + " | ".join(header) + " |")
    say("|" + "---|" * len(header))
    for figure, value, target, met in targets:
        say("| %s | %s | %s | %s |" % (figure, value, target, "met" if met else "**not met**"))
    if quick:
        say("")
        say("(--quick: too few games for the targets to mean anything.)")
    say("")

    say("Each level's own moves in every game it played, either side (a move's time is the "
        "whole call, on the wall clock):")
    say("")
    header = ("Level", "Moves", "Think time, mean", "Max", "Over the budget by > 10 %",
              "Depth, mean", "Positions, mean", "Forced", "Win in one missed",
              "Single threat left open", "Losses: two threats at its last move",
              "Losses: its last move left a threat open")
    say("| " + " | ".join(header) + " |")
    say("|" + "---|" * len(header))
    for entry in match["levels"]:
        say("| %d | %d | %.1f ms | %.1f ms | %d | %.1f | %.0f | %d | %d | %d | %d | %d |"
            % (entry["level"], entry["moves"], entry["mean_ms"], entry["max_ms"],
               entry["over_budget"], entry["mean_depth"], entry["mean_nodes"], entry["forced"],
               entry["missed_wins"], entry["missed_blocks"], entry["lost_to_two_threats"],
               entry["lost_to_missed_block"]))
    say("")
    say("Every game, move by move: " + shown_path(out_path))

    text = "\n".join(lines) + "\n"
    with open(os.path.join(results, "match.txt"), "w") as out:
        out.write(text)
    print()
    print(text, end="")
    return text


def vs_table(build, results, engine, games, think_ms, level, boards, engine_nodes, jobs,
             bot_nodes=0):
    """A match of xo-bot against an engine of the brain protocol, refereed by bench_vs; the
    table as it printed it, under the run's date and machine. Every game in
    BUILD/bench-results/vs-*.json."""
    held = "-%d-positions" % engine_nodes if engine_nodes else ""
    held += "-bot-%d-positions" % bot_nodes if bot_nodes else ""
    label = "%s-%dms%s" % (os.path.basename(engine.split()[0]), think_ms, held)
    out_path = os.path.join(results, "vs-%s.json" % label)
    argv = [os.path.join(build, "bench", "bench_vs"), "--bot", os.path.join(build, "xo-bot"),
            "--engine", engine, "--games", str(games), "--think-ms", str(think_ms),
            "--level", str(level), "--boards", boards, "--engine-nodes", str(engine_nodes),
            "--bot-nodes", str(bot_nodes), "--jobs", str(jobs), "--out", out_path]
    started = datetime.datetime.now()
    load = os.getloadavg()[0]
    completed = subprocess.run(argv, stdout=subprocess.PIPE, text=True)
    if completed.returncode != 0:
        raise Failure("bench_vs failed (exit %d)" % completed.returncode)
    text = ("Last run, on %s, on %s; load average %.1f at the start; `make bench-vs "
            "ENGINE=%s GAMES=%d THINK_MS=%d LEVEL=%d BOARDS=%s ENGINE_NODES=%d%s VS_JOBS=%d`:\n"
            % (started.strftime("%Y-%m-%d at %H:%M"), machine(), load, shown_path(engine),
               games, think_ms, level, boards, engine_nodes,
               " BOT_NODES=%d" % bot_nodes if bot_nodes else "", jobs)
            + completed.stdout + "\nEvery game, move by move: " + shown_path(out_path) + "\n")
    print(text, end="")
    return label, text, out_path


def match_score(out_path):
    """xo-bot's score in the games bench_vs wrote to OUT_PATH: a win counts one, a draw half."""
    with open(out_path) as games:
        played = json.load(games)
    points = sum({"bot": 1.0, "draw": 0.5}.get(game["winner"], 0.0) for game in played)
    return points, len(played)


def vs_goals(build, results, engine, games, think_ms, level, boards, jobs, bot_nodes=0):
    """The two matches the engine's goals are judged on, one after the other in one run: at
    equal time, and with the engine held to VS_GOAL_NODES positions a move; then the goals'
    table. Each match's table is published on its own as well."""
    tables = []
    goals = []
    for nodes, target, what in ((0, VS_GOAL_EQUAL, "both at %d ms a move" % think_ms),
                                (VS_GOAL_NODES, VS_GOAL_HELD,
                                 "the engine held to %d positions a move, xo-bot at %d ms"
                                 % (VS_GOAL_NODES, think_ms))):
        label, text, out_path = vs_table(build, results, engine, games, think_ms, level, boards,
                                         nodes, jobs, bot_nodes)
        tables.append((label, text))
        points, played = match_score(out_path)
        share = points / played if played else 0.0
        goals.append(("Level %d against %s, %s, boards %s" % (level, os.path.basename(
            engine.split()[0]), what, boards), "%g of %d, %.0f %%" % (points, played, 100 * share),
            "≥ %.0f %%" % (100 * target), "met" if share >= target else "**not met**"))
    text = ("Goals of the run of %s on %s (a win counts one, a draw half):\n\n"
            % (datetime.datetime.now().strftime("%Y-%m-%d at %H:%M"), machine())
            + markdown_table(("Figure", "Score", "Target", "Result"), goals) + "\n")
    print(text, end="")
    return tables, text


def engine_figures(bench_dir, results):
    """The engine's depth and positions a second at 1 s on fixed positions, and its time to
    the forced wins of a fixed set, as bench_engine prints them."""
    print("Engine figures ...", file=sys.stderr)
    started = datetime.datetime.now()
    load = os.getloadavg()[0]
    completed = subprocess.run([os.path.join(bench_dir, "bench_engine")], stdout=subprocess.PIPE,
                               text=True, timeout=PROCESS_TIME_LIMIT_S)
    if completed.returncode != 0:
        raise Failure("bench_engine failed (exit %d)" % completed.returncode)
    text = ("Engine figures of %s on %s; load average %.1f at the start:\n\n"
            % (started.strftime("%Y-%m-%d %H:%M"), machine(), load) + completed.stdout)
    with open(os.path.join(results, "engine.txt"), "w") as out:
        out.write(text)
    print(text, end="")
    return text


def build_old_bot(build, jobs):
    """xo-bot of OLD_ENGINE_COMMIT, from that commit's tree exported beside BUILD and built
    there once; its path."""
    tree = os.path.join(build, "old-" + OLD_ENGINE_COMMIT)
    binary = os.path.join(tree, "build", "xo-bot")
    if os.path.exists(binary):
        return binary
    source = os.path.join(tree, "source")
    os.makedirs(source, exist_ok=True)
    archive = subprocess.Popen(["git", "-C", SOURCE_DIR, "archive", OLD_ENGINE_COMMIT],
                               stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", source], stdin=archive.stdout, check=True)
    if archive.wait() != 0:
        raise Failure("git archive %s failed" % OLD_ENGINE_COMMIT)
    print("Building xo-bot of %s ..." % OLD_ENGINE_COMMIT, file=sys.stderr)
    subprocess.run(["cmake", "-S", source, "-B", os.path.join(tree, "build"),
                    "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", os.path.join(tree, "build"), "-j", str(jobs),
                    "--target", "xo-bot"], check=True, stdout=subprocess.DEVNULL)
    return binary


def old_engine_game(new_bot, old_bot, run, new_first, think_ms, seed):
    """One game over loopback, today's xo-bot serving; 'win', 'loss' or 'draw' for it."""
    for attempt in range(5):
        port = free_port()
        server = subprocess.Popen(
            [new_bot, "--serve", str(port), "--size", str(OLD_MATCH_BOARD), "--run", str(run),
             "--first", "bot" if new_first else "you", "--think-ms", str(think_ms),
             "--seed", str(seed)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.3)
        client = subprocess.Popen(
            [old_bot, "--connect", "127.0.0.1", str(port), "--think-ms", str(think_ms),
             "--seed", str(seed + 1)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            output, _ = server.communicate(timeout=OLD_MATCH_BOARD ** 2 * think_ms / 1000 * 2 + 60)
        except subprocess.TimeoutExpired:
            server.kill()
            client.kill()
            raise Failure("a game against %s's xo-bot did not end" % OLD_ENGINE_COMMIT)
        client.wait()
        for line in output.splitlines():
            if line.startswith("result "):
                result = line.split()[1]
                if result in ("win", "loss", "draw"):
                    return result
        # The client came too early, or the game broke off: played again on a fresh port.
    raise Failure("no game against %s's xo-bot could be played" % OLD_ENGINE_COMMIT)


def old_engine_match(build, results, jobs, games, think_ms):
    """Today's level 5 against the level 5 of OLD_ENGINE_COMMIT, both xo-bot over loopback."""
    import concurrent.futures
    old_bot = build_old_bot(build, jobs)
    new_bot = os.path.join(build, "xo-bot")
    started = datetime.datetime.now()
    load = os.getloadavg()[0]
    print("Match against the engine of %s ..." % OLD_ENGINE_COMMIT, file=sys.stderr)
    tally = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {}
        for run in OLD_MATCH_RUNS:
            for game in range(games):
                first = game % 2 == 0
                futures[pool.submit(old_engine_game, new_bot, old_bot, run, first, think_ms,
                                    1000 + 7 * game + run)] = (run, first)
        for future in concurrent.futures.as_completed(futures):
            run, first = futures[future]
            cell = tally.setdefault((run, first), {"win": 0, "draw": 0, "loss": 0})
            cell[future.result()] += 1
    lines = ["Match of %s on %s; load average %.1f at the start: xo-bot level 5 against the "
             "xo-bot of commit %s (its level 5), %d x %d, %d ms a move each, %d games a run "
             "(first move alternating), %d at a time, over loopback." %
             (started.strftime("%Y-%m-%d %H:%M"), machine(), load, OLD_ENGINE_COMMIT,
              OLD_MATCH_BOARD, OLD_MATCH_BOARD, think_ms, games, jobs), "",
             "| Run | First: wins / draws / losses | Second: wins / draws / losses | Score |",
             "|---|---|---|---|"]
    points = played = 0.0
    for run in OLD_MATCH_RUNS:
        row = ["%d" % run]
        run_points = run_played = 0.0
        for first in (True, False):
            cell = tally.get((run, first), {"win": 0, "draw": 0, "loss": 0})
            row.append("%d / %d / %d" % (cell["win"], cell["draw"], cell["loss"]))
            run_points += cell["win"] + 0.5 * cell["draw"]
            run_played += sum(cell.values())
        row.append("%.0f %%" % (100 * run_points / run_played if run_played else 0))
        points += run_points
        played += run_played
        lines.append("| " + " | ".join(row) + " |")
    share = points / played if played else 0
    lines += ["", "All runs: %.0f %% (a draw half a game); target ≥ %.0f %%: %s." %
              (100 * share, 100 * OLD_MATCH_TARGET,
               "met" if share >= OLD_MATCH_TARGET else "**not met**")]
    text = "\n".join(lines) + "\n"
    with open(os.path.join(results, "old-engine.txt"), "w") as out:
        out.write(text)
    print(text, end="")
    return text


def machine():
    model = platform.processor() or "unknown CPU"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"],
                        capture_output=True, text=True).stdout.strip() or "?"
    return "%s, %d cores, Linux %s, Qt %s" % (model, os.cpu_count() or 0, platform.release(), qt)


def us(ns):
    return "%.2f µs" % (ns / 1e3)


def ms(ns):
    return "%.3f ms" % (ns / 1e6)


def mb(kb):
    return "%.1f MB" % (kb / 1024)


def markdown_table(header, rows):
    """A table in the form of docs/benchmarks.md: a header line, then one line a row."""
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(cells) + " |" for cells in rows]
    return "\n".join(lines)


def shown_path(path):
    """A path as the page shows it: from the source tree when it lies inside it."""
    relative = os.path.relpath(path, SOURCE_DIR)
    return path if relative.startswith("..") else relative


def publish(doc, name, heading, text):
    """Puts TEXT into DOC between the lines that mark the section NAME, in place of what the
    run before wrote there; the hand-written text around the markers stays. A section that
    DOC does not hold yet is added at its end under HEADING. A new benchmark publishes its
    own table under a name of its own:

        publish(doc, "engine-speed", "The engine's speed", text)
    """
    begin = "<!-- %s: begin (written by bench/run-bench.py) -->" % name
    end = "<!-- %s: end -->" % name
    block = begin + "\n\n" + text.strip("\n") + "\n\n" + end
    try:
        with open(doc, encoding="utf-8") as page:
            content = page.read()
    except FileNotFoundError:
        content = "# Benchmarks\n"
    start = content.find(begin)
    stop = content.find(end, start)
    if start >= 0 and stop >= 0:
        content = content[:start] + block + content[stop + len(end):]
    else:
        content = content.rstrip("\n") + "\n\n## " + heading + "\n\n" + block + "\n"
    with open(doc, "w", encoding="utf-8") as page:
        page.write(content)
    print("bench: %s written to %s" % (name, shown_path(doc)), file=sys.stderr)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build tree configured with -DXO_BENCH=ON")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions, for a try")
    parser.add_argument("--old-engine-only", action="store_true",
                        help="only the match against the engine of %s" % OLD_ENGINE_COMMIT)
    parser.add_argument("--old-think-ms", type=int, default=OLD_MATCH_THINK_MS,
                        help="a move's time for each side in the match against the engine of %s "
                        "(%d)" % (OLD_ENGINE_COMMIT, OLD_MATCH_THINK_MS))
    parser.add_argument("--match-only", action="store_true",
                        help="only the match table of the computer opponent's levels")
    parser.add_argument("--think-ms", type=int, default=MATCH_THINK_MS,
                        help="the engine's time for a move in the match table (%(default)s)")
    parser.add_argument("--jobs", type=int, default=MATCH_JOBS,
                        help="games played at a time, at most one a core (%(default)s)")
    parser.add_argument("--games", type=int, default=None,
                        help="games in each cell of the match table (%d, %d with --quick)"
                        % (MATCH_GAMES, MATCH_QUICK_GAMES))
    parser.add_argument("--doc", default=None,
                        help="the page the tables go into (%s; none for --quick unless given)"
                        % shown_path(DOC))
    parser.add_argument("--vs", metavar="ENGINE",
                        help="only a match of xo-bot against ENGINE, a program of the brain "
                        "protocol, refereed by bench_vs (make bench-vs)")
    parser.add_argument("--vs-level", type=int, default=5)
    parser.add_argument("--vs-boards", default="15,20")
    parser.add_argument("--vs-engine-nodes", type=int, default=0)
    parser.add_argument("--vs-goals", action="store_true",
                        help="with --vs: both matches the goals are judged on (at equal time and "
                        "with the engine held to %d positions a move) and the goals' table"
                        % VS_GOAL_NODES)
    parser.add_argument("--vs-bot-nodes", type=int, default=0)
    args = parser.parse_args()
    doc = args.doc if args.doc is not None else (None if args.quick else DOC)

    if args.vs:
        build = os.path.abspath(args.build)
        results = os.path.join(build, "bench-results")
        os.makedirs(results, exist_ok=True)
        if args.vs_goals:
            tables, goals = vs_goals(build, results, args.vs, args.games or 20, args.think_ms,
                                     args.vs_level, args.vs_boards, max(1, args.jobs),
                                     args.vs_bot_nodes)
            if doc:
                publish(doc, "vs-goals", "The engine's goals against %s"
                        % os.path.basename(args.vs.split()[0]), goals)
        else:
            label, text, _ = vs_table(build, results, args.vs, args.games or 20, args.think_ms,
                                      args.vs_level, args.vs_boards, args.vs_engine_nodes,
                                      max(1, args.jobs), args.vs_bot_nodes)
            tables = [(label, text)]
        if doc:
            for label, text in tables:
                publish(doc, "vs-" + label, "xo-bot against %s" % label, text)
        return

    if args.old_engine_only:
        results = os.path.join(os.path.abspath(args.build), "bench-results")
        os.makedirs(results, exist_ok=True)
        old = old_engine_match(os.path.abspath(args.build), results, max(1, args.jobs),
                               1 if args.quick else OLD_MATCH_GAMES, args.old_think_ms)
        if doc:
            publish(doc, "old-engine", "Level 5 against the engine of %s" % OLD_ENGINE_COMMIT, old)
        return

    bench_dir = os.path.join(os.path.abspath(args.build), "bench")
    results = os.path.join(os.path.abspath(args.build), "bench-results")
    os.makedirs(results, exist_ok=True)
    # The last run's results go, the folders of pictures a stalled copy left among them too.
    for old in os.listdir(results):
        path = os.path.join(results, old)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.remove(path)
    runtime_dir = tempfile.mkdtemp(prefix="xo-bench-")
    try:
        # Each table is published as soon as it is measured, so that a later failure keeps it.
        if not args.match_only:
            figures = measure(bench_dir, results, child_environment(runtime_dir), args.quick)
            if doc:
                publish(doc, "figures", "The program's figures", figures)
        if not args.match_only:
            engine = engine_figures(bench_dir, results)
            if doc:
                publish(doc, "engine", "The engine's depth, speed and forced wins", engine)
            old = old_engine_match(os.path.abspath(args.build), results, max(1, args.jobs),
                                   1 if args.quick else OLD_MATCH_GAMES, args.old_think_ms)
            if doc:
                publish(doc, "old-engine", "Level 5 against the engine of %s" % OLD_ENGINE_COMMIT,
                        old)
        match = match_table(bench_dir, results, args.quick, args.think_ms, max(1, args.jobs),
                            args.games)
        if doc:
            publish(doc, "match", "The computer opponent's match table", match)
    finally:
        shutil.rmtree(runtime_dir, ignore_errors=True)


def measure(bench_dir, results, env, quick):
    started = datetime.datetime.now()
    load = os.getloadavg()[0]

    rows = []  # figure, value, reference, ratio, target, met

    def row(figure, value, reference, ratio, target, met):
        rows.append((figure, value, reference, ratio, target, "met" if met else "**not met**"))

    print("Win search ...", file=sys.stderr)
    search = google_benchmark(os.path.join(bench_dir, "bench_winsearch"), env, results,
                              quick)
    boards = [("empty", "empty board"), ("full_no_run", "full board, no run"),
              ("mid_game", "mid-game boards (256, random)"),
              ("run_in_last_pass", "run only in the last pass")]
    for key, label in boards:
        ours = search["FindWinner/" + key]
        literal = search["LiteralFindWinner/" + key]
        speed_up = literal / ours
        row("`FindWinner` 25 x 25, " + label, us(ours), "literal six passes " + us(literal),
            "%.1fx faster" % speed_up, "≤ 1 µs and ≥ 20x faster",
            ours <= 1000 and speed_up >= 20)

    print("Painting ...", file=sys.stderr)
    paint = google_benchmark(os.path.join(bench_dir, "bench_paint"), env, results, quick)
    repaint, fill = paint["Repaint/field_625_marks"], paint["Repaint/fill_once"]
    row("Full repaint of the shown 25 x 25 field, 625 marks (`DrawSectors`)", ms(repaint),
        "repaint of a shown widget that fills the same area once " + ms(fill),
        "%.1fx" % (repaint / fill), "≤ 1 ms", repaint <= 1e6)
    render, image_fill = paint["Render/field_625_marks"], paint["Render/fill_once"]
    row("The same field, `render()` into a QImage", ms(render),
        "one fill of the same area of the QImage " + ms(image_fill),
        "%.1fx" % (render / image_fill), "≤ 1 ms", render <= 1e6)

    print("Move latency ...", file=sys.stderr)
    rounds = 60 if quick else MOVE_ROUNDS
    game = move_latency(bench_dir, env, env, results, rounds, "offscreen")
    wire = ping_pong(bench_dir, env, results, rounds)
    reference = ("2-byte message one way between two processes on loopback, median %s (90th %s)"
                 % (ms(wire["median"]), ms(wire["p90"])))
    row("Move latency, click on one copy until the other copy's screen shows the mark "
        "(median of %d moves; 90th percentile %s)" % (2 * rounds, ms(game["p90"])),
        ms(game["median"]), reference, "%.0fx" % (game["median"] / wire["median"]),
        "median ≤ 2 ms", game["median"] <= 2e6)
    # The same game on a display server: each copy on an X server of its own, as the two
    # windows would cover each other on one screen.
    displays = [start_xvfb(), start_xvfb()]
    x11 = None
    try:
        if all(displays):
            server_env, client_env = dict(env), dict(env)
            for copy_env, (_, display) in zip((server_env, client_env), displays):
                copy_env["QT_QPA_PLATFORM"] = "xcb"
                copy_env["DISPLAY"] = display
            x11 = move_latency(bench_dir, server_env, client_env, results, rounds, "xcb")
    finally:
        for display in displays:
            if display:
                display[0].kill()
                display[0].wait()
    if x11:
        row("The same on X11: each copy on an Xvfb server of its own, xcb platform "
            "(90th percentile %s)" % ms(x11["p90"]), ms(x11["median"]), reference,
            "%.0fx" % (x11["median"] / wire["median"]), "median ≤ 2 ms", x11["median"] <= 2e6)

    print("Start-up and memory ...", file=sys.stderr)
    shown, memory = start_up(bench_dir, env, results, quick)
    ours, minimal, text = (shown["bench_startup"], shown["bench_minimal_window"],
                           shown["bench_minimal_text"])
    # The reference shows text, as every window with text pays for the font system; the empty
    # window, which skips it, stays as a row of its own without a target.
    runs = 5 if quick else START_UP_RUNS
    row("Start-up, launch until the setup window is shown (median of %d)" % runs,
        ms(ours), "minimal Qt Widgets program, one line of Cyrillic text in its window "
        + ms(text), "%.2fx" % (ours / text), "≤ 1.3x", ours / text <= 1.3)
    rows.append(("The same start-up against a minimal program with one empty window",
                 ms(ours), "one empty window " + ms(minimal), "%.2fx" % (ours / minimal),
                 "–", "–"))
    row("Peak memory (max RSS) of a copy in a game on a 25 x 25 board, %d marks"
        % (2 * rounds), mb(game["max_rss_kb"]),
        "the same minimal program with text " + mb(memory["bench_minimal_text"]),
        "%.2fx" % (game["max_rss_kb"] / memory["bench_minimal_text"]), "≤ 1.3x",
        game["max_rss_kb"] / memory["bench_minimal_text"] <= 1.3)

    lines = []
    say = lines.append
    say("Last run, on %s, on %s; load average %.1f at the start:"
        % (started.strftime("%Y-%m-%d at %H:%M"), machine(), load))
    say("")
    say(markdown_table(("Figure", "Value", "Reference (same run)", "Ratio", "Target",
                        "Result"), rows))
    say("")
    say("Toolkit floor, for the start-up and memory rows: the minimal program with one line "
        "of text starts in %.2fx the time of the one with an empty window and peaks at %s "
        "against %s. The copies in the game peaked at %s (server) and %s (client); the setup "
        "window alone at %s (%.2fx the program with text)."
        % (text / minimal, mb(memory["bench_minimal_text"]),
           mb(memory["bench_minimal_window"]), mb(game["server_rss_kb"]),
           mb(game["client_rss_kb"]), mb(memory["bench_startup"]),
           memory["bench_startup"] / memory["bench_minimal_text"]))
    say("")
    for platform_name, figures in (("offscreen", game), ("X11", x11)):
        if figures:
            say("Where a move's time goes, %s (medians of each step): " % platform_name
                + "; ".join("%s %s" % (name, ms(value))
                            for name, value in figures["steps"].items()) + ".")
            say("")
    say("Raw figures: " + shown_path(results))
    text = "\n".join(lines) + "\n"
    print()
    print(text, end="")
    return text


if __name__ == "__main__":
    try:
        main()
    except Failure as failure:
        print("bench: " + str(failure), file=sys.stderr)
        sys.exit(1)
