#ifndef QEL_TESTS_COMMEND_FRAGMENTMODELSUPPORT_H
#define QEL_TESTS_COMMEND_FRAGMENTMODELSUPPORT_H

#include <stdint.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "commend/FragmentedSampleTableI.h"
#include "reda/FastBufferPool.h"

/*
 * What the fragment model tests share: how a writer sends each of its
 * samples (whole, or in fragments of one size, from a few bytes to past
 * 64 KiB), the bytes of every sample, and a reassembly entry as the models
 * keep it.
 */

namespace fragment_model {

struct Shape {
    bool fragmented;
    uint32_t sampleSize;
    uint32_t fragmentSize;
    uint32_t fragments;
};

inline uint64_t mix(uint32_t tag, int64_t sn)
{
    uint64_t h = (uint64_t)sn * 0x9E3779B97F4A7C15ull + (uint64_t)tag * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

inline Shape shapeOf(uint32_t tag, int64_t sn)
{
    const uint64_t h = mix(tag, sn);
    const uint32_t a = (uint32_t)(h >> 8), b = (uint32_t)(h >> 24), c = (uint32_t)(h >> 40);
    Shape s = {true, 0, 0, 0};
    switch (h % 10) {
    case 0:
    case 1:
    case 2:
        s.fragmented = false;
        s.sampleSize = 8;
        s.fragmentSize = 8;
        break;
    case 3: /* a few bytes, fragments of a byte upwards; below 4 no sample at all */
        s.sampleSize = 1 + a % 44;
        s.fragmentSize = 1 + b % s.sampleSize;
        break;
    case 4: /* fragments that divide the sample */
        s.fragmentSize = 16 + a % 300;
        s.sampleSize = s.fragmentSize * (1 + b % 20);
        break;
    case 5: /* and ones that do not */
        s.fragmentSize = 16 + a % 300;
        s.sampleSize = s.fragmentSize * (1 + b % 20) + 1 + c % (s.fragmentSize - 1);
        break;
    case 6: /* around 64 KiB in 1 KiB fragments */
        s.fragmentSize = 1024;
        s.sampleSize = 65536 - 2048 + (a % 5) * 1024 + (b % 2 ? c % 1024 : 0);
        break;
    case 7: /* past 256 fragments: a second bitmap node */
        s.fragmentSize = 256;
        s.sampleSize = 65536 + (a % 41) * 256 + (b % 2 ? c % 256 : 0);
        break;
    default: /* fragments near the largest a submessage carries */
        s.fragmentSize = 30000 + a % 2000;
        s.sampleSize = 65536 + b % 40000;
        break;
    }
    s.fragments = (s.sampleSize + s.fragmentSize - 1) / s.fragmentSize;
    return s;
}

/* Random bytes; a fragmented sample's bytes are a run of them starting where its number says. */
inline const std::vector<unsigned char> &patternBytes()
{
    static const std::vector<unsigned char> bytes = [] {
        std::vector<unsigned char> out((size_t)1 << 18);
        std::mt19937 random(20261230u);
        for (unsigned char &b : out) {
            b = (unsigned char)random();
        }
        return out;
    }();
    return bytes;
}

/* The bytes of a fragmented sample (at most 196608 of them). */
inline const unsigned char *sampleBytes(uint32_t tag, int64_t sn)
{
    return patternBytes().data() + mix(tag + 77u, sn) % 65536u;
}

inline uint32_t payloadOf(uint32_t tag, int64_t sn)
{
    return (uint32_t)((uint64_t)sn * 2654435761u + tag);
}

inline std::string list(const std::vector<int64_t> &values)
{
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        out += (i ? "," : "") + std::to_string(values[i]);
    }
    return out + "]";
}

/* A run of one sample's fragments as one DATA_FRAG carries them. */
struct Piece {
    uint32_t tag;
    int64_t sn;
    uint32_t first;
    uint32_t count;
};

inline std::string pieceText(const Piece &p)
{
    return " w" + std::to_string(p.tag) + ":" + std::to_string(p.sn) + "/" + std::to_string(p.first) + "+" +
           std::to_string(p.count);
}

/*
 * A fragmented sample cut into runs of random length (at most maxCarried bytes a run), a quarter of them lost when
 * lossy, now and then one sent again, overlapping the one before, all in random order.
 */
inline std::vector<Piece> piecesOf(uint32_t tag, int64_t sn, uint32_t maxCarried, bool lossy, std::mt19937 &random)
{
    const Shape shape = shapeOf(tag, sn);
    std::vector<Piece> pieces;
    const uint32_t most = std::max(1u, std::min(maxCarried / shape.fragmentSize, shape.fragments));
    for (uint32_t f = 1; f <= shape.fragments;) {
        const uint32_t n = 1 + (uint32_t)(random() % most);
        if (!lossy || random() % 4 != 0) {
            pieces.push_back({tag, sn, f, n});
        }
        f += n;
    }
    if (!pieces.empty() && random() % 2 == 0) {
        Piece again = pieces[random() % pieces.size()];
        if (again.first > 1 && random() % 2 == 0) {
            --again.first; /* overlapping the one before */
        }
        pieces.push_back(again);
    }
    std::shuffle(pieces.begin(), pieces.end(), random);
    return pieces;
}

/*
 * Two samples' pieces sent in turns, and at a random turn a sample of the writer tagged tag sent whole: one it sends
 * so or, now and then, one it also sends in fragments elsewhere. What was sent is appended to what.
 */
template <typename SendPiece, typename SendWhole>
void sendInterleaved(const std::vector<Piece> &pa, const std::vector<Piece> &pb, uint32_t tag, int64_t whole,
                     std::mt19937 &random, std::string *what, SendPiece sendPiece, SendWhole sendWhole)
{
    const Shape wholeShape = shapeOf(tag, whole);
    const bool withWhole =
        whole != 0 &&
        (!wholeShape.fragmented || (wholeShape.sampleSize >= 4 && wholeShape.sampleSize <= 60000 && random() % 3 == 0));
    const size_t wholeAt = withWhole ? random() % 4 : 0;
    const size_t rounds = std::max(std::max(pa.size(), pb.size()), withWhole ? wholeAt + 1 : 0);
    for (size_t i = 0; i < rounds; ++i) {
        if (withWhole && i == wholeAt) {
            *what += " whole " + std::to_string(whole);
            sendWhole(whole);
        }
        if (i < pa.size()) {
            *what += pieceText(pa[i]);
            sendPiece(pa[i]);
        }
        if (i < pb.size()) {
            *what += pieceText(pb[i]);
            sendPiece(pb[i]);
        }
    }
}

/* Buffers handed out and not yet returned. */
inline int32_t outstanding(const REDAFastBufferPool *pool)
{
    if (pool == nullptr) {
        return 0;
    }
    return pool->property.dynamicAlloc ? pool->bufferCount : pool->bufferCount - (pool->freeTop + 1);
}

/* What the table's pool lends against the model's entries, bitmap nodes and data buffers. */
inline std::string poolMismatch(const COMMENDFragmentedSampleTableResourcePool *pool, int32_t entries, int32_t nodes,
                                int32_t dataBuffers)
{
    const int32_t realEntries = outstanding(pool->sampleInfoNodePool);
    const int32_t realNodes = outstanding(pool->bitmapNodePool);
    const int32_t realData = outstanding(pool->sampleDataPool);
    if (realEntries == entries && realNodes == nodes && realData == dataBuffers) {
        return "";
    }
    return " pool entries " + std::to_string(realEntries) + " nodes " + std::to_string(realNodes) + " data " +
           std::to_string(realData) + " (model " + std::to_string(entries) + ", " + std::to_string(nodes) + ", " +
           std::to_string(dataBuffers) + ")";
}

/* A mismatch as the models report it: where, what each side shows, and the steps that led there. */
inline std::string mismatchReport(uint32_t seed, const std::string &config, int step,
                                  const std::vector<std::string> &real, const std::vector<std::string> &model,
                                  const std::string &state, const std::vector<std::string> &history)
{
    std::string text =
        "seed " + std::to_string(seed) + " config " + config + " step " + std::to_string(step) + "\n  real:";
    for (const std::string &s : real) {
        text += "\n    " + s;
    }
    text += "\n  model:";
    for (const std::string &s : model) {
        text += "\n    " + s;
    }
    text += "\n  state:" + state + "\n  history (last 40):";
    for (size_t i = history.size() > 40 ? history.size() - 40 : 0; i < history.size(); ++i) {
        text += "\n    " + history[i];
    }
    return text;
}

struct Entry {
    Shape shape;
    std::vector<bool> have; /* by fragment number - 1 */
    bool complete() const { return std::find(have.begin(), have.end(), false) == have.end(); }
    /* The table's bitmap nodes for it: one for each 256 fragments of which one has arrived. */
    int32_t nodes() const
    {
        int32_t count = 0;
        for (size_t lead = 0; lead < have.size(); lead += 256) {
            const auto end = have.begin() + (ptrdiff_t)std::min(have.size(), lead + 256);
            count += std::find(have.begin() + (ptrdiff_t)lead, end, true) != end ? 1 : 0;
        }
        return count;
    }
    /*
     * A buffer sized per sample is taken once what the fragments received would cost kept apart reaches half of
     * the sample: each run's bytes from its first new fragment to its last, and a piece's cost for every run not
     * following the one kept before.
     */
    bool buffer = false;
    uint64_t piecesCost = 0;
    uint64_t pieceEnd = UINT64_MAX;
    void arrive(uint32_t first, uint32_t count)
    {
        uint64_t from = UINT64_MAX, to = 0;
        for (uint32_t f = first; f < first + count; ++f) {
            const uint64_t begin = (uint64_t)(f - 1) * shape.fragmentSize;
            if (!have[f - 1]) {
                from = std::min(from, begin);
                to = std::min<uint64_t>(begin + shape.fragmentSize, shape.sampleSize);
            }
            have[f - 1] = true;
        }
        if (buffer || to == 0) {
            return;
        }
        const uint64_t cost = to - from + (from == pieceEnd ? 0 : COMMEND_FRAGMENT_PIECE_COST);
        buffer = 2 * (piecesCost + cost) >= shape.sampleSize;
        piecesCost += cost;
        pieceEnd = to;
    }
    bool holdsBuffer(bool dynamic) const { return !dynamic || buffer; }
};

/* A little-endian DATA_FRAG body from the sequence number on: fragments first..first+count-1 (from 1) of sn. */
inline std::vector<unsigned char> fragmentBody(uint32_t tag, int64_t sn, const Shape &shape, uint32_t first,
                                               uint32_t count, uint32_t wireFirst)
{
    std::vector<unsigned char> body;
    auto put32 = [&body](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            body.push_back((unsigned char)(value >> (8 * i)));
        }
    };
    put32((uint32_t)((uint64_t)sn >> 32));
    put32((uint32_t)sn);
    put32(wireFirst);
    body.push_back((unsigned char)count);
    body.push_back((unsigned char)(count >> 8));
    body.push_back((unsigned char)shape.fragmentSize);
    body.push_back((unsigned char)(shape.fragmentSize >> 8));
    put32(shape.sampleSize);
    const uint32_t from = (first - 1) * shape.fragmentSize;
    const uint32_t to = std::min(shape.sampleSize, (first - 1 + count) * shape.fragmentSize);
    body.insert(body.end(), sampleBytes(tag, sn) + from, sampleBytes(tag, sn) + to);
    return body;
}

} // namespace fragment_model

#endif
