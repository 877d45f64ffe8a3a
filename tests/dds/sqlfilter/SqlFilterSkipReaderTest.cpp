#include <string.h>

#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CdrBytes.h"
#include "SqlFilterFixture.h"
#include "cdr/Stream.h"
#include "dds/sqlfilter/SqlFilterProgram.h"
#include "dds/sqlfilter/SqlFilterSkipReaderI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

/*
 * Serialized samples read through the skip program (only the used members,
 * the others stepped over) give the answer of the whole-sample reading, on
 * well-formed samples of both encodings and on hostile ones, whose unread
 * members carry the fault.
 */
namespace {

/* Samples of either encoding and byte order; version 2 aligns to at most 4 and may carry length headers. */
class SkipWire {
public:
    explicit SkipWire(uint8_t encapsulation)
        : bytes_{0, (char)encapsulation, 0, 0}, v2_(encapsulation >= 6), swap_(encapsulation % 2 == 0)
    {}

    SkipWire &octet(uint8_t v) { return raw(&v, 1); }
    SkipWire &int16(int16_t v) { return raw(&v, 2); }
    SkipWire &int32(int32_t v) { return raw(&v, 4); }
    SkipWire &uint32(uint32_t v) { return raw(&v, 4); }
    SkipWire &int64(int64_t v) { return raw(&v, 8); }
    SkipWire &float64(double v) { return raw(&v, 8); }
    /* The length as given, then the characters as given (the terminator is the caller's). */
    SkipWire &text(uint32_t length, const std::string &characters)
    {
        uint32(length);
        bytes_.insert(bytes_.end(), characters.begin(), characters.end());
        return *this;
    }
    SkipWire &text(const std::string &value) { return text((uint32_t)value.size() + 1, std::string(value + '\0')); }
    /* A length header whose value is the bytes written until its close. */
    SkipWire &open()
    {
        align(4);
        opened_.push_back(bytes_.size());
        return uint32(0);
    }
    SkipWire &close(int32_t adjust = 0)
    {
        size_t at = opened_.back();
        opened_.pop_back();
        uint32_t length = (uint32_t)((int64_t)(bytes_.size() - at - 4) + adjust);
        length = swap_ ? __builtin_bswap32(length) : length;
        memcpy(&bytes_[at], &length, 4);
        return *this;
    }

    QELCdrStream stream() { return CdrBytes::streamOver(bytes_); }

private:
    void align(size_t alignment)
    {
        if (v2_ && alignment > 4) {
            alignment = 4;
        }
        while ((bytes_.size() - 4) % alignment != 0) {
            bytes_.push_back(0);
        }
    }
    SkipWire &raw(const void *value, size_t size)
    {
        align(size);
        const char *p = static_cast<const char *>(value);
        if (swap_) {
            bytes_.insert(bytes_.end(), std::reverse_iterator<const char *>(p + size),
                          std::reverse_iterator<const char *>(p));
        } else {
            bytes_.insert(bytes_.end(), p, p + size);
        }
        return *this;
    }

    std::vector<char> bytes_;
    bool v2_;
    bool swap_;
    std::vector<size_t> opened_;
};

const uint8_t SKIP_CDR_BE = 0;
const uint8_t SKIP_CDR_LE = 1;
const uint8_t SKIP_CDR2_BE = 6;
const uint8_t SKIP_CDR2_LE = 7;
const uint8_t SKIP_D_CDR2_LE = 9;

struct SkipCase {
    const char *what;
    uint8_t encapsulation;
    std::function<void(SkipWire &)> write;
    std::vector<bool> expected; /* one answer per expression of the table */
    bool skipped;               /* the skip program reads it alone; else the whole-sample path decides */
};

class SqlFilterSkipReader : public SqlFilterFixture {
protected:
    void TearDown() override
    {
        SqlFilterFixture::TearDown();
        DDS_SqlTypeSupport_g_wholeSampleReading = false;
    }

