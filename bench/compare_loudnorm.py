#!/usr/bin/env python3
"""Tonvale beside ffmpeg's two-pass loudnorm, on the same generated material.
Run by hand, never by the test suite.

  python3 bench/compare_loudnorm.py [--cli PATH] [--seconds 60] [--work DIR]

For each kind of material (dense noise, a click-dominated dialogue-like file,
5.1 files with a hot channel, a 2-second file, a six-file multi-mono set) it
delivers to EBU R128 (-23 LUFS, -1 dBTP) with `tonvale-cli deliver
--limit-true-peak` (its default limiting budget) and with loudnorm in two
passes (the first measures, the second runs linear where it can and falls back
to dynamic by itself; LRA target 20, the most ffmpeg 5.1 takes), then measures
every result with ebur128 and prints a table: delivered I and true peak, the
level change of each channel (the median over 100 ms windows of the window's
RMS change), the largest spread of that change between channels in any window
(a channel that moves alone shows there), the change in length in samples, and
the time each took. A job Tonvale refuses is shown with its reason.

Needs ffmpeg on the PATH. Without --cli it builds tonvale-cli in a Release
tree (build/release) as speed_bench.py does.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TARGET_I = -23.0
TARGET_TP = -1.0
ITU = ["L", "R", "C", "LFE", "Ls", "Rs"]


def ffmpeg(*args):
    return subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-y", *args], capture_output=True, text=True,
                          check=True).stderr


def build(build_dir):
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DTONVALE_TESTS=OFF"], check=True)
    subprocess.run(["nice", "cmake", "--build", str(build_dir), "--target", "tonvale-cli", "-j2"], check=True)
    return build_dir / "src" / "tonvale-cli"


def lavfi(path, exprs, seconds, layout=None):
    source = f"aevalsrc=exprs={'|'.join(exprs)}:sample_rate=48000:duration={seconds}"
    if layout:
        source += f":channel_layout={layout}"
    ffmpeg("-f", "lavfi", "-i", source, "-c:a", "pcm_s24le", "-write_bext", "1", str(path))


# Speech-like: noise in syllables of about 4 a second with pauses, and a
# plosive click now and then that stands far above it.
DIALOGUE = ("0.04*(2*random(0)-1)*gt(sin(2*PI*3.7*t)+0.6*sin(2*PI*0.31*t)\\,0.2)"
            "+0.7*sin(2*PI*1500*t)*lt(mod(t\\,1.7)\\,0.001)")
# Five channels of a mix at moderate level; LFE and Rs as the case says.
BED = {"L": "0.017*(2*random(0)-1)", "R": "0.017*(2*random(1)-1)", "C": "0.027*sin(2*PI*220*t)",
       "Ls": "0.01*(2*random(2)-1)", "Rs": "0.01*(2*random(3)-1)"}


def surround(lfe, rs_extra):
    exprs = []
    for label in ITU:
        if label == "LFE":
            exprs.append(lfe)
        else:
            exprs.append(BED[label] + (rs_extra if label == "Rs" else ""))
    return exprs


def make_material(work, seconds):
    """name -> list of source files (a set: its six files in channel order)."""
    work.mkdir(parents=True, exist_ok=True)
    bursts = "+0.5*sin(2*PI*1000*t)*lt(mod(t\\,6)\\,0.004)"
    kinds = {
        "dense noise": (["dense.wav"], lambda p: lavfi(p[0], ["0.017*(2*random(0)-1)+0.033*sin(2*PI*80*t)",
                                                              "0.017*(2*random(1)-1)+0.033*sin(2*PI*80*t)"],
                                                       seconds)),
        "dialogue, clicks": (["dialogue.wav"], lambda p: lavfi(p[0], [DIALOGUE, DIALOGUE], seconds)),
        "5.1, hot Rs": (["hotrs.wav"], lambda p: lavfi(p[0], surround("0.03*sin(2*PI*50*t)", bursts), seconds,
                                                       "5.1")),
        "5.1, LFE 0.9": (["lfe.wav"], lambda p: lavfi(p[0], surround("0.9*sin(2*PI*50*t)", "*3"), seconds,
                                                      "5.1")),
        "2 seconds": (["short.wav"], lambda p: lavfi(p[0], [DIALOGUE, DIALOGUE], 2)),
        "multi-mono set": ([f"Set.{tag}.wav" for tag in ITU],
                           lambda p: [lavfi(path, [e], seconds) for path, e in
                                      zip(p, surround("0.03*sin(2*PI*50*t)", bursts))]),
    }
    out = {}
    for name, (files, make) in kinds.items():
        folder = work / re.sub(r"[^a-z0-9]+", "-", name)
        paths = [folder / f for f in files]
        if not all(p.exists() for p in paths):
            folder.mkdir(parents=True, exist_ok=True)
            make(paths)
        out[name] = paths
    return out


def merged(files):
    """Inputs and a graph that make one stream of the files' channels."""
    args = []
    for f in files:
        args += ["-i", str(f)]
    graph = ""
    if len(files) > 1:
        # amerge leaves mono inputs without a layout, which a WAV cannot be written with.
        layout = ",channelmap=channel_layout=5.1" if len(files) == 6 else ""
        graph = "".join(f"[{i}:a]" for i in range(len(files))) + f"amerge=inputs={len(files)}{layout},"
    return args, graph


