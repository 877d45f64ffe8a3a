#include <gtest/gtest.h>

#include "dds/qos/UserObjectStorage.h"

namespace {

struct StorageRow {
    DDS_UserObjectEntityKind kind;
    DDS_Long record;
    DDS_Long size;
    DDS_Long alignment;
    DDS_Long expectedSize;
    DDS_UnsignedLong expectedAlignment;
};

const StorageRow kStorageRows[] = {
    {DDS_USER_OBJECT_TOPIC, 20, 0, 64, 20, 4u},                 /* no user area: the record and its alignment */
    {DDS_USER_OBJECT_PARTICIPANT, 20, -5, 64, 20, 8u},
    {DDS_USER_OBJECT_DATA_WRITER, 20, 10, 16, 42, 16u},         /* 20 rounded to 32, plus 10 */
    {DDS_USER_OBJECT_DATA_READER, 20, 10, 4, 30, 8u},           /* the reader's own minimum wins */
    {DDS_USER_OBJECT_FLOW_CONTROLLER, 24, 8, 8, 32, 8u},
    {DDS_USER_OBJECT_PUBLISHER, 20, 4, -1, -1, 0u},              /* as unsigned, -1 leaves no room */
    {DDS_USER_OBJECT_PUBLISHER, 1, 4, 4096, 4100, 4096u},
    {DDS_USER_OBJECT_SUBSCRIBER, 20, 4, 0, 24, 4u},              /* no alignment: right after the record */
    {DDS_USER_OBJECT_QUERY_CONDITION, 16, INT32_MAX, 8, -1, 0u}, /* the total does not fit */
    {DDS_USER_OBJECT_KIND_COUNT, 16, 4, 8, -1, 0u},
};

TEST(UserObjectStorage, SizeAndAlignmentPerKind)
{
    for (const StorageRow &row : kStorageRows) {
        DDS_UserObjectStorage storage = DDS_UserObjectStorage_get_sizeI(row.kind, row.record, row.size, row.alignment);
        EXPECT_EQ(row.expectedSize, storage.size) << row.kind << " " << row.size << " " << row.alignment;
        EXPECT_EQ(row.expectedAlignment, storage.alignment) << row.kind << " " << row.size << " " << row.alignment;
    }
}

TEST(UserObjectStorage, MinimumAlignments)
{
    const DDS_UnsignedLong expected[DDS_USER_OBJECT_KIND_COUNT] = {8u, 4u, 4u, 4u, 4u, 4u, 8u, 4u, 4u, 4u, 4u};
    for (DDS_Long kind = 0; kind < DDS_USER_OBJECT_KIND_COUNT; ++kind) {
        EXPECT_EQ(expected[kind], DDS_UserObjectStorage_get_minimum_alignmentI((DDS_UserObjectEntityKind)kind));
    }
}

} // namespace