    /* Every expression on every case, read both ways. */
    void check(DDS_TypeCode *type, const std::vector<const char *> &expressions, const std::vector<SkipCase> &cases)
    {
        for (bool whole : {false, true}) {
            DDS_SqlTypeSupport_g_wholeSampleReading = whole;
            for (size_t e = 0; e < expressions.size(); ++e) {
                void *program = nullptr;
                ASSERT_EQ(compile(expressions[e], {}, type, &program), DDS_RETCODE_OK) << expressions[e];
                const DDS_SqlFilterSkipProgram *skip =
                    static_cast<DDS_SqlFilterProgram *>(program)->typeSupport.skipProgram;
                ASSERT_EQ(skip == nullptr, whole) << expressions[e];
                for (const SkipCase &c : cases) {
                    SkipWire wire(c.encapsulation);
                    c.write(wire);
                    QELCdrStream stream = wire.stream();
                    const QELCdrStream before = stream;
                    if (skip != nullptr) {
                        void *sample = static_cast<DDS_SqlFilterProgram *>(program)->typeSupport.sample;
                        EXPECT_EQ(DDS_SqlFilterSkipProgram_read(skip, &stream, static_cast<char *>(sample)), c.skipped)
                            << c.what << " / " << expressions[e];
                    }
                    bool passed = DDS_SqlFilter_evaluateOnSerialized(&qos_, program, &stream, &info_) != 0;
                    EXPECT_EQ(passed, c.expected[e])
                        << c.what << " / " << expressions[e] << (whole ? " (whole sample)" : " (skipping)");
                    EXPECT_EQ(stream.currentPosition, before.currentPosition) << c.what;
                }
            }
        }
    }
};

TEST_F(SqlFilterSkipReader, FinalMembersOfEveryKindAreSkippedOrReadAsTheWholeSampleIs)
{
    DDS_TypeCode *l = &DDS_g_tc_long;
    DDS_TypeCode *inner =
        types_.structure("SkipInner", DDS_FINAL_EXTENSIBILITY, {{"x", &DDS_g_tc_short}, {"y", &DDS_g_tc_longlong}});
    DDS_TypeCode *type = types_.structure("SkipMixed", DDS_FINAL_EXTENSIBILITY,
                                          {{"a", l},
                                           {"o", &DDS_g_tc_octet},
                                           {"t", types_.string(8)},
                                           {"q", types_.sequence(l, 3)},
                                           {"arr", types_.array(l, {2})},
                                           {"d", &DDS_g_tc_double},
                                           {"in", inner},
                                           {"e", l}});
    auto head = [](SkipWire &w) { w.int32(1).octet(2); };
    auto tail = [](SkipWire &w) {
        w.int32(2).int32(5).int32(6).int32(3).int32(4).float64(2.5).int16(1).int64(9).int32(7);
    };
    auto good = [&](SkipWire &w) {
        head(w);
        w.text("hi");
        tail(w);
    };
    std::vector<const char *> expressions = {"e = 7", "in.y = 9 AND t = 'hi'", "d > 1.5 AND a = 1"};
    std::vector<bool> all = {true, true, true};
    std::vector<bool> none = {false, false, false};
    std::vector<SkipCase> cases = {
        {"first encoding", SKIP_CDR_LE, good, all, true},
        {"second encoding", SKIP_CDR2_LE, good, all, true},
        {"first encoding, big-endian", SKIP_CDR_BE, good, all, true},
        {"second encoding, big-endian", SKIP_CDR2_BE, good, all, true},
        /* A longer text (its inner terminator ends it) moves the later members to another phase of alignment. */
        {"later members shifted", SKIP_CDR_BE,
         [&](SkipWire &w) {
             head(w);
             w.text(std::string("hi\0four", 7));
             tail(w);
         },
         all, true},
        {"other values", SKIP_CDR_LE,
         [&](SkipWire &w) {
             w.int32(2).octet(2).text("ho").int32(0).int32(3).int32(4).float64(0.5).int16(1).int64(8).int32(8);
         },
         none, true},
        {"text longer than the sample", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text(0xFFFFFFF0u, "hi");
         },
         none, false},
        /* The whole-sample reading takes the text as cut before its last byte. */
        {"text without its terminator", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text(3, "hi!");
             tail(w);
         },
         all, false},
        {"text over its bound", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text("abcdefghij");
             tail(w);
         },
         none, false},
        {"sequence over its bound", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text("hi").int32(4).int32(5).int32(6).int32(7).int32(8).int32(3).int32(4).float64(2.5);
             w.int16(1).int64(9).int32(7);
         },
         none, false},
        {"sequence count past the sample", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text("hi").int32(0x40000000).int32(5);
         },
         none, false},
        {"sample cut inside the nested member", SKIP_CDR_LE,
         [&](SkipWire &w) {
             head(w);
             w.text("hi").int32(0).int32(3).int32(4).float64(2.5).int16(1);
         },
         none, false},
    };
    check(type, expressions, cases);
}