def loudness(files):
    args, graph = merged(files)
    text = ffmpeg(*args, "-filter_complex", graph + "ebur128=peak=true", "-f", "null", "-")
    i = float(re.findall(r"I:\s+(-?[\d.]+) LUFS\s+Threshold", text)[-1])
    tp = float(re.findall(r"Peak:\s+(-?[\d.]+|-inf) dBFS", text)[-1])
    return i, tp


def windows(files, scratch):
    """Per 100 ms window, the RMS level of every channel (dB)."""
    args, graph = merged(files)
    log = scratch / "windows.txt"
    ffmpeg(*args, "-filter_complex", graph + "aresample=48000,asetnsamples=n=4800:p=0,astats=metadata=1:reset=1:"
           "measure_overall=none:measure_perchannel=RMS_level,ametadata=mode=print:file=" + str(log),
           "-f", "null", "-")
    rows = []
    for line in log.read_text().splitlines():
        if line.startswith("frame:"):
            rows.append([])
        elif "RMS_level" in line:
            value = line.split("=", 1)[1]
            rows[-1].append(float("-inf") if value in ("-inf", "inf", "nan") else float(value))
    return rows


def samples(files):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=duration_ts,sample_rate", "-of", "json", str(files[0])],
                         capture_output=True, text=True, check=True).stdout
    stream = json.loads(out)["streams"][0]
    return int(stream["duration_ts"]) * 48000 // int(stream["sample_rate"])


def changes(source, delivered, scratch):
    """Median level change per channel, and the largest spread between channels in a window."""
    before = windows(source, scratch)
    after = windows(delivered, scratch)
    per_channel = [[] for _ in before[0]]
    spread = 0.0
    for a, b in zip(before, after):
        window = []
        for c, (x, y) in enumerate(zip(a, b)):
            if x > -60 and y > -100:
                per_channel[c].append(y - x)
                window.append(y - x)
        if len(window) == len(a) and len(window) > 1:
            spread = max(spread, max(window) - min(window))
    return [statistics.median(c) if c else float("nan") for c in per_channel], spread


