#include <string.h>

#include "pres/common/Sequence.h"
#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

class PsServiceEndpointROTest : public PsServiceFixture {
protected:
    void SetUp() override
    {
        PsServiceFixture::SetUp();
        participant->property.protocolVersion = 0x0203;
        participant->property.vendorId = 0x0101;
        participant->property.productVersion = 0x07030001u;
        ASSERT_NE(nullptr, create());
        PRESPsServiceEndpointVersions_fromParticipant(&versions, participant);
        memset(&writer, 0, sizeof(writer));
        PRESPropertyQosPolicy &tags = writer.qos.data_tags;
        tags.maximum = 2;
        tags.entries = tagEntries;
        tags.stringArea = tagStrings;
        tags.stringCapacity = sizeof(tagStrings);
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&tags, "region", "north"));
    }
    /* A read-only area whose tags live in a buffer of the writer data-tag pool, as creation makes it. */
    void pooledArea(PRESPsServiceWriterRO *area)
    {
        memset(area, 0, sizeof(*area));
        ASSERT_TRUE(PRESPropertyQosPolicy_initializeFromPool(property.writerDataTagListMaxLength,
                                                             property.writerDataTagStringMaxLength, &area->dataTags,
                                                             service->pools[PRES_PS_SERVICE_POOL_WRITER_DATA_TAG]));
    }
    void returnArea(PRESPsServiceWriterRO *area)
    {
        REDAFastBufferPool_returnBuffer(service->pools[PRES_PS_SERVICE_POOL_WRITER_DATA_TAG], area->dataTags.entries);
    }

    PRESPsServiceEndpointVersions versions;
    PRESPsWriterProperty writer;
    PRESProperty tagEntries[2];
    char tagStrings[64];
};

TEST_F(PsServiceEndpointROTest, CopiesTakeTheParticipantsVersionsAndTheTagsDeepOrShallow)
{
    PRESPsServiceWriterRO area;
    pooledArea(&area);
    ASSERT_TRUE(PRESPsServiceWriterRO_copyFromProperty(&area, &writer, &versions, QEL_FALSE));
    EXPECT_EQ(0x0203, area.protocolVersion);
    EXPECT_EQ(0x0101, area.vendorId);
    EXPECT_EQ(7, area.productVersion.major);
    EXPECT_EQ(3, area.productVersion.minor);
    EXPECT_EQ(1, area.productVersion.revision);
    ASSERT_EQ(1u, area.dataTags.length);
    EXPECT_NE(writer.qos.data_tags.entries, area.dataTags.entries);
    EXPECT_STREQ("north", area.dataTags.entries[0].value);

    /* A shallow area shares the property's list: equal while it is, so an unchanged property compares 0. */
    PRESPsServiceWriterRO shallow;
    ASSERT_TRUE(PRESPsServiceWriterRO_copyFromProperty(&shallow, &writer, &versions, QEL_TRUE));
    EXPECT_EQ(writer.qos.data_tags.entries, shallow.dataTags.entries);
    EXPECT_EQ(0, PRESPsServiceWriterRO_compare(&area, &shallow));

    /* Back out: the tags are copied only where the property gives room. */
    PRESPsWriterProperty out;
    memset(&out, 0, sizeof(out));
    ASSERT_TRUE(PRESPsServiceWriterRO_copyToProperty(&area, &out, QEL_FALSE));
    EXPECT_EQ(0x0101, out.vendorId);
    EXPECT_EQ(nullptr, out.qos.data_tags.entries);
    PRESProperty outEntries[2];
    char outStrings[64];
    out.qos.data_tags = {2, 0, outEntries, (int32_t)sizeof(outStrings), 0, outStrings};
    ASSERT_TRUE(PRESPsServiceWriterRO_copyToProperty(&area, &out, QEL_FALSE));
    ASSERT_EQ(1u, out.qos.data_tags.length);
    EXPECT_STREQ("region", out.qos.data_tags.entries[0].name);

    /* No property: the defaults, no tags. */
    PRESPsServiceReaderRO none;
    pooledArea(&none);
    ASSERT_TRUE(PRESPsServiceReaderRO_copyFromProperty(&none, nullptr, &versions, QEL_FALSE));
    EXPECT_EQ(0u, none.dataTags.length);
    returnArea(&none);
    returnArea(&area);
}

TEST_F(PsServiceEndpointROTest, TagsThatDoNotFitTheAreasBufferFailTheCopy)
{
    PRESPsServiceWriterRO area;
    pooledArea(&area);
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&writer.qos.data_tags, "second", "x"));
    area.dataTags.maximum = 1;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsServiceWriterRO_copyFromProperty(&area, &writer, &versions, QEL_FALSE));
    EXPECT_TRUE(log.contains("copyDataTagPolicy"));
    returnArea(&area);
}