TEST_F(SqlFilterSkipReader, AppendableBodiesAreSteppedOverByTheirLength)
{
    DDS_TypeCode *l = &DDS_g_tc_long;
    DDS_TypeCode *inner =
        types_.structure("SkipAppInner", DDS_EXTENSIBLE_EXTENSIBILITY, {{"x", l}, {"y", &DDS_g_tc_double}});
    DDS_TypeCode *type = types_.structure("SkipApp", DDS_EXTENSIBLE_EXTENSIBILITY, {{"a", l}, {"in", inner}, {"z", l}});
    /*
     * "z = 3" steps over a and the whole nested member, in the first encoding
     * as one stretch; a sample ending early is an older writer's there too.
     */
    std::vector<const char *> expressions = {"in.y > 1 AND z = 3", "a = 5", "z = 3"};
    std::vector<SkipCase> cases = {
        {"first encoding",
         SKIP_CDR_LE,
         [](SkipWire &w) { w.int32(5).int32(0).float64(1.5).int32(3); },
         {true, true, true},
         true},
        {"first encoding, big-endian, z differs",
         SKIP_CDR_BE,
         [](SkipWire &w) { w.int32(5).int32(0).float64(1.5).int32(4); },
         {false, true, false},
         true},
        {"first encoding cut inside the nested member",
         SKIP_CDR_LE,
         [](SkipWire &w) { w.int32(5).int32(0); },
         {false, true, false},
         false},
        {"first encoding without z",
         SKIP_CDR_LE,
         [](SkipWire &w) { w.int32(5).int32(0).float64(1.5); },
         {false, true, false},
         false},
        {"second encoding",
         SKIP_D_CDR2_LE,
         [](SkipWire &w) { w.open().int32(5).open().int32(0).float64(1.5).close().int32(3).close(); },
         {true, true, true},
         true},
        {"a newer writer's extra member",
         SKIP_D_CDR2_LE,
         [](SkipWire &w) { w.open().int32(5).open().int32(0).float64(1.5).int32(99).close().int32(3).close(); },
         {true, true, true},
         true},
        {"an older writer's sample without z",
         SKIP_D_CDR2_LE,
         [](SkipWire &w) { w.open().int32(5).open().int32(0).float64(1.5).close().close(); },
         {false, true, false},
         false},
        {"a length past the sample",
         SKIP_D_CDR2_LE,
         [](SkipWire &w) { w.open().int32(5).open().int32(0).float64(1.5).close(4096).int32(3).close(); },
         {false, false, false},
         false},
    };
    check(type, expressions, cases);
}

/* Bytes of a well-formed sample flipped at random: whatever they say, both readings answer alike. */
TEST_F(SqlFilterSkipReader, CorruptedSamplesGetTheWholeSampleAnswer)
{
    DDS_TypeCode *l = &DDS_g_tc_long;
    DDS_TypeCode *inner =
        types_.structure("SkipFuzzInner", DDS_EXTENSIBLE_EXTENSIBILITY, {{"x", &DDS_g_tc_short}, {"y", l}});
    DDS_TypeCode *type = types_.structure("SkipFuzz", DDS_EXTENSIBLE_EXTENSIBILITY,
                                          {{"a", l},
                                           {"t", types_.string(6)},
                                           {"q", types_.sequence(&DDS_g_tc_double, 4)},
                                           {"in", inner},
                                           {"u", types_.string(0x7FFFFFFF)},
                                           {"e", &DDS_g_tc_octet}});
    const char *expression = "a = 1 AND in.y = 9 AND e = 7";
    void *programs[2] = {nullptr, nullptr};
    for (int whole = 0; whole < 2; ++whole) {
        DDS_SqlTypeSupport_g_wholeSampleReading = whole != 0;
        ASSERT_EQ(compile(expression, {}, type, &programs[whole]), DDS_RETCODE_OK);
    }
    ASSERT_NE(static_cast<DDS_SqlFilterProgram *>(programs[0])->typeSupport.skipProgram, nullptr);
    std::mt19937 random(44);
    int passedBoth = 0;
    for (uint8_t encapsulation : {SKIP_CDR_LE, SKIP_CDR_BE, SKIP_D_CDR2_LE}) {
        bool v2 = encapsulation >= 6;
        for (int round = 0; round < 3000; ++round) {
            SkipWire wire(encapsulation);
            if (v2) {
                wire.open();
            }
            wire.int32(1).text("abc").int32(round % 3).float64(0.5).float64(1.5);
            if (v2) {
                wire.open().int16(2).int32(9).close().text("zz").octet(7).close();
            } else {
                wire.int16(2).int32(9).text("zz").octet(7);
            }
            QELCdrStream clean = wire.stream();
            std::vector<char> bytes(clean.bufferStart, clean.bufferStart + clean.bufferLength);
            for (int flips = 1 + (int)(random() % 3); flips > 0; --flips) {
                size_t at = 4 + random() % (bytes.size() - 4);
                bytes[at] = (char)(random() % 4 == 0 ? 0xFF : random() % 16);
            }
            bool answers[2];
            for (int whole = 0; whole < 2; ++whole) {
                QELCdrStream stream = CdrBytes::streamOver(bytes);
                answers[whole] = DDS_SqlFilter_evaluateOnSerialized(&qos_, programs[whole], &stream, &info_) != 0;
            }
            ASSERT_EQ(answers[0], answers[1]) << "round " << round << " of encapsulation " << (int)encapsulation;
            passedBoth += answers[0] ? 1 : 0;
        }
    }
    /* Some corruptions leave the used members alone: the check is not only about failed samples. */
    EXPECT_GT(passedBoth, 100);
}

} // namespace
