#!/usr/bin/env python3
"""Speed benchmarks of Tonvale. Run by hand, never by the test suite.

  python3 bench/speed_bench.py [--only pass|spots|intake|window|dialogue] [--repeat 3] [--minutes 5]

pass    Generates five-minute files of mixed layouts (stereo, 5.1, 7.1, a 5.1
        multi-mono set, a video with a stereo track), asks bench_graphs for
        the analysis argument lists the engine builds, and times ffmpeg with the
        measurement graph against the graph analyses used before (the render's
        mix: the stream copied once per channel, mixed and panned). Checks that
        both print the same I, LRA and true peak, and prints the time ratios.
        Then the parallel pass of tonvale-cli, when it has --jobs, and
        bench_pass: the runner's analysis pass against its own ffmpeg runs
        started N at a time with their output thrown away (what reading the
        frame logs and scheduling cost).
spots   A folder of spots (12 x 30 s stereo, 24-bit) and one of 200 x 5 s:
        bench_pass times the pass (short files several to an ffmpeg run)
        against the same lists one per run and against one run per job,
        which gives the fixed cost per file; then the delivery of the folder
        with short files sharing runs and with one run per file; loudgain,
        where it is installed, over the same folder in one process and in one
        process per job.
intake  Runs bench_intake: 100, 1 000 and 5 000 WAV files taken in.
window  Runs bench_window (offscreen): the window's intake of WAV folders and
        of 200 movies and an analysis pass, each with the longest time the
        event loop went without a turn.
dialogue A stereo master with its dialogue stem (Show_DX: speech-like bursts
        of band-limited noise in lines and pauses) and a music stem (Show_MX),
        --minutes long: bench_dialogue times the analysis pass with the
        dialogue stem measured and without (no dialogue markers), and the
        dialogue gate alone, in seconds per hour of programme.

Needs ffmpeg on the PATH. Builds a Release tree (default build/release) with
the targets the parts run, only those of the one given with --only (ninja
leaves them alone when they are up to date).
"""

import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TARGETS = ["bench_dialogue", "bench_graphs", "bench_intake", "bench_pass", "bench_window", "tonvale-cli"]

# Per standard channel: tone (Hz) and level, so every channel differs.
VOICES = {
    "L": (300, 0.40), "R": (410, 0.27), "C": (520, 0.33), "LFE": (70, 0.50),
    "Ls": (630, 0.18), "Rs": (740, 0.36), "Lr": (850, 0.14), "Rr": (960, 0.31),
}


def expr(label, index):
    freq, amp = VOICES[label]
    swell = 0.2 + 0.03 * index
    return f"{amp}*sin(2*PI*{freq}*t)*(0.55+0.45*sin(2*PI*{swell}*t))+0.02*(random(0)-0.5)"


def source(labels, seconds, layout=None):
    exprs = "|".join(expr(label, i) for i, label in enumerate(labels))
    text = f"aevalsrc=exprs={exprs}:sample_rate=48000:duration={seconds}"
    return text + (f":channel_layout={layout}" if layout else "")


