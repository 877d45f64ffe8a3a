#ifndef QEL_TESTS_SUPPORT_LOSSYPATH_H
#define QEL_TESTS_SUPPORT_LOSSYPATH_H

#include <stdint.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "support/SeededLoss.h"

/*
 * One direction of a seeded lossy path: of every message, a share is dropped
 * and a share delivered twice, and what goes through may overtake the
 * messages sent before it still in the window (three by default; none with a
 * window of one).
 */
struct LossyPath {
    int dropPercent;
    int duplicatePercent;
    size_t reorderWindow;
    SeededLoss loss;
    std::deque<std::vector<unsigned char>> inFlight;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    /* Drops the first message whatever the draw: a run that must repair something then does so for every seed. */
    bool dropFirst = false;
    uint64_t sent = 0;

    explicit LossyPath(uint32_t seed, int drop = 20, int duplicate = 5, size_t window = 4)
        : dropPercent(drop), duplicatePercent(duplicate), reorderWindow(window < 1 ? 1 : window), loss(seed)
    {}

    /* Takes one sent message; hands out those that leave the window. */
    template <typename Deliver>
    void send(const std::vector<unsigned char> &message, Deliver deliver)
    {
        const int draw = loss.percent();
        const bool first = sent++ == 0;
        if (draw < dropPercent || (dropFirst && first)) {
            ++dropped;
            return;
        }
        const int copies = draw < dropPercent + duplicatePercent ? 2 : 1;
        duplicated += copies - 1;
        for (int c = 0; c < copies; ++c) {
            const size_t span = std::min(inFlight.size(), reorderWindow - 1);
            inFlight.insert(inFlight.end() - (long)loss.upTo(span), message);
        }
        while (inFlight.size() >= reorderWindow) {
            std::vector<unsigned char> first = inFlight.front();
            inFlight.pop_front();
            deliver(first);
        }
    }
    template <typename Deliver>
    void flush(Deliver deliver)
    {
        while (!inFlight.empty()) {
            std::vector<unsigned char> first = inFlight.front();
            inFlight.pop_front();
            deliver(first);
        }
    }
};

#endif
