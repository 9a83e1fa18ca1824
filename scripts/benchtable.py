"""Turns Google Benchmark JSON from tarvex_bench into a table: the median
megapixels per second of tarvex and libtiff per page, codec and direction,
and their ratio."""
import json
import sys

data = json.load(open(sys.argv[1]))
rates = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median" or "MP/s" not in b:
        continue
    page, codec, direction, impl = b["run_name"].split("/")[:4]
    rates[(page, codec, direction, impl)] = b["MP/s"]

ctx = data.get("context", {})
reps = max((b.get("repetitions", 0) for b in data["benchmarks"]), default=0)
print(f"machine: {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} CPUs at "
      f"{ctx.get('mhz_per_cpu', '?')} MHz; medians of {reps or '?'} interleaved runs")
print()
print("| page | codec | direction | tarvex MP/s | libtiff MP/s | tarvex/libtiff |")
print("|---|---|---|---:|---:|---:|")
keys = sorted({k[:3] for k in rates})
for page, codec, direction in keys:
    t = rates.get((page, codec, direction, "tarvex"))
    l = rates.get((page, codec, direction, "libtiff"))
    ratio = f"{t / l:.2f}" if t and l else ""
    lt = f"{l:.0f}" if l else ""
    print(f"| {page} | {codec} | {direction} | {t:.0f} | {lt} | {ratio} |")
