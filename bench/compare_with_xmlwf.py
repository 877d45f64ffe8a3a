#!/usr/bin/env python3
"""Times whole tool requests against xmlwf reading the same documents.

For each case the built program and `xmlwf` (package expat) run one after
the other, alternating, RUNS times each. Each run's processor time (user and
system) comes from the kernel's own account of the child (microseconds, not
the 10 ms steps of /usr/bin/time); the wall time is measured around it. The
peak resident memory is read from one more run under /usr/bin/time (a child
forked from this script would count the script's own pages). The medians are printed with their ratios, and the load
average before and after: on a busy machine the processor time is the
steadier of the two, and the ratios only hold as a goal on an idle one.
xmlwf reads what the request reads: the two built-in documents and the
generated profile file.

With --instructions, each command also runs once under valgrind's callgrind
(when installed) and the instructions it executed are printed with their
ratio: a count that the machine's load does not change.

usage: bench/compare_with_xmlwf.py [--program PATH] [--runs N] [--large] [--instructions]
  --program       the built tool (default build/rel/QELXMLOutputUtility)
  --large         also the 1 MB and 10 MB profile files
  --instructions  also count instructions under callgrind
"""
import argparse
import os
import re
import shutil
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
    """Wall seconds and processor seconds of one whole process."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=null, stderr=null, cwd=directory)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"failed ({child.returncode}): {' '.join(command)}")
    return elapsed, usage.ru_utime + usage.ru_stime


def peak_memory(command, directory):
    """Peak resident kilobytes of the command, or None without /usr/bin/time."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    report = os.path.join(directory, "time.out")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, cwd=directory, check=True)
    with open(report) as lines:
        return int(lines.read().split()[-1])


def megabytes(kilobytes):
    return f"{kilobytes / 1024:6.1f} MB" if kilobytes is not None else "     ?"


def instructions(command, directory):
    """Instructions the command executed under callgrind, or None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    out = os.path.join(directory, "callgrind.out")
    completed = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + command,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, cwd=directory)
    os.remove(out)
    found = re.search(r"Collected : (\d+)", completed.stderr)
    return int(found.group(1)) if completed.returncode == 0 and found else None


def load():
    return " ".join(f"{value:.2f}" for value in os.getloadavg())


def compare(name, tool, xmlwf, xml_bytes, runs, directory, count_instructions):
    samples = {"tool": [], "xmlwf": []}
    load_before = load()
    for _ in range(runs):
        samples["tool"].append(run_once(tool, directory))
        samples["xmlwf"].append(run_once(xmlwf, directory))
    median = {key: [statistics.median(s[i] for s in values) for i in range(2)] for key, values in samples.items()}
    tool_time, tool_cpu = median["tool"]
    xmlwf_time, xmlwf_cpu = median["xmlwf"]
    tool_peak = peak_memory(tool, directory)
    xmlwf_peak = peak_memory(xmlwf, directory)
    print(f"{name}: {xml_bytes / 1024:.0f} KB of XML, median of {runs} alternating runs, "
          f"load {load_before} before, {load()} after")
    print(f"  tool  {tool_time * 1000:8.2f} ms wall {tool_cpu * 1000:8.2f} ms cpu  peak {megabytes(tool_peak)}")
    print(f"  xmlwf {xmlwf_time * 1000:8.2f} ms wall {xmlwf_cpu * 1000:8.2f} ms cpu  peak {megabytes(xmlwf_peak)}")
    print(f"  ratio {tool_time / xmlwf_time:8.2f}x wall {tool_cpu / xmlwf_cpu:8.2f}x cpu")
    if count_instructions:
        tool_count = instructions(tool, directory)
        xmlwf_count = instructions(xmlwf, directory)
        if tool_count is None or xmlwf_count is None:
            print("  instructions: valgrind is not installed (or failed)")
        else:
            print(f"  instructions: tool {tool_count / 1e6:.1f} M, xmlwf {xmlwf_count / 1e6:.1f} M, "
                  f"ratio {tool_count / xmlwf_count:.2f}x")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build/rel/QELXMLOutputUtility"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--instructions", action="store_true")
    arguments = parser.parse_args()
    program = os.path.abspath(arguments.program)
    if shutil.which("xmlwf") is None:
        sys.exit("xmlwf not found: install Debian's package expat")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} not built")
    builtin_bytes = sum(os.path.getsize(path) for path in BUILTINS)
    with tempfile.TemporaryDirectory(prefix="qel-bench-") as directory:
        compare("built-in profiles alone", [program, "-qosTag", "datawriter_qos"], ["xmlwf"] + BUILTINS,
                builtin_bytes, arguments.runs, directory, arguments.instructions)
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
                    arguments.runs, directory, arguments.instructions)


if __name__ == "__main__":
    main()
