#ifndef QEL_TESTS_SUPPORT_SEEDEDLOSS_H
#define QEL_TESTS_SUPPORT_SEEDEDLOSS_H

#include <stddef.h>
#include <stdint.h>

#include <random>

/*
 * The seeded draws of the lossy-path tests: whether a message is dropped,
 * sent twice, held back or moved. The same seed gives the same draws in the
 * same order, so a failing seed replays; each draw takes the generator's next
 * value whatever it decides, so what one choice decides never shifts another.
 */
class SeededLoss {
public:
    explicit SeededLoss(uint32_t seed = std::mt19937::default_seed) : rng(seed) {}

    void reseed(uint32_t seed) { rng.seed(seed); }
    /* True with a chance of ppm parts per million; no draw at all for 0. */
    bool chance(uint32_t ppm) { return ppm > 0 && std::uniform_int_distribution<uint32_t>(0, 999999)(rng) < ppm; }
    /* A percentile, 0 to 99: one draw that several shares of a message can split. */
    int percent() { return std::uniform_int_distribution<int>(0, 99)(rng); }
    /* A place from 0 to last. */
    size_t upTo(size_t last) { return std::uniform_int_distribution<size_t>(0, last)(rng); }

private:
    std::mt19937 rng;
};

#endif