def ffmpeg(*args):
    subprocess.run(["nice", "ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True)


# What each part runs: only those are built.
PART_TARGETS = {
    "pass": ["bench_graphs", "bench_pass", "tonvale-cli"],
    "spots": ["bench_pass"],
    "intake": ["bench_intake"],
    "window": ["bench_window"],
    "dialogue": ["bench_dialogue"],
}


def build(build_dir, only):
    targets = PART_TARGETS[only] if only else TARGETS
    binaries = {t: build_dir / ("src" if t == "tonvale-cli" else "bench") / t for t in targets}
    print(f"Building {', '.join(targets)} in {build_dir} (Release)...", flush=True)
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DTONVALE_TESTS=OFF"], check=True)
    subprocess.run(["nice", "cmake", "--build", str(build_dir), "--target", *targets, "-j2"], check=True)
    return binaries


def make_material(work, seconds):
    """The five-minute files; kept between runs (delete the folder to remake)."""
    work.mkdir(parents=True, exist_ok=True)
    bext = ["-c:a", "pcm_s24le", "-write_bext", "1"]  # the intake then writes nothing
    files = {
        "stereo.wav": lambda p: ffmpeg("-f", "lavfi", "-i", source(["L", "R"], seconds, "stereo"), *bext, p),
        "surround51.wav": lambda p: ffmpeg(
            "-f", "lavfi", "-i", source(["L", "R", "C", "LFE", "Ls", "Rs"], seconds, "5.1"), *bext, p),
        "surround71.wav": lambda p: ffmpeg(
            "-f", "lavfi", "-i", source(["L", "R", "C", "LFE", "Ls", "Rs", "Lr", "Rr"], seconds, "7.1"),
            *bext, p),
        "film.mov": lambda p: ffmpeg(
            "-f", "lavfi", "-i", f"testsrc=size=160x90:rate=25:duration={seconds}",
            "-f", "lavfi", "-i", source(["L", "R"], seconds), "-map", "0:v", "-map", "1:a",
            "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00", p),
    }
    for tag in ["L", "R", "C", "LFE", "Ls", "Rs"]:
        files[f"Set.{tag}.wav"] = (
            lambda p, tag=tag: ffmpeg("-f", "lavfi", "-i", source([tag], seconds, "mono"), *bext, p))
    for name, make in files.items():
        path = work / name
        if not path.exists():
            print(f"  making {name}", flush=True)
            make(str(path))
    return work


def summary(output):
    """I, LRA and Peak of the last ebur128 summary."""
    tail = output[output.rfind("Summary:"):]
    values = {}
    for key in ("I", "LRA", "Peak"):
        m = re.search(rf"\s{key}:\s+(-?[\d.]+|-inf)", tail)
        values[key] = m.group(1) if m else None
    return values


def run_timed(args):
    """Wall and CPU seconds of one ffmpeg run, and what it printed."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    proc = subprocess.run(["ffmpeg", *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"ffmpeg failed: {' '.join(args)}\n{proc.stdout.decode(errors='replace')[-1500:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, proc.stdout.decode(errors="replace")


def graphs(binary, data, paths, layout=None):
    args = [str(binary), str(data)]
    if layout:
        args += ["--layout", layout]
    out = subprocess.run(args + [str(p) for p in paths], check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


def graph_of(args):
    return args[args.index("-filter_complex") + 1]


def plain_of(args):
    """The list measuring the one decoded stream with ebur128 alone, where there is one stream."""
    graph = graph_of(args)
    m = re.match(r"(\[0:\d+\])channelmap=", graph)
    if not m:
        return None
    plain = list(args)
    plain[plain.index("-filter_complex") + 1] = m.group(1) + "ebur128=peak=true"
    return plain


def pass_bench(binaries, work, repeat, jobs):
    data = Path(tempfile.mkdtemp(prefix="tonvale-bench-data-"))
    set_files = sorted(work.glob("Set.*.wav"))
    cases = [
        ("stereo WAV", [work / "stereo.wav"], None),
        ("5.1 WAV, ITU order", [work / "surround51.wav"], "6=5.1 ITU (L R C LFE Ls Rs)"),
        ("5.1 WAV, FILM order", [work / "surround51.wav"], "6=5.1 FILM (L C R Ls Rs LFE)"),
        ("7.1 WAV, DTS2 order", [work / "surround71.wav"], "8=7.1 DTS2 (L R C LFE Ls Rs Lr Rr)"),
        ("7.1 WAV, Dolby1 order", [work / "surround71.wav"], "8=7.1 Dolby1 (L C R Ls Rs Lb Rb LFE)"),
        ("5.1 multi-mono set", set_files, None),
        ("video, stereo track", [work / "film.mov"], None),
    ]
    print(f"\nAnalysis graph: median of {repeat} runs each, wall and CPU seconds; 'plain' is ebur128 alone"
          " on the decoded stream (channels unordered)\n")
    print(f"{'source':24} {'before':>8} {'lean':>8} {'ratio':>6}   {'cpu before':>10} {'cpu lean':>9} "
          f"{'ratio':>6}   {'cpu plain':>9} {'before/plain':>12} {'lean/plain':>10}   same I/LRA/TP")
    for name, paths, layout in cases:
        (entry,) = graphs(binaries["bench_graphs"], data, paths, layout)
        kinds = ["before", "lean"]
        plain = plain_of(entry["lean"])
        if plain:
            entry["plain"] = plain
            kinds.append("plain")
        run_timed(entry["lean"])  # warm the page cache
        times = {kind: [] for kind in kinds}
        cpu = {kind: [] for kind in kinds}
        outputs = {}
        for _ in range(repeat):
            for kind in kinds:
                wall, used, out = run_timed(entry[kind])
                times[kind].append(wall)
                cpu[kind].append(used)
                outputs[kind] = out
        wb, wl = statistics.median(times["before"]), statistics.median(times["lean"])
        cb, cl = statistics.median(cpu["before"]), statistics.median(cpu["lean"])
        same = summary(outputs["before"]) == summary(outputs["lean"])
        if plain:
            cp = statistics.median(cpu["plain"])
            against = f"{cp:9.2f} {cb / cp:12.2f} {cl / cp:10.2f}"
        else:
            against = f"{'-':>9} {'-':>12} {'-':>10}"
        print(f"{name:24} {wb:8.2f} {wl:8.2f} {wl / wb:6.2f}   {cb:10.2f} {cl:9.2f} {cl / cb:6.2f}   "
              f"{against}   {'yes' if same else 'NO'}", flush=True)
        print(f"{'':24} before: {graph_of(entry['before'])}")
        print(f"{'':24} lean:   {graph_of(entry['lean'])}")
        if not same:
            print(f"    before {summary(outputs['before'])}\n    lean   {summary(outputs['lean'])}")

    # --- Parallel passes ------------------------------------------------------
    # tonvale-cli analyze --jobs N over the whole folder against --jobs 1 and
    # against its own ffmpeg argument lists run back to back.
    cli = binaries["tonvale-cli"]
    usage = subprocess.run([str(cli), "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).stdout
    if b"--jobs" not in usage:
        print("\nParallel pass: skipped, tonvale-cli has no --jobs option yet.")
        shutil.rmtree(data, ignore_errors=True)
        return
    entries = graphs(binaries["bench_graphs"], data, [work])
    serial = statistics.median(sum(run_timed(e["lean"])[0] for e in entries) for _ in range(repeat))
    home = Path(tempfile.mkdtemp(prefix="tonvale-bench-home-"))
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"))
    walls = {}
    for n in sorted({1, jobs}):
        runs = []
        for _ in range(repeat):
            start = time.perf_counter()
            subprocess.run([str(cli), "analyze", "--quiet", "--jobs", str(n), str(work)], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            runs.append(time.perf_counter() - start)
        walls[n] = statistics.median(runs)
    print(f"\nParallel pass over {len(entries)} entries, median of {repeat}: ffmpeg lists back to back "
          f"{serial:.2f} s")
    for n, wall in walls.items():
        print(f"  --jobs {n}: {wall:.2f} s, {wall / walls[1]:.2f} of --jobs 1, {wall / serial:.2f} of the "
              f"lists back to back")
    shutil.rmtree(home, ignore_errors=True)

    print("\nThe runner's pass against its own ffmpeg runs", flush=True)
    for n in sorted({1, jobs}):
        subprocess.run([str(binaries["bench_pass"]), str(data), str(n), str(max(repeat, 3)), str(work)], check=True)
    shutil.rmtree(data, ignore_errors=True)


def make_spots(work, count, seconds):
    """A folder of short stereo spots, kept between runs."""
    folder = work / f"spots{count}x{seconds:g}s"
    folder.mkdir(parents=True, exist_ok=True)
    for i in range(count):
        path = folder / f"spot{i:03}.wav"
        if not path.exists():
            # Each spot its own level, so none is measured like another.
            ffmpeg("-f", "lavfi", "-i", source(["L", "R"], seconds, "stereo"), "-af", f"volume={-(i % 17)}dB",
                   "-c:a", "pcm_s24le", "-write_bext", "1", str(path))
    return folder


def spots_bench(binaries, work, repeat, jobs):
    load = os.getloadavg()
    print(f"\nFolders of spots; load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on {os.cpu_count()} cores",
          flush=True)
    data = Path(tempfile.mkdtemp(prefix="tonvale-bench-data-"))
    loudgain = shutil.which("loudgain")
    for count, seconds in [(12, 30), (200, 5)]:
        folder = make_spots(work, count, seconds)
        print(f"\n{count} x {seconds} s stereo", flush=True)
        subprocess.run([str(binaries["bench_pass"]), str(data), str(jobs), str(max(repeat, 3)), str(folder)],
                       check=True)
        if not loudgain:
            print("  loudgain: skipped, not installed")
            continue
        files = sorted(str(p) for p in folder.glob("*.wav"))
        for n in sorted({1, jobs}):
            walls = []
            for _ in range(repeat):
                start = time.perf_counter()
                procs = [subprocess.Popen([loudgain, "-s", "s", *files[k::n]], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL) for k in range(n)]
                for proc in procs:
                    proc.wait()
                walls.append(time.perf_counter() - start)
            print(f"  loudgain, {n} process{'es' if n > 1 else ''}: {statistics.median(walls):.3f} s "
                  f"(median of {repeat})")
    shutil.rmtree(data, ignore_errors=True)


def make_dialogue(work, seconds):
    """A master, its dialogue stem and a music stem, kept between runs."""
    folder = work / f"dialogue{seconds:g}s"
    folder.mkdir(parents=True, exist_ok=True)
    # Lines of about 4 s with pauses between, syllables at 4 Hz, a voice's band.
    lines = "gt(sin(2*PI*t/7+1),-0.3)*(0.35+0.65*gt(sin(2*PI*4.3*t)+0.4*sin(2*PI*1.7*t),0))"
    dialogue = (f"anoisesrc=color=pink:amplitude=0.5:r=48000:d={seconds}:seed=3,highpass=f=150,lowpass=f=3500,"
                f"volume=eval=frame:volume='{lines}',pan=stereo|c0=c0|c1=c0")
    music = (f"anoisesrc=color=brown:amplitude=0.2:r=48000:d={seconds}:seed=5,pan=stereo|c0=c0|c1=c0[n];"
             f"{source(['L', 'R'], seconds, 'stereo')}[t];[n][t]amix=inputs=2:normalize=0,volume=-20dB")
    bext = ["-c:a", "pcm_s24le", "-write_bext", "1"]
    dx, mx, master = folder / "Show_DX.wav", folder / "Show_MX.wav", folder / "Show_PM_Nearfield.wav"
    if not dx.exists():
        print(f"  making {dx.name}", flush=True)
        ffmpeg("-f", "lavfi", "-i", dialogue, *bext, str(dx))
    if not mx.exists():
        print(f"  making {mx.name}", flush=True)
        ffmpeg("-filter_complex", music, *bext, str(mx))
    if not master.exists():
        print(f"  making {master.name}", flush=True)
        ffmpeg("-i", str(dx), "-i", str(mx), "-filter_complex", "amix=inputs=2:normalize=0", *bext, str(master))
    return folder


def dialogue_bench(binaries, work, repeat, seconds):
    load = os.getloadavg()
    print(f"\nDialogue-gated loudness; load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} on "
          f"{os.cpu_count()} cores", flush=True)
    folder = make_dialogue(work, seconds)
    data = Path(tempfile.mkdtemp(prefix="tonvale-bench-data-"))
    subprocess.run([str(binaries["bench_dialogue"]), str(data), str(max(repeat, 3)), str(folder)], check=True)
    shutil.rmtree(data, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--only", choices=["pass", "spots", "intake", "window", "dialogue"])
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release")
    parser.add_argument("--work", type=Path, default=Path(tempfile.gettempdir()) / "tonvale-bench")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--minutes", type=float, default=5)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--counts", type=int, nargs="+", default=[100, 1000, 5000])
    opts = parser.parse_args()

    version = subprocess.run(["ffmpeg", "-version"], stdout=subprocess.PIPE, text=True).stdout.splitlines()[0]
    print(f"Cores: {os.cpu_count()}; {version}")
    binaries = build(opts.build.resolve(), opts.only)
    if opts.only in (None, "pass"):
        work = make_material(opts.work / f"{opts.minutes:g}min", opts.minutes * 60)
        pass_bench(binaries, work, opts.repeat, opts.jobs)
    if opts.only in (None, "spots"):
        spots_bench(binaries, opts.work, opts.repeat, opts.jobs)
    if opts.only in (None, "intake"):
        print("\nIntake of WAV folders (Release build)\n", flush=True)
        subprocess.run([str(binaries["bench_intake"]), *map(str, opts.counts)], check=True)
    if opts.only in (None, "window"):
        print("\nThe window: intake and a pass, with the longest stall (Release build)\n", flush=True)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.run([str(binaries["bench_window"]), *map(str, opts.counts)], check=True, env=env)
    if opts.only in (None, "dialogue"):
        dialogue_bench(binaries, opts.work, opts.repeat, opts.minutes * 60)


if __name__ == "__main__":
    main()
