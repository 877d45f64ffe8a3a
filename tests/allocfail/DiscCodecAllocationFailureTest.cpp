#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinDataHolder.h"
#include "disc/TestPool.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

using Bytes = std::vector<unsigned char>;

int DiscCodecAllocationFailure_dropLine(const char *)
{
    return 0;
}

class DiscCodecAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override { QELLog_setPrintFunction(DiscCodecAllocationFailure_dropLine); }
    void TearDown() override { QELLog_setPrintFunction(nullptr); }
};

/*
 * A received security token larger than the token pool's buffers lives in a heap buffer: a token that cannot be
 * given one is refused and leaves the holder empty, the pool whole; the next one reads.
 */
TEST_F(DiscCodecAllocationFailure, ATokenForTheHeapIsReadWholeOrNotAtAll)
{
    const std::string longValue(600, 'v');
    DDS_Property_t entries[2] = {{(char *)"dds.cert", (char *)"v1", DDS_BOOLEAN_TRUE},
                                 {(char *)"dds.ca", (char *)longValue.c_str(), DDS_BOOLEAN_TRUE}};
    DDS_DataHolder_t sent;
    DDS_PropertySeq_initialize(&sent.properties);
    DDS_BinaryPropertySeq_initialize(&sent.binary_properties);
    sent.class_id = (char *)"DDS:Auth:PKI-DH:1.0";
    DDS_PropertySeq_loan_contiguous(&sent.properties, entries, 2, 2);
    TestStream out(2048);
    ASSERT_TRUE(DISCBuiltin_serializeDataHolder(nullptr, &sent, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    DDS_PropertySeq_unloan(&sent.properties);
    DDS_BinaryPropertySeq_finalize(&sent.binary_properties);
    const Bytes written = out.written();
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            TestPool pool(512, 1);
            DDS_DataHolder_t back;
            back.class_id = nullptr;
            DDS_PropertySeq_initialize(&back.properties);
            DDS_BinaryPropertySeq_initialize(&back.binary_properties);
            TestStream in(written);
            QELBool read;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                read = DISCBuiltin_deserializeDataHolder(&back, pool.pool, &in.stream);
                fired = scope.end();
            }
            if (!read) {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_EQ(nullptr, back.class_id) << "k " << k;
                EXPECT_EQ(0, DDS_PropertySeq_get_length(&back.properties)) << "k " << k;
                TestStream again(written);
                EXPECT_TRUE(DISCBuiltin_deserializeDataHolder(&back, pool.pool, &again.stream)) << "k " << k;
            }
            EXPECT_STREQ("DDS:Auth:PKI-DH:1.0", back.class_id) << "k " << k;
            EXPECT_EQ(2, DDS_PropertySeq_get_length(&back.properties)) << "k " << k;
            if (DDS_PropertySeq_get_length(&back.properties) == 2) {
                EXPECT_EQ(longValue, DDS_PropertySeq_get_reference(&back.properties, 1)->value) << "k " << k;
            }
            EXPECT_TRUE(DISCBuiltin_deleteDataHolder(pool.pool, &back)) << "k " << k;
            EXPECT_EQ(1, availableBuffers(pool.pool, 2)) << "k " << k;
            DDS_PropertySeq_finalize(&back.properties);
            DDS_BinaryPropertySeq_finalize(&back.binary_properties);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace
