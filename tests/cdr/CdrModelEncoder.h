#ifndef QEL_TESTS_CDR_CDRMODELENCODER_H
#define QEL_TESTS_CDR_CDRMODELENCODER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

/*
 * A plain CDR encoder the model tests compare the stream against: a byte
 * vector, an alignment origin and a byte order, nothing shared with the
 * stream's code. Padding is always zero.
 */
struct CdrModelEncoder {
    std::vector<unsigned char> bytes;
    size_t origin = 0;
    bool little = true;

    void align(size_t alignment)
    {
        while (alignment > 1 && (bytes.size() - origin) % alignment != 0)
            bytes.push_back(0);
    }
    /* An unsigned value of n bytes (at most 8) in the encoder's byte order. */
    void put(uint64_t value, int n)
    {
        for (int i = 0; i < n; ++i) {
            int shift = little ? 8 * i : 8 * (n - 1 - i);
            bytes.push_back((unsigned char)(value >> shift));
        }
    }
    void putBigEndian(uint64_t value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            bytes.push_back((unsigned char)(value >> (8 * i)));
    }
    /* n bytes of a little-endian machine's memory, reversed for a big-endian encoding. */
    void putMemory(const unsigned char *memory, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(little ? memory[i] : memory[n - 1 - i]);
    }
    void putRaw(const unsigned char *data, size_t n) { bytes.insert(bytes.end(), data, data + n); }
    void patch(size_t at, uint64_t value, int n)
    {
        for (int i = 0; i < n; ++i) {
            int shift = little ? 8 * i : 8 * (n - 1 - i);
            bytes[at + (size_t)i] = (unsigned char)(value >> shift);
        }
    }
};

/* Deterministic pseudo-random numbers with the same sequence on every library (no std distributions). */
struct CdrModelRandom {
    explicit CdrModelRandom(uint64_t seed) : state(seed * 2862933555777941757ull + 3037000493ull) {}
    uint32_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return (uint32_t)((state * 2685821657736338717ull) >> 32);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    bool chance(uint32_t percent) { return below(100) < percent; }
    uint64_t next64() { return ((uint64_t)next() << 32) | next(); }
    uint64_t state;
};

/*
 * A window whose last byte is the last byte of its heap block, so that any
 * access past the window's end is an AddressSanitizer report. shift places
 * the window at an odd address when asked.
 */
struct CdrExactWindow {
    CdrExactWindow(const unsigned char *data, size_t length, size_t shift = 0)
    {
        size_t total = shift + length;
        block = (unsigned char *)malloc(total > 0 ? total : 1);
        start = total > 0 ? block + shift : block + 1;
        size = length;
        if (length > 0) {
            if (data != nullptr) {
                memcpy(start, data, length);
            } else {
                memset(start, 0xEE, length);
            }
        }
    }
    ~CdrExactWindow() { free(block); }
    CdrExactWindow(const CdrExactWindow &) = delete;
    CdrExactWindow &operator=(const CdrExactWindow &) = delete;

    unsigned char *block;
    unsigned char *start;
    size_t size;
};

#endif
