#include <gtest/gtest.h>

#include <random>

#include "osapi/ClockI.h"

/*
 * A counter reading as a time against the exact quotient in 128 bits. The
 * fraction comes from halving the normalised frequency with truncation, so
 * each of its 32 steps may take up to one unit of the normalised remainder
 * too much or too little: with the frequency normalised to at least 2^31 the
 * fraction lies within 3 below and 64 above floor(r * 2^32 / f).
 */
namespace high_resolution_clock_model {

TEST(HighResolutionClockModel, CounterToTimeIsTheExactQuotientWithinTheHalvingError)
{
    std::mt19937_64 random(10000000);
    const uint32_t edgeFrequencies[] = {1u, 2u, 3u, 1000u, 1000000u, 10000000u, 1000000000u, 0x80000000u, 0xFFFFFFFFu};
    for (int i = 0; i < 20000; ++i) {
        const uint32_t frequency = i % 4 == 0 ? edgeFrequencies[random() % std::size(edgeFrequencies)]
                                              : (uint32_t)(1 + random() % 0xFFFFFFFFu);
        const int32_t shift = QELHighResolutionClock_normalizationShift(frequency);
        ASSERT_GE((uint64_t)frequency << shift, 0x80000000ull) << frequency;
        ASSERT_LT((uint64_t)frequency << shift, 0x100000000ull) << frequency;
        /* Counters of any size, and some just before and at a whole second. */
        uint64_t counter = random() >> (random() % 64);
        if (i % 5 == 0) {
            counter = (counter / frequency) * frequency - (random() % 2);
        }
        const QELNtpTime time = QELHighResolutionClock_counterToTime(counter, frequency, shift, 0);
        ASSERT_EQ(time.sec, (int32_t)(uint32_t)(counter / frequency)) << counter << " / " << frequency;
        const unsigned __int128 exact = ((unsigned __int128)(counter % frequency) << 32) / frequency;
        ASSERT_LE(exact, (unsigned __int128)time.frac + 3) << counter << " / " << frequency << " gave " << time.frac;
        ASSERT_LE((unsigned __int128)time.frac, exact + 64) << counter << " / " << frequency << " gave " << time.frac;
    }
}

TEST(HighResolutionClockModel, TheFractionGrowsWithTheRemainder)
{
    std::mt19937_64 random(4242);
    for (int i = 0; i < 2000; ++i) {
        const uint32_t frequency = (uint32_t)(1 + random() % 0xFFFFFFFFu);
        const int32_t shift = QELHighResolutionClock_normalizationShift(frequency);
        const uint64_t first = random() % frequency;
        const uint64_t second = first + random() % (frequency - first);
        ASSERT_LE(QELHighResolutionClock_fractionBits(first, frequency, shift),
                  QELHighResolutionClock_fractionBits(second, frequency, shift))
            << first << " " << second << " / " << frequency;
    }
}

} // namespace high_resolution_clock_model
