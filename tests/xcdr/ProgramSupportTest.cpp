#include <gtest/gtest.h>

#include "osapi/Heap.h"
#include "xcdr/ProgramSupport.h"

TEST(ProgramSupport, WideStringCompare)
{
    const QELXCdrWchar empty[] = {0};
    const QELXCdrWchar two[] = {'a', 'b', 0};
    const QELXCdrWchar three[] = {'a', 'b', 'c', 0};
    EXPECT_EQ(QELXCdrWstring_compare(empty, empty), 0);
    EXPECT_EQ(QELXCdrWstring_compare(two, three), 1);
    QELXCdrWchar *copy = QELXCdrWstring_duplicate(three);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(QELXCdrWstring_compare(copy, three), 0);
    QELOsapiHeap_freeArray(copy);
    EXPECT_EQ(QELXCdrWstring_allocate(0x7FFFFFFFu), nullptr);
}

TEST(ProgramSupport, StringDuplicateAndBuffers)
{
    EXPECT_EQ(QELXCdrString_duplicate(nullptr), nullptr);
    char *copy = QELXCdrString_duplicate("abc");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    QELOsapiHeap_freeString(copy);
    EXPECT_EQ(QELXCdrHeap_allocateWithAllocKind(-1, QEL_OSAPI_HEAP_TAG_BUFFER), nullptr);
    unsigned char *buffer = QELXCdrHeap_allocateWithAllocKind(16, QEL_OSAPI_HEAP_TAG_BUFFER);
    ASSERT_NE(buffer, nullptr);
    QELXCdrHeap_freeBuffer(buffer, QEL_OSAPI_HEAP_TAG_BUFFER);
    QELXCdrHeap_freeBuffer(nullptr, QEL_OSAPI_HEAP_TAG_BUFFER);
}