TEST_F(PsServiceEndpointROTest, CompareNamesTheFirstImmutableDifference)
{
    PRESPsServiceWriterRO base;
    ASSERT_TRUE(PRESPsServiceWriterRO_copyFromProperty(&base, &writer, &versions, QEL_TRUE));
    PRESProperty otherEntries[2];
    char otherStrings[64];
    PRESPropertyQosPolicy otherTags = {2, 0, otherEntries, (int32_t)sizeof(otherStrings), 0, otherStrings};
    ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&otherTags, "region", "south"));
    const struct {
        const char *what;
        void (*change)(PRESPsServiceWriterRO *, const PRESPropertyQosPolicy *);
        int sign;
    } cases[] = {
        {"protocol version", [](PRESPsServiceWriterRO *a, const PRESPropertyQosPolicy *) { a->protocolVersion++; }, 1},
        {"vendor ID", [](PRESPsServiceWriterRO *a, const PRESPropertyQosPolicy *) { a->vendorId--; }, -1},
        {"product version",
         [](PRESPsServiceWriterRO *a, const PRESPropertyQosPolicy *) { a->productVersion.release++; }, 1},
        {"DataTagQosPolicy", [](PRESPsServiceWriterRO *a, const PRESPropertyQosPolicy *t) { a->dataTags = *t; }, 1},
    };
    for (const auto &c : cases) {
        PRESPsServiceWriterRO changed = base;
        c.change(&changed, &otherTags);
        PsServiceLogCapture log;
        const int order = PRESPsServiceReaderRO_compare(&changed, &base);
        EXPECT_EQ(c.sign, order > 0 ? 1 : (order < 0 ? -1 : 0)) << c.what;
        EXPECT_TRUE(log.contains(c.what)) << c.what;
        EXPECT_EQ(-order > 0, PRESPsServiceWriterRO_compare(&base, &changed) > 0) << c.what;
    }
}

TEST_F(PsServiceEndpointROTest, TypeConsistencyTakesTheReadersFlagsUnlessTheWriterOverrides)
{
    PRESPsWriter writer;
    memset(&writer, 0, sizeof(writer));
    PRESTypeConsistencyEnforcementQosPolicy remote;
    memset(&remote, 0, sizeof(remote));
    remote.ignore_member_names = 1;
    remote.ignore_string_bounds = 1;
    remote.prevent_type_widening = 1;
    const struct {
        int32_t names, bounds;
        int32_t count;
        uint16_t first, second;
        int32_t expected[6];
    } cases[] = {
        {0, 0, 1, 2, 0, {1, 0, 0, 1, 1, 1}}, /* XCDR2 alone */
        {0, 0, 2, 0, 2, {1, 0, 0, 1, 1, 0}}, /* XCDR2 among others */
        /* An override is the writer's property: 2 true, 1 false, each over the reader's flags either way. */
        {2, 0, 1, 0, 0, {1, 1, 0, 1, 1, 0}},
        {1, 0, 1, 0, 0, {0, 0, 0, 1, 1, 0}},
        {0, 2, 0, 0, 0, {1, 0, 1, 1, 1, 0}},
        {0, 1, 0, 0, 0, {1, 0, 0, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        writer.ignoreMemberNamesOverride = c.names;
        writer.ignoreSequenceBoundsOverride = c.bounds;
        writer.representation.length = c.count;
        writer.representation.value[0] = c.first;
        writer.representation.value[1] = c.second;
        int32_t options[6] = {-1, -1, -1, -1, -1, -1};
        PRESPsService_getRemoteReaderTypeConsistency(&writer, options, &remote);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c.expected[i], options[i]) << "case " << (&c - cases) << " option " << i;
        }
    }
}

TEST_F(PsServiceEndpointROTest, ALocalReaderMatchesRemoteWritersUnderItsOwnTypeConsistencyFlags)
{
    PRESPsReader reader;
    memset(&reader, 0, sizeof(reader));
    PRESTypeConsistencyEnforcementQosPolicy &own = reader.qos.type_consistency;
    /* Each flag alone lands in its own place, and a writer offering XCDR2 alone sets the last. */
    const struct {
        DDS_Boolean *flag;
        int32_t xcdr2Only;
        int32_t expected[6];
    } cases[] = {
        {&own.ignore_member_names, 0, {1, 0, 0, 0, 0, 0}},    {&own.ignore_enum_literal_names, 0, {0, 1, 0, 0, 0, 0}},
        {&own.ignore_sequence_bounds, 0, {0, 0, 1, 0, 0, 0}}, {&own.ignore_string_bounds, 0, {0, 0, 0, 1, 0, 0}},
        {&own.prevent_type_widening, 0, {0, 0, 0, 0, 1, 0}},  {nullptr, 1, {0, 0, 0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        memset(&own, 0, sizeof(own));
        own.kind = 1;
        own.force_type_validation = 1;
        if (c.flag != nullptr)
            *c.flag = 1;
        reader.remoteOffersXcdr2Only = c.xcdr2Only;
        int32_t options[6] = {-1, -1, -1, -1, -1, -1};
        PRESPsService_getLocalReaderTypeConsistency(&reader, options);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c.expected[i], options[i]) << "case " << (&c - cases) << " option " << i;
        }
    }
}

TEST_F(PsServiceEndpointROTest, ADatabaseHistoryKnowsOnlyNoFiltersOrUnlimited)
{
    PRESPsWriter writer;
    memset(&writer, 0, sizeof(writer));
    HUVA_WriterHistory_Plugin memory;
    memset(&memory, 0, sizeof(memory));
    memory.classId = 1;
    HUVA_WriterHistory_Plugin database = memory;
    database.classId = 2;
    const struct {
        int32_t limit;
        const HUVA_WriterHistory_Plugin *plugin;
        int32_t expected;
    } cases[] = {{8, &memory, 8}, {8, &database, -1}, {0, &database, 0}, {-1, &database, -1}, {3, nullptr, 3}};
    for (const auto &c : cases) {
        writer.maxRemoteReaderFilters = c.limit;
        EXPECT_EQ(c.expected, PRESPsWriter_getMaxRemoteReaderFilters(&writer, c.plugin)) << c.limit;
    }
}

} // namespace