def tonvale(cli, files, out, env):
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    start = time.monotonic()
    run = subprocess.run([str(cli), "deliver", "--out", str(out), "--preset", "EBU R128", "--limit-true-peak",
                          "--json", *[str(f) for f in files]], capture_output=True, text=True, env=env)
    seconds = time.monotonic() - start
    jobs = [j for j in json.loads(run.stdout or "[]") if j.get("outputs") or j.get("notDelivered")]
    job = jobs[0] if jobs else {}
    if not job.get("outputs"):
        return None, seconds, job.get("notDelivered") or run.stderr.strip().splitlines()[-1:]
    note = job.get("status", "")
    if job.get("limiting"):
        lim = job["limiting"]
        note += f", renders {lim['renders']}, >1 dB for {lim['shareAbove1dB']} %"
    return [Path(p) for p in job["outputs"]], seconds, note


def loudnorm(files, out):
    out.mkdir(parents=True, exist_ok=True)
    target = out / "loudnorm.wav"
    args, graph = merged(files)
    settings = f"I={TARGET_I}:TP={TARGET_TP}:LRA=20"
    start = time.monotonic()
    text = ffmpeg(*args, "-filter_complex", graph + f"loudnorm={settings}:print_format=json", "-f", "null", "-")
    first = json.loads(text[text.rindex("{"):text.rindex("}") + 1])
    second = (f"loudnorm={settings}:measured_I={first['input_i']}:measured_TP={first['input_tp']}:"
              f"measured_LRA={first['input_lra']}:measured_thresh={first['input_thresh']}:"
              f"offset={first['target_offset']}:linear=true:print_format=json")
    text = ffmpeg(*args, "-filter_complex", graph + second, "-ar", "48000", "-c:a", "pcm_s24le", str(target))
    seconds = time.monotonic() - start
    result = json.loads(text[text.rindex("{"):text.rindex("}") + 1])
    return [target], seconds, result.get("normalization_type", "")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", type=Path, help="a tonvale-cli to use instead of building one")
    parser.add_argument("--build", type=Path, default=ROOT / "build" / "release")
    parser.add_argument("--seconds", type=int, default=60, help="length of the material (the short file: 2 s)")
    parser.add_argument("--work", type=Path, default=Path(tempfile.gettempdir()) / "tonvale-compare")
    args = parser.parse_args()
    cli = args.cli or build(args.build)
    material = make_material(args.work / f"material-{args.seconds}", args.seconds)
    home = args.work / "home"
    env = dict(os.environ, HOME=str(home), XDG_DATA_HOME=str(home / "data"), XDG_CONFIG_HOME=str(home / "config"),
               QT_QPA_PLATFORM="offscreen")
    scratch = args.work / "scratch"
    scratch.mkdir(parents=True, exist_ok=True)
    print(f"EBU R128 (-23 LUFS, -1 dBTP), {args.seconds} s of material, {os.cpu_count()} cores")
    print(f"{'material':18} {'tool':9} {'I':>6} {'TP':>6}  {'change per channel (dB)':38} "
          f"{'spread':>6} {'length':>6} {'time':>6}  note")
    for name, files in material.items():
        source_i, source_tp = loudness(files)
        print(f"{name:18} {'source':9} {source_i:6.1f} {source_tp:6.1f}")
        for tool in ("Tonvale", "loudnorm"):
            out = args.work / "out" / re.sub(r"[^a-z0-9]+", "-", name) / tool
            if tool == "Tonvale":
                delivered, seconds, note = tonvale(cli, files, out, env)
            else:
                delivered, seconds, note = loudnorm(files, out)
            if not delivered:
                print(f"{'':18} {tool:9} {'-':>6} {'-':>6}  {'not delivered':38} {'':6} {'':6} "
                      f"{seconds:6.2f}  {note if isinstance(note, str) else ' '.join(note)}")
                continue
            i, tp = loudness(delivered)
            per_channel, spread = changes(files, delivered, scratch)
            length = samples(delivered) - samples(files)
            text = " ".join(f"{c:+.1f}" for c in per_channel)
            print(f"{'':18} {tool:9} {i:6.1f} {tp:6.1f}  {text:38} {spread:6.1f} {length:+6d} {seconds:6.2f}  {note}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
