/*
 * The throughput of another implementation's performance tool, measured in
 * the same run as a benchmark so that both figures come from the same
 * machine and load: its publisher and subscriber in one process, 12-byte
 * keyed samples, a few seconds. Absent or failing tool: no figure, and the
 * benchmark says "anchor unavailable".
 */
#ifndef QEL_BENCH_DDSPERF_ANCHOR_H
#define QEL_BENCH_DDSPERF_ANCHOR_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

/* Samples per second of the tool's last one-second report; 0 when it could not be measured. */
double DdsperfAnchor_measure()
{
    /* A domain of its own per process keeps concurrent runs from matching each other. */
    char command[160];
    snprintf(command, sizeof(command), "timeout 20 ddsperf -L -i %d -D 4 -T KS pub size 12 sub 2>/dev/null",
             1 + (int)(getpid() % 200));
    FILE *output = popen(command, "r");
    if (output == nullptr) {
        return 0;
    }
    double last = 0;
    char line[512];
    while (fgets(line, sizeof(line), output) != nullptr) {
        /* "... size 12 total N lost 0 delta N lost 0 rate 1068.58 kS/s ..." */
        const char *rate = strstr(line, " rate ");
        if (strstr(line, " size 12 ") == nullptr || rate == nullptr) {
            continue;
        }
        char *end = nullptr;
        double value = strtod(rate + 6, &end);
        if (end != rate + 6 && strncmp(end, " kS/s", 5) == 0 && value > 0) {
            last = value * 1e3;
        }
    }
    pclose(output);
    return last;
}

/* Measured once per benchmark program. */
double DdsperfAnchor_samplesPerSecond()
{
    static const double measured = DdsperfAnchor_measure();
    return measured;
}

} // namespace

#endif
