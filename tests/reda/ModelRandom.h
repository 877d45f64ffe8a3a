#ifndef QEL_TESTS_REDA_MODELRANDOM_H
#define QEL_TESTS_REDA_MODELRANDOM_H

#include <stdint.h>

#include <random>

/* A number below n from the raw generator: the same sequence with every standard library. */
inline uint32_t modelPick(std::mt19937 &random, uint32_t n)
{
    return (uint32_t)(random() % n);
}

#endif
