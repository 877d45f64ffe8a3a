#!/usr/bin/env python3
"""Where a ping-pong's one-way time goes, from the send and receive system calls of the answering threads.

Record the calls while the data-path bench runs a latency case (root, or perf_event_paranoid -1), then read the
record through perf script:

    perf record -q -a -o phases.data -e syscalls:sys_enter_sendmsg -e syscalls:sys_exit_sendmsg \\
        -e syscalls:sys_enter_recvmsg -e syscalls:sys_exit_recvmsg \\
        -e syscalls:sys_enter_recvmmsg -e syscalls:sys_exit_recvmmsg \\
        -- build/bench/bench/bench_DataPathTwoProcess --only udp,be,1024,single --rounds 1
    perf script -i phases.data -F comm,tid,cpu,time,event --ns | python3 bench/syscall_phases.py

A thread that answers what it receives (a ping or pong answered from the data-available listener, in its
receive thread) is one whose receive is followed by a send, thousands of times. For each such thread, in the
order they started (so the ping and pong of a case are next to each other), it prints the medians of:

    user      a receive's return to the answer's send: everything the middleware and the listener do in between
    send      the send call itself: over loopback the kernel also delivers the datagram and wakes the receiver
    delivery  a send's start to the other answering thread's return from its receive: the wire of this host
    round     from one send of a thread to its next (twice the one-way latency)

The one-way latency is user + delivery of the two sides, halved: the user part is the middleware's, the rest the
kernel's and (in a virtual machine) the host's wake-up of the receiving processor.
"""
import collections
import re
import statistics
import sys

LINE = re.compile(r"\s*(.+?)\s+(\d+)\s+\[(\d+)\]\s+([\d.]+):\s+syscalls:sys_(enter|exit)_(\w+):")
MIN_PAIRS = 1000  # answers a thread must have given to count as an answering thread


def read(stream):
    """Each thread's send and receive calls in time order: (microseconds, 'enter'/'exit', 'send'/'recv')."""
    calls = collections.defaultdict(list)
    for line in stream:
        match = LINE.match(line)
        if not match:
            continue
        comm, tid, _cpu, seconds, edge, name = match.groups()
        kind = "send" if name.startswith("send") else "recv" if name.startswith("recv") else None
        if kind is not None:
            calls[(comm, tid)].append((float(seconds) * 1e6, edge, kind))
    return calls


def phases(calls):
    """Per answering thread, its user, send and round durations; and its sends' starts for the delivery."""
    threads = {}
    for key, events in calls.items():
        user, send = [], []
        for before, after in zip(events, events[1:]):
            span = after[0] - before[0]
            if before[1:] == ("exit", "recv") and after[1:] == ("enter", "send"):
                user.append(span)
            elif before[1:] == ("enter", "send") and after[1:] == ("exit", "send"):
                send.append(span)
        starts = [t for t, edge, kind in events if edge == "enter" and kind == "send"]
        if len(user) >= MIN_PAIRS:
            threads[key] = {"user": user, "send": send, "round": [b - a for a, b in zip(starts, starts[1:])],
                            "starts": starts, "returns": [t for t, e, k in events if (e, k) == ("exit", "recv")]}
    return threads


def deliveries(threads):
    """For each answering thread, its sends' starts to the first receive return of another answering thread that
    overlaps it in time (its peer), and after the send."""
    for key, own in threads.items():
        own["delivery"] = []
        peers = [other for other_key, other in threads.items()
                 if other_key != key and other["returns"] and own["starts"]
                 and other["returns"][0] < own["starts"][-1] and own["starts"][0] < other["returns"][-1]]
        if len(peers) != 1:
            continue
        returns = peers[0]["returns"]
        at = 0
        for start in own["starts"]:
            while at < len(returns) and returns[at] < start:
                at += 1
            if at == len(returns):
                break
            own["delivery"].append(returns[at] - start)


def median(values):
    return "%.2f" % statistics.median(values) if values else "-"


def main():
    threads = phases(read(sys.stdin))
    if not threads:
        print("no answering thread: record a latency case (see the usage above)", file=sys.stderr)
        return 1
    deliveries(threads)
    print("%-16s %8s %8s %8s %8s %9s %9s   (medians in us)" % ("thread", "id", "answers", "user", "send", "delivery",
                                                              "round"))
    # In the order they started: the two threads of a ping-pong are next to each other.
    for (comm, tid), own in sorted(threads.items(), key=lambda item: item[1]["starts"][0]):
        cells = [median(own[phase]) for phase in ("user", "send", "delivery", "round")]
        print("%-16s %8s %8d %8s %8s %9s %9s" % (comm, tid, len(own["user"]), *cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
