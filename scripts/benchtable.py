"""Turns Google Benchmark JSON from tarvex_bench into the README's tables
(the best of the repetitions, in megapixels per second):
- every codec of tarvex per page, with the ratio tarvex/libtiff where
  libtiff has the same compression;
- the fax codings, tarvex per line and through the whole-image calls, with
  the ratio of each peer's time to tarvex's (tarvex rate / peer rate) on the
  same strips;
- the lowest of those ratios against the speed goals, and which fall short."""
import json
import sys

data = json.load(open(sys.argv[1]))
# The best repetition of each benchmark: on a shared machine interference
# only ever slows a run down, so the best of several interleaved runs is
# what repeats from one run of the script to the next (medians drift).
rates = {}
for b in data["benchmarks"]:
    if b.get("run_type") != "iteration" or "MP/s" not in b or b.get("error_occurred"):
        continue
    page, codec, direction, impl = b["run_name"].split("/")[:4]
    key = (page, codec, direction, impl)
    rates[key] = max(rates.get(key, 0), b["MP/s"])

ctx = data.get("context", {})
reps = max((b.get("repetitions", 0) for b in data["benchmarks"]), default=0)
peers = [k[len("peer "):] for k in ctx if k.startswith("peer ")]
versions = ", ".join(f"{p} {ctx['peer ' + p]}" for p in peers)
print(f"machine: {ctx.get('host_name', '?')}, {ctx.get('num_cpus', '?')} CPUs at "
      f"{ctx.get('mhz_per_cpu', '?')} MHz; {ctx.get('compiler', '?')}; {versions}; "
      f"best of {reps or '?'} interleaved runs")
print()

order = ["text-204x98", "text-204x196", "text-300", "dense-204x196", "dense-300", "halftone",
         "white"]
pages = sorted({k[0] for k in rates}, key=lambda p: (order.index(p) if p in order else 99, p))
codecs = ["g4", "mh", "g3", "packbits", "pcx", "gem", "msp", "sun", "arunlen", "arl2bf"]
fax = ["g4", "mh", "g3"]


def rows():
    seen = sorted({k[1:3] for k in rates},
                  key=lambda cd: (codecs.index(cd[0]) if cd[0] in codecs else 99, cd[0],
                                  cd[1] != "encode", cd[1]))
    return seen


print("| codec | direction | " + " | ".join(pages) + " |")
print("|---|---|" + "---:|" * len(pages))
for codec, direction in rows():
    cells = []
    for page in pages:
        t = rates.get((page, codec, direction, "tarvex"))
        l = rates.get((page, codec, direction, "libtiff"))
        if t is None:
            cells.append("")
        elif l and codec not in fax:
            cells.append(f"{t:,.0f} ({t / l:.2f}x)")
        else:
            cells.append(f"{t:,.0f}")
    if any(cells):
        print(f"| {codec} | {direction} | " + " | ".join(cells) + " |")

print()
print("| codec | direction | tarvex | page | MP/s | " + " | ".join(peers) + " |")
print("|---|---|---|---|---:|" + "---:|" * len(peers))
for codec, direction in rows():
    if codec not in fax:
        continue
    for impl, label in (("tarvex", "per line"), ("image", "whole image")):
        for page in pages:
            t = rates.get((page, codec, direction, impl))
            if t is None:
                continue
            cells = []
            for p in peers:
                r = rates.get((page, codec, direction, p))
                cells.append(f"{t / r:.2f}x" if r else "")
            print(f"| {codec} | {direction} | {label} | {page} | {t:,.0f} | " +
                  " | ".join(cells) + " |")

# Against the speed goals: at least 3x libtiff on every text page, the dense
# ones included, 2x on the halftone, 1.5x on the white page, 2x every other
# peer on every page, and the whole-image calls never slower than one call
# per line on any page.
goals = {"text": 3.0, "halftone": 2.0, "white": 1.5, "peer": 2.0, "image": 1.0}
print()
print("| direction | path | libtiff text (goal 3x) | libtiff dense (3x) | libtiff halftone (2x) "
      "| libtiff white (1.5x) | other peers, lowest (2x) | whole image / per line, lowest (1x) |")
print("|---|---|---:|---:|---:|---:|---:|---:|")
short = []
for codec, direction in rows():
    if codec not in fax:
        continue
    for impl, label in (("tarvex", "per line"), ("image", "whole image")):
        def ratio(page, peer):
            t = rates.get((page, codec, direction, impl))
            r = rates.get((page, codec, direction, peer))
            return t / r if t and r else None

        def cell(values, goal, what):
            values = [v for v in values if v is not None]
            if not values:
                return ""
            lo, hi = min(values), max(values)
            text = f"{lo:.2f}x" if lo == hi else f"{lo:.2f}-{hi:.2f}x"
            if lo < goal:
                short.append(f"{codec} {direction} {label} {what} {lo:.2f}x")
                text += " (short)"
            return text

        text = cell([ratio(p, "libtiff") for p in pages if p.startswith("text")], goals["text"],
                    "text")
        dense = cell([ratio(p, "libtiff") for p in pages if p.startswith("dense")], goals["text"],
                     "dense")
        half = cell([ratio("halftone", "libtiff")], goals["halftone"], "halftone")
        white = cell([ratio("white", "libtiff")], goals["white"], "white")
        others = [(ratio(p, q), q, p) for q in peers if q != "libtiff" for p in pages]
        others = [o for o in others if o[0] is not None]
        low = ""
        if others:
            v, q, p = min(others)
            low = f"{v:.2f}x {q}, {p}"
            if v < goals["peer"]:
                short.append(f"{codec} {direction} {label} vs {q} on {p} {v:.2f}x")
                low += " (short)"
        # The whole-image calls against one call per line, page by page.
        versus = ""
        if impl == "image":
            pairs = [(rates[(p, codec, direction, "image")] / rates[(p, codec, direction, "tarvex")], p)
                     for p in pages
                     if (p, codec, direction, "image") in rates and (p, codec, direction, "tarvex") in rates]
            if pairs:
                v, p = min(pairs)
                versus = f"{v:.2f}x, {p}"
                if v < goals["image"]:
                    short.append(f"{codec} {direction} whole image vs per line on {p} {v:.2f}x")
                    versus += " (short)"
        if text or dense or half or white or low:
            print(f"| {codec} {direction} | {label} | {text} | {dense} | {half} | {white} | {low} "
                  f"| {versus} |")
print()
print("every goal met" if not short else "short of a goal: " + "; ".join(short))

failed = sorted({b["run_name"] for b in data["benchmarks"] if b.get("error_occurred")})
if failed:
    print()
    print("not timed, their check failed: " + ", ".join(failed))
