#!/usr/bin/env python3
"""Times whole tool requests against xmlwf reading the same documents.

For each case the built program and `xmlwf` (package expat) run one after
the other, alternating, RUNS times each, every run under /usr/bin/time for
its peak resident memory and processor time (user and system); the wall
time is measured around it. The medians are printed with their ratios. On a
busy machine the processor time is the steadier of the two. xmlwf reads what the request reads: the two
built-in documents and the generated profile file.

usage: bench/compare_with_xmlwf.py [--program PATH] [--runs N] [--large]
  --program  the built tool (default build/rel/QELXMLOutputUtility)
  --large    also the 1 MB and 10 MB profile files (slow before the fixes)
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
BUILTINS = [os.path.join(ROOT, "src/dds/factory", name)
            for name in ("BuiltinProfilesBaseline.xml", "BuiltinProfilesMain.xml")]


def run_once(command, directory):
    """Wall seconds, peak resident kilobytes and processor seconds of one whole process."""
    report = os.path.join(directory, "time.out")
    start = time.perf_counter()
    completed = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", report] + command,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=directory)
    elapsed = time.perf_counter() - start
    if completed.returncode != 0:
        sys.exit(f"failed ({completed.returncode}): {' '.join(command)}")
    with open(report) as lines:
        peak, user, system = lines.read().split()[-3:]
    return elapsed, int(peak), float(user) + float(system)


def compare(name, tool, xmlwf, xml_bytes, runs, directory):
    samples = {"tool": [], "xmlwf": []}
    for _ in range(runs):
        samples["tool"].append(run_once(tool, directory))
        samples["xmlwf"].append(run_once(xmlwf, directory))
    tool_time = statistics.median(s[0] for s in samples["tool"])
    tool_peak = statistics.median(s[1] for s in samples["tool"])
    tool_cpu = statistics.median(s[2] for s in samples["tool"])
    xmlwf_time = statistics.median(s[0] for s in samples["xmlwf"])
    xmlwf_cpu = statistics.median(s[2] for s in samples["xmlwf"])
    print(f"{name}: {xml_bytes / 1024:.0f} KB of XML, median of {runs} alternating runs")
    print(f"  tool  {tool_time * 1000:9.1f} ms wall {tool_cpu * 1000:8.0f} ms cpu  peak {tool_peak / 1024:7.1f} MB"
          f"  ({tool_peak * 1024 / xml_bytes:.1f} bytes per byte of XML)")
    print(f"  xmlwf {xmlwf_time * 1000:9.1f} ms wall {xmlwf_cpu * 1000:8.0f} ms cpu")
    print(f"  ratio {tool_time / xmlwf_time:9.2f}x wall", end="")
    print(f" {tool_cpu / xmlwf_cpu:9.2f}x cpu" if xmlwf_cpu > 0 else "  (cpu below the 10 ms resolution)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build/rel/QELXMLOutputUtility"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--large", action="store_true")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    builtin_bytes = sum(os.path.getsize(path) for path in BUILTINS)
    with tempfile.TemporaryDirectory(prefix="qel-bench-") as directory:
        compare("built-in profiles alone", [program, "-qosTag", "datawriter_qos"], ["xmlwf"] + BUILTINS,
                builtin_bytes, arguments.runs, directory)
        sizes = [("profile file of about 100 KB", 110 * 1000)]
        if arguments.large:
            sizes.append(("profile file of about 1 MB", 1000 * 1000))
            sizes.append(("profile file of about 10 MB", 10 * 1000 * 1000))
        for name, size in sizes:
            path = os.path.join(directory, f"profiles_{size}.xml")
            library = subprocess.run([sys.executable, os.path.join(HERE, "generate_profiles.py"), str(size), path],
                                     check=True, capture_output=True, text=True).stdout.strip()
            tool = [program, "-qosFile", path, "-profilePath", f"{library}::P19", "-qosTag", "datawriter_qos",
                    "-topicName", "Topic0x"]
            compare(name, tool, ["xmlwf"] + BUILTINS + [path], builtin_bytes + os.path.getsize(path),
                    arguments.runs, directory)


if __name__ == "__main__":
    main()
