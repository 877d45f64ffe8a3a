#include <gtest/gtest.h>

#include <string.h>

#include "DynamicData2TypePluginTestSupport.h"

namespace {

/*
 * Received samples with sequences of every element width the sample layout
 * knows (1, 2, 4, 8 and 16 bytes, and structures sized by their type) hold
 * each element where the writer put it: written again, a sample gives the
 * bytes it came from, and a sample reused for a message with other lengths
 * gives that message's bytes.
 * struct W { sequence<octet,8> o; sequence<short,4> s; sequence<double,4> d;
 *            sequence<long double,2> q; sequence<P,3> p; }  struct P { short x; octet y; }
 */
class PluginSequenceWidths : public DynamicData2PluginFixture {
protected:
    void SetUp() override
    {
        DDS_TypeCode *p = tcStruct("P", DDS_FINAL_EXTENSIBILITY);
        tcAdd(p, "x", &DDS_g_tc_short);
        tcAdd(p, "y", &DDS_g_tc_octet);
        DDS_TypeCode *w = keep(tcStruct("W", DDS_FINAL_EXTENSIBILITY));
        const struct {
            const char *name;
            DDS_TypeCode *element;
            uint32_t bound;
        } members[] = {{"o", tcClone(&DDS_g_tc_octet), 8},
                       {"s", tcClone(&DDS_g_tc_short), 4},
                       {"d", tcClone(&DDS_g_tc_double), 4},
                       {"q", tcClone(&DDS_g_tc_longdouble), 2},
                       {"p", p, 3}};
        for (const auto &m : members) {
            DDS_TypeCode *sequence = tcSequence(m.element, m.bound);
            tcAdd(w, m.name, sequence);
            tcDelete(sequence);
        }
        attach(w);
    }
    /* XCDR2 little-endian: values aligned to their size, at most 4, from the end of the header. */
    struct Wire {
        std::vector<unsigned char> bytes = {0x00, 0x07, 0x00, 0x00};
        Wire &put(const void *value, size_t size, size_t alignment)
        {
            while ((bytes.size() - 4) % alignment != 0)
                bytes.push_back(0);
            const unsigned char *p = static_cast<const unsigned char *>(value);
            bytes.insert(bytes.end(), p, p + size);
            return *this;
        }
        Wire &count(uint32_t n) { return put(&n, 4, 4); }
    };
    static std::vector<unsigned char> message(uint32_t n)
    {
        Wire w;
        w.count(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t o = (uint8_t)(0xA0 + i);
            w.put(&o, 1, 1);
        }
        w.count(n);
        for (uint32_t i = 0; i < n; ++i) {
            int16_t s = (int16_t)(-100 * (int)(i + 1));
            w.put(&s, 2, 2);
        }
        w.count(n);
        for (uint32_t i = 0; i < n; ++i) {
            double d = 0.5 + i;
            w.put(&d, 8, 4);
        }
        uint32_t q = n > 2 ? 2 : n;
        w.count(q);
        for (uint32_t i = 0; i < q; ++i) {
            unsigned char value[16];
            for (int b = 0; b < 16; ++b)
                value[b] = (unsigned char)(16 * i + b + 1);
            w.put(value, 16, 4);
        }
        w.count(n);
        for (uint32_t i = 0; i < n; ++i) {
            int16_t x = (int16_t)(7 * (i + 1));
            uint8_t y = (uint8_t)(0xF0 + i);
            w.put(&x, 2, 2).put(&y, 1, 1);
        }
        return w.bytes;
    }
    void into(DDS_DynamicData *sample, std::vector<unsigned char> wire)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(wire.data()), (int32_t)wire.size());
        void *target = sample;
        ASSERT_TRUE(
            DDS_DynamicData2TypePlugin_deserialize(&defaults, &target, nullptr, &stream, QEL_TRUE, QEL_TRUE, nullptr));
    }
};

TEST_F(PluginSequenceWidths, ElementsOfEveryWidthComeBackAsSent)
{
    std::vector<unsigned char> wire = message(3);
    DDS_DynamicData *sample = receive(wire);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), message(3));
    for (uint32_t n : {1u, 0u, 2u}) {
        SCOPED_TRACE(n);
        into(sample, message(n));
        EXPECT_EQ(serialize(sample, QEL_CDR_ENCAPSULATION_ID_CDR2_LE), message(n));
    }
    giveBack(sample);
}

TEST_F(PluginSequenceWidths, LengthsAboveTheBoundAreRefused)
{
    std::vector<unsigned char> wire = message(5); /* the short, double and structure sequences hold at most 4 or 3 */
    DynamicDataCapture cap;
    EXPECT_EQ(receive(wire), nullptr);
}

} // namespace
