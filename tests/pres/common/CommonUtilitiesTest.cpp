#include <gtest/gtest.h>

#include "osapi/Semaphore.h"
#include "pres/common/Sequence.h"

namespace {

struct PackedCase {
    const char *title;
    const char *bytes;
    int32_t length;
    int32_t flag;
    int32_t expected;
};

TEST(PRESCommonUtilities, PackedStringsAreCountedByTheirTerminatorsWithinTheLength)
{
    const PackedCase cases[] = {
        {"three", "a\0bc\0\0", 6, 1, 3},
        {"flag off", "a\0b\0", 4, 0, 0},
        {"unterminated tail", "a\0bc", 4, 1, 1},
        {"empty", "", 0, 1, 0},
    };
    for (const PackedCase &c : cases) {
        SCOPED_TRACE(c.title);
        const PRESPackedStrings strings = {c.length, c.flag, c.bytes};
        EXPECT_EQ(PRESCommon_countPackedStrings(&strings), c.expected);
    }
}

TEST(PRESCommonUtilities, BufferHashAndWorkerSemaphore)
{
    char data[8];
    PRESSizedBuffer buffer = {nullptr, 5, 0, 0};
    PRESCommon_initializeBuffer(&buffer, data, 8);
    EXPECT_EQ(buffer.data, data);
    EXPECT_EQ(buffer.length, 0);
    EXPECT_EQ(buffer.size, 8);
    EXPECT_EQ(buffer.capacity, 8);

    EXPECT_EQ(PRESCommon_hashStringLength("abcdefg", 4), 3);
    EXPECT_EQ(PRESCommon_hashStringLength("", 4), 0);

    void *semaphore = PRESCommon_createWorkerSemaphore(nullptr, nullptr);
    ASSERT_NE(semaphore, nullptr);
    QELNtpTime none = {0, 0};
    EXPECT_EQ(QELOsapiSemaphore_take((QELOsapiSemaphore *)semaphore, &none), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT);
    EXPECT_EQ(QELOsapiSemaphore_give((QELOsapiSemaphore *)semaphore), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    EXPECT_EQ(QELOsapiSemaphore_take((QELOsapiSemaphore *)semaphore, &none), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    PRESCommon_deleteWorkerSemaphore(semaphore, nullptr, nullptr);
}

} // namespace
