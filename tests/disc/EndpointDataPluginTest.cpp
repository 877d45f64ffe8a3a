#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "cdr/TypeCodeBuilder.h"
#include "disc/DISCLog.h"
#include "disc/EndpointTestSupport.h"
#include "disc/SubscriptionData.h"
#include "disc/TestPool.h"
#include "pres/common/TypePluginTestSupport.h"
#include "support/ModuleLogCapture.h"
#include "typeobject/TypeObjectCdr.h"

namespace endpoint_plugin_test {
namespace {

using Bytes = EndpointBytes;
using EndpointLogCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, false>;
using Properties = std::vector<std::pair<std::string, std::string>>;

const MIGRtpsGuid kEndpointGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x00000102u};

Properties endpointLimits()
{
    return {{"DiscBuiltinUserDataMaxLength", "70000"},
            {"DiscBuiltinTopicDataMaxLength", "16"},
            {"DiscBuiltinTopicGroupDataMaxLength", "16"},
            {"DiscBuiltinPartitionMaxLength", "32"},
            {"DiscBuiltinMaxPartitions", "4"},
            {"DiscBuiltinPropertyListMaxLength", "4"},
            {"DiscBuiltinPropertyStringMaxLength", "100"},
            {"DiscBuiltinDataTagListMaxLength", "2"},
            {"DiscBuiltinDataTagStringMaxLength", "40"},
            {"DiscBuiltinTypeCodeMaxLength", "64"},
            {"DiscBuiltinLocatorFilterSeqMaxLength", "2"},
            {"DiscBuiltinLocatorFilterExpMaxLength", "10"},
            {"DiscBuiltinCFTPropertyMaxLength", "128"},
            {"DiscBTOLST", "-1"}};
}

/* An attached endpoint of either kind, detached with the fixture. */
struct AttachedEndpoint {
    AttachedEndpoint(bool publication, int32_t kind, Properties properties)
        : publication(publication), info(kind, std::move(properties))
    {
        data = publication
                   ? DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(nullptr, info.get(), QEL_TRUE, nullptr)
                   : DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(nullptr, info.get(), QEL_TRUE, nullptr);
    }
    ~AttachedEndpoint()
    {
        if (publication)
            DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(data);
        else
            DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached(data);
    }
    void *getSample(void **handle)
    {
        return publication ? DISCBuiltinTopicPublicationDataPool_getSample(data, handle)
                           : DISCBuiltinTopicSubscriptionDataPool_getSample(data, handle);
    }
    void returnSample(void *sample, void *handle)
    {
        if (publication)
            DISCBuiltinTopicPublicationDataPool_returnSample(data, sample, handle);
        else
            DISCBuiltinTopicSubscriptionDataPool_returnSample(data, sample, handle);
    }
    bool deserialize(void **sample, const Bytes &bytes)
    {
        TestStream in(bytes);
        return (publication ? DISCBuiltinTopicPublicationDataPlugin_deserialize(data, sample, nullptr, &in.stream,
                                                                                QEL_TRUE, QEL_TRUE, nullptr)
                            : DISCBuiltinTopicSubscriptionDataPlugin_deserialize(
                                  data, sample, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr)) != QEL_FALSE;
    }
    /* Every pool buffer the record holds, for counting what came back. */
    std::vector<REDAFastBufferPool *> pools() const
    {
        if (publication) {
            const DISCBuiltinTopicPublicationDataPool *p =
                ((DISCBuiltinTopicPublicationDataPluginEndpointData *)data)->pools;
            return {p->parameterDataPool, p->topicNamePool,   p->typeNamePool,      p->userDataPool,
                    p->groupDataPool,     p->topicDataPool,   p->partitionPool,     p->typeCodePool,
                    p->propertyListPool,  p->dataTagListPool, p->locatorFilterPool, p->publicationNamePool};
        }
        const DISCBuiltinTopicSubscriptionDataPool *p =
            ((DISCBuiltinTopicSubscriptionDataPluginEndpointData *)data)->pools;
        return {p->parameterDataPool,
                p->topicNamePool,
                p->typeNamePool,
                p->userDataPool,
                p->groupDataPool,
                p->topicDataPool,
                p->partitionPool,
                p->typeCodePool,
                p->propertyListPool,
                p->dataTagListPool,
                p->contentFilterPropertyPool,
                p->subscriptionNamePool};
    }
    bool publication;
    TestEndpointInfo info;
    PRESTypePluginEndpointData data;
};

/* A received list that touches every pooled value of both kinds. */
Bytes pooledList(bool publication)
{
    Bytes bytes = {0, 3, 0, 0};
    const Bytes body = endpointList({
        endpointParameter(0x005a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}),
        endpointParameter(0x0005, {3, 0, 0, 0, 'T', 'p', 0, 0}),
        endpointParameter(0x0007, {3, 0, 0, 0, 'T', 'y', 0, 0}),
        endpointParameter(0x002c, {2, 0, 0, 0, 7, 7, 0, 0}),
        endpointParameter(0x002d, {1, 0, 0, 0, 6, 0, 0, 0}),
        endpointParameter(0x002e, {1, 0, 0, 0, 5, 0, 0, 0}),
        endpointParameter(0x0029, {1, 0, 0, 0, 2, 0, 0, 0, 'A', 0, 0, 0}),
        endpointParameter(0x0059, {1, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 0}),
        endpointParameter(0x1003, {1, 0, 0, 0, 2, 0, 0, 0, 'c', 0, 0, 0, 2, 0, 0, 0, 'd', 0, 0, 0}),
        endpointParameter(0x0062, {2, 0, 0, 0, 'n', 0, 0, 0}),
        endpointParameter(0x800a, {2, 0, 0, 0, 'r', 0, 0, 0}),
        publication ? endpointParameter(0x8006, {0, 0, 0, 0})
                    : endpointParameter(0x0035, {2, 0, 0,   0, 'c', 0, 0, 0, 2, 0, 0,   0, 'r', 0, 0, 0, 2, 0,
                                                 0, 0, 'k', 0, 0,   0, 2, 0, 0, 0, 'x', 0, 0,   0, 0, 0, 0, 0}),
    });
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST(DISCEndpointDataPlugin, AReceivedSampleGivesEveryPoolBufferBack)
{
    for (bool publication : {true, false}) {
        SCOPED_TRACE(publication ? "publication" : "subscription");
        AttachedEndpoint endpoint(publication, 1, endpointLimits());
        ASSERT_NE(endpoint.data, nullptr);
        const Bytes bytes = pooledList(publication);
        void *handle = nullptr;
        void *sample = endpoint.getSample(&handle);
        ASSERT_NE(sample, nullptr);
        /* Read twice: the second reading gives back what the first took. */
        ASSERT_TRUE(endpoint.deserialize(&sample, bytes));
        ASSERT_TRUE(endpoint.deserialize(&sample, bytes));
        const MIGRtpsGuid *key = &((DISCBuiltinTopicPublicationData *)sample)->key;
        EXPECT_EQ(memcmp(key, &kEndpointGuid, 16), 0);
        endpoint.returnSample(sample, handle);
        for (REDAFastBufferPool *pool : endpoint.pools()) {
            EXPECT_EQ(availableBuffers(pool, 8), 4);
        }
        /* Every cut fails somewhere along the walk, and every buffer still comes back. */
        for (size_t cut = 4; cut < bytes.size(); cut += 3) {
            void *partial = endpoint.getSample(&handle);
            ASSERT_NE(partial, nullptr);
            EXPECT_FALSE(endpoint.deserialize(&partial, Bytes(bytes.begin(), bytes.begin() + cut)));
            endpoint.returnSample(partial, handle);
        }
        for (REDAFastBufferPool *pool : endpoint.pools()) {
            EXPECT_EQ(availableBuffers(pool, 8), 4);
        }
    }
}

/*
 * A locator filter list is read into a buffer from its pool before its inside is checked: one that ends inside a
 * filter, or names a negative number of locators, rejects the publication, and the buffer still goes back.
 */
TEST(DISCEndpointDataPlugin, AMalformedLocatorFilterListRejectsThePublicationAndGivesItsBufferBack)
{
    Bytes address(16, 0);
    address[15] = 7;
    Bytes filter = {1, 0, 0, 0, 2, 0, 0, 0, 'F', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    filter.insert(filter.end(), address.begin(), address.end());
    filter.insert(filter.end(), {0x1c, 0x1d, 0, 0, 2, 0, 0, 0, 'x', 0, 0, 0});
    Bytes negative = filter;
    negative[12] = negative[13] = negative[14] = negative[15] = 0xFF;
    Bytes threeFilters = filter;
    threeFilters[0] = 3;
    const Bytes key = endpointParameter(0x005a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2});
    const struct {
        const char *title;
        Bytes value;
        bool read;
    } cases[] = {
        {"whole", filter, true},
        {"ends after the filter count", Bytes(filter.begin(), filter.begin() + 4), false},
        {"ends after the name", Bytes(filter.begin(), filter.begin() + 12), false},
        {"ends after the locator count", Bytes(filter.begin(), filter.begin() + 16), false},
        {"ends inside the locator", Bytes(filter.begin(), filter.begin() + 24), false},
        {"ends before the expression", Bytes(filter.begin(), filter.begin() + 40), false},
        {"a negative locator count", negative, false},
        {"three filters named, one sent", threeFilters, false},
    };
    AttachedEndpoint endpoint(true, 1, endpointLimits());
    ASSERT_NE(endpoint.data, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        Bytes bytes = {0, 3, 0, 0};
        const Bytes list = endpointList({key, endpointParameter(0x8006, c.value)});
        bytes.insert(bytes.end(), list.begin(), list.end());
        void *handle = nullptr;
        void *sample = endpoint.getSample(&handle);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(endpoint.deserialize(&sample, bytes), c.read);
        if (c.read) {
            const PRESLocatorFilterQosPolicy &read =
                ((DISCBuiltinTopicPublicationData *)sample)->parameters->locator_filter;
            ASSERT_EQ(read.count, 1);
            EXPECT_STREQ(read.filterName, "F");
            ASSERT_EQ(read.filters[0].locators.count, 1);
            EXPECT_EQ(read.filters[0].locators.locator[0].port, 7452u);
            EXPECT_EQ(read.filters[0].locators.locator[0].address[15], 7);
            EXPECT_STREQ(read.filters[0].filterExpression.buffer, "x");
        }
        endpoint.returnSample(sample, handle);
        for (REDAFastBufferPool *pool : endpoint.pools()) {
            EXPECT_EQ(availableBuffers(pool, 8), 4);
        }
    }
}

/*
 * A vendor's own parameters mean what that vendor says, wherever in the list it names itself: another vendor's,
 * sent before its vendor id, are not read as ours.
 */
TEST(DISCEndpointDataPlugin, VendorParametersAreReadByTheVendorTheListNames)
{
    const Bytes key = endpointParameter(0x005a, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2});
    const Bytes version = endpointParameter(0x8000, {5, 1, '0', 2});
    const Bytes noPositiveAcks = endpointParameter(0x8005, {1, 0, 0, 0});
    const Bytes service = endpointParameter(0x8003, {2, 0, 0, 0});
    const Bytes virtualGuid = endpointParameter(0x8002, {0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10});
    const Bytes ours = endpointParameter(0x0016, {1, 1, 0, 0});
    const Bytes theirs = endpointParameter(0x0016, {1, 0x10, 0, 0});
    const struct {
        const char *title;
        Bytes list;
        bool read;
        uint16_t vendor;
    } cases[] = {
        {"another vendor, named last", endpointList({key, version, noPositiveAcks, service, virtualGuid, theirs}),
         false, 0x0110},
        {"another vendor, named first", endpointList({theirs, key, version, noPositiveAcks, service, virtualGuid}),
         false, 0x0110},
        {"ours, named last as we write it", endpointList({key, version, noPositiveAcks, service, virtualGuid, ours}),
         true, 0x0101},
        {"no vendor named", endpointList({key, version, noPositiveAcks, service, virtualGuid}), true, 0x0101},
    };
    for (bool publication : {true, false}) {
        AttachedEndpoint endpoint(publication, 1, endpointLimits());
        ASSERT_NE(endpoint.data, nullptr);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(publication ? "publication: " : "subscription: ") + c.title);
            Bytes bytes = {0, 3, 0, 0};
            bytes.insert(bytes.end(), c.list.begin(), c.list.end());
            void *handle = nullptr;
            void *sample = endpoint.getSample(&handle);
            ASSERT_NE(sample, nullptr);
            ASSERT_TRUE(endpoint.deserialize(&sample, bytes));
            const auto check = [&](const auto *p) {
                EXPECT_EQ(p->vendor_id, c.vendor);
                EXPECT_EQ(p->product_version.major, c.read ? 5 : 0);
                EXPECT_EQ(p->disable_positive_acks, c.read ? 1 : 0);
                EXPECT_EQ(p->service_kind.kind, c.read ? 2 : 0);
                EXPECT_EQ(p->virtual_guid.objectId, c.read ? 10u : 0u);
            };
            if (publication)
                check(((DISCBuiltinTopicPublicationData *)sample)->parameters);
            else
                check(((DISCBuiltinTopicSubscriptionData *)sample)->parameters);
            endpoint.returnSample(sample, handle);
        }
    }
}

TEST(DISCEndpointDataPlugin, TheCompressionClassComesFromItsProperty)
{
    const struct {
        const char *value;
        int32_t classId; /* 0: the attachment fails */
    } cases[] = {{nullptr, 1}, {"-1", 1}, {"2", 2}, {"abc", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "absent");
        Properties properties;
        if (c.value != nullptr)
            properties.push_back({"DiscLBID", c.value});
        EndpointLogCapture log;
        AttachedEndpoint endpoint(true, 1, properties);
        if (c.classId == 0) {
            EXPECT_EQ(endpoint.data, nullptr);
            EXPECT_TRUE(log.contains("!get lbSerializationClassId"));
            continue;
        }
        ASSERT_NE(endpoint.data, nullptr);
        EXPECT_EQ(((DISCBuiltinTopicPublicationDataPluginEndpointData *)endpoint.data)->pools->compressionClassId,
                  c.classId);
    }
}

TEST(DISCEndpointDataPlugin, AnEndpointThatKeepsNoSamplesHasNoPools)
{
    for (bool publication : {true, false}) {
        AttachedEndpoint endpoint(publication, 1, endpointLimits());
        ASSERT_NE(endpoint.data, nullptr);
        AttachedEndpoint empty(publication, 1, endpointLimits());
        /* The same endpoint info with no samples at all. */
        empty.info.get()->maxSampleCount = 0;
        empty.info.get()->initialSampleCount = 0;
        if (publication)
            DISCBuiltinTopicPublicationDataPlugin_onEndpointDetached(empty.data);
        else
            DISCBuiltinTopicSubscriptionDataPlugin_onEndpointDetached(empty.data);
        empty.data = publication ? DISCBuiltinTopicPublicationDataPlugin_onEndpointAttached(nullptr, empty.info.get(),
                                                                                            QEL_TRUE, nullptr)
                                 : DISCBuiltinTopicSubscriptionDataPlugin_onEndpointAttached(nullptr, empty.info.get(),
                                                                                             QEL_TRUE, nullptr);
        ASSERT_NE(empty.data, nullptr);
        for (REDAFastBufferPool *pool : empty.pools())
            EXPECT_EQ(pool, nullptr);
        void *handle = nullptr;
        EXPECT_EQ(empty.getSample(&handle), nullptr);
    }
}

TEST(DISCEndpointDataPlugin, KeyHashesComeFromTheSampleOrEitherSerializedOrder)
{
    const Bytes expected = hexBytes("0102030405060708090A0B0C00000102");
    DISCBuiltinTopicPublicationData sample = {};
    sample.key = kEndpointGuid;
    MIGRtpsKeyHash hash = {};
    ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_instanceToKeyHash(nullptr, &hash, &sample, 3));
    EXPECT_EQ(Bytes(hash.value, hash.value + 16), expected);
    EXPECT_EQ(hash.length, 16);
    const Bytes guid(expected.begin(), expected.end());
    const struct {
        Bytes bytes;
        bool found;
    } cases[] = {
        {[&] {
             Bytes b = {0, 3, 0, 0, 0x05, 0, 8, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0, 0x5a, 0, 16, 0};
             b.insert(b.end(), guid.begin(), guid.end());
             return b;
         }(),
         true},
        {[&] {
             Bytes b = {0, 2, 0, 0, 0, 0x5a, 0, 16};
             b.insert(b.end(), guid.begin(), guid.end());
             return b;
         }(),
         true},
        {[&] {
             Bytes b = {0, 3, 0, 0, 0x5a, 0x40, 16, 0};
             b.insert(b.end(), guid.begin(), guid.end());
             b.insert(b.end(), {1, 0, 0, 0});
             return b;
         }(),
         false},
        {{0, 1, 0, 0, 0x5a, 0, 16, 0}, false},
        /* Values past 16 bits of length come with the extended header, before the GUID as well. */
        {[&] {
             Bytes b = {0, 3, 0, 0, 0x01, 0x3f, 8, 0, 0x2c, 0, 0, 0, 0x04, 0, 0x01, 0};
             b.insert(b.end(), {0, 0, 1, 0});
             b.insert(b.end(), 0x10000, 0x50);
             b.insert(b.end(), {0x5a, 0, 16, 0});
             b.insert(b.end(), guid.begin(), guid.end());
             return b;
         }(),
         true},
        {[&] {
             Bytes b = {0, 2, 0, 0, 0x3f, 0x01, 0, 8, 0, 0, 0, 0x5a, 0, 0, 0, 16};
             b.insert(b.end(), guid.begin(), guid.end());
             return b;
         }(),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(endpointHexOf(c.bytes));
        TestStream in(c.bytes);
        MIGRtpsKeyHash found = {};
        EXPECT_EQ(DISCBuiltinTopicPublicationDataPlugin_serializedSampleToKeyHash(nullptr, &in.stream, &found, QEL_TRUE,
                                                                                  nullptr) != QEL_FALSE,
                  c.found);
        if (c.found) {
            EXPECT_EQ(Bytes(found.value, found.value + 16), expected);
        }
    }
}

TEST(DISCEndpointDataPlugin, TheKeyListHoldsTheGuidAlone)
{
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_serializeKey(nullptr, &kEndpointGuid, &out.stream, QEL_TRUE, 3,
                                                                   QEL_TRUE, nullptr));
    const Bytes key = out.written();
    EXPECT_EQ(endpointHexOf(key), "000300005a0010000102030405060708090a0b0c0000010201000000");
    for (bool publication : {true, false}) {
        DISCBuiltinTopicSubscriptionData sample = {};
        void *pointer = &sample;
        TestStream in(key);
        ASSERT_TRUE(publication ? DISCBuiltinTopicPublicationDataPlugin_deserializeKey(
                                      nullptr, &pointer, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr)
                                : DISCBuiltinTopicSubscriptionDataPlugin_deserializeKey(
                                      nullptr, &pointer, nullptr, &in.stream, QEL_TRUE, QEL_TRUE, nullptr));
        EXPECT_EQ(memcmp(&sample.key, &kEndpointGuid, 16), 0);
        Bytes withOther(key.begin(), key.end() - 4);
        withOther.insert(withOther.end(), {0x13, 0, 4, 0, 1, 0, 0, 0, 1, 0, 0, 0});
        TestStream other(withOther);
        EXPECT_FALSE(DISCBuiltinTopicPublicationDataPlugin_deserializeKey(nullptr, &pointer, nullptr, &other.stream,
                                                                          QEL_TRUE, QEL_TRUE, nullptr));
    }
}

TEST(DISCEndpointDataPlugin, ADefaultPublicationTakesNinetySixOctets)
{
    /* A writer's endpoint gets its serialization buffers; samples come from a reader's. */
    AttachedEndpoint writer(true, 2, endpointLimits());
    ASSERT_NE(writer.data, nullptr);
    AttachedEndpoint endpoint(true, 1, endpointLimits());
    ASSERT_NE(endpoint.data, nullptr);
    void *handle = nullptr;
    DISCBuiltinTopicPublicationData *sample = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handle);
    ASSERT_NE(sample, nullptr);
    /* Fresh from the pool: empty names, vendor 0 and best effort until the defaults apply. */
    EXPECT_STREQ(sample->parameters->topic_name, "");
    EXPECT_EQ(sample->parameters->vendor_id, 0);
    EXPECT_EQ(sample->parameters->reliability.kind, 1);
    DISCBuiltinTopicPublicationData_initializeDefaults(sample);
    sample->key = kEndpointGuid;
    TestStream out(200);
    ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_serialize(endpoint.data, sample, &out.stream, QEL_TRUE, 3,
                                                                QEL_TRUE, nullptr));
    EXPECT_EQ(out.written().size(), 96u);
    EXPECT_EQ(out.written()[1], 3);
    endpoint.returnSample(sample, handle);
}

TEST(DISCEndpointDataPlugin, AMaximalSampleFitsTheMaximumSize)
{
    /* a writer's locator filters at the configured count, one or two */
    const struct {
        bool publication;
        int32_t locatorFilters;
    } cases[] = {{true, 2}, {true, 1}, {false, 0}};
    for (const auto &c : cases) {
        const bool publication = c.publication;
        SCOPED_TRACE(c.locatorFilters);
        SCOPED_TRACE(publication ? "publication" : "subscription");
        Properties limits = endpointLimits();
        for (auto &limit : limits) {
            if (limit.first == "DiscBuiltinLocatorFilterSeqMaxLength" && c.locatorFilters > 0) {
                limit.second = std::to_string(c.locatorFilters);
            }
        }
        AttachedEndpoint endpoint(publication, 1, limits);
        ASSERT_NE(endpoint.data, nullptr);
        void *handle = nullptr;
        void *sample = endpoint.getSample(&handle);
        ASSERT_NE(sample, nullptr);
        std::vector<DDS_Octet> userData(70000, 9);
        std::vector<DDS_Octet> groupData(16, 7);
        std::vector<DDS_Octet> topicData(16, 8);
        std::string partition = "P1234567,P1234567,P1234567,abcd";
        /* Names and lists at the limits: 255-character names, 4 properties of 100 octets, 2 tags of 40. */
        std::string name(255, 'N');
        std::string role(255, 'R');
        std::vector<std::string> strings;
        for (int i = 0; i < 4; ++i) {
            strings.push_back(std::string(12, (char)('a' + i)));
            strings.push_back(std::string(11, (char)('A' + i)));
        }
        for (int i = 0; i < 2; ++i) {
            strings.push_back(std::string(9, (char)('k' + i)));
            strings.push_back(std::string(9, (char)('K' + i)));
        }
        PRESProperty properties[4];
        for (int i = 0; i < 4; ++i) {
            properties[i] = {&strings[2 * i][0], &strings[2 * i + 1][0], QEL_TRUE};
        }
        PRESProperty tags[2];
        for (int i = 0; i < 2; ++i) {
            tags[i] = {&strings[8 + 2 * i][0], &strings[9 + 2 * i][0], QEL_TRUE};
        }
        auto fill = [&](auto *p) {
            for (int i = 0; i < 16; ++i) {
                p->unicast_locators.locator[i].kind = 1;
                p->unicast_locators.locator[i].port = 7400u + (uint32_t)i;
                p->unicast_locators.locator[i].encapsulationCount = 8;
            }
            p->unicast_locators.count = 16;
            memset(p->topic_name, 'T', 255);
            p->topic_name[255] = '\0';
            memset(p->type_name, 'Y', 255);
            p->type_name[255] = '\0';
            p->reliability = {2, {1, 1u}, 1};
            p->liveliness = {1, {1, 1u}, 1};
            p->durability = {1, 0};
            p->ownership.kind = 1;
            p->presentation = {3, 1, 1};
            p->destination_order.kind = 1;
            p->deadline = {1, 1u};
            p->latency_budget = {1, 1u};
            p->user_data = {70000, 70000, userData.data()};
            p->partition = {(int32_t)partition.size() + 1, (int32_t)partition.size(), &partition[0]};
            p->representation.length = 4;
            p->representation.value[0] = 1;
            p->virtual_guid = kEndpointGuid;
            p->service_kind.kind = 1;
            p->disable_positive_acks = 1;
            p->vendor_security_attributes = 0x1;
            p->security_info = {1, 1};
            p->group_data = {16, 16, groupData.data()};
            p->topic_data = {16, 16, topicData.data()};
            p->property.entries = properties;
            p->property.length = p->property.maximum = 4;
            p->data_tags.entries = tags;
            p->data_tags.length = p->data_tags.maximum = 2;
            p->product_version = {7, 1, 'z', 9};
        };
        /* What the test lent goes nowhere near the pools. */
        auto unlend = [](auto *p, PRESEntityNameQosPolicy *names) {
            p->user_data = {0, 0, nullptr};
            p->partition = {0, 0, nullptr};
            p->group_data = {0, 0, nullptr};
            p->topic_data = {0, 0, nullptr};
            p->property = {};
            p->data_tags = {};
            *names = {nullptr, nullptr};
        };
        TestStream out(200000);
        uint32_t maximum = 0;
        QELBool written = QEL_FALSE;
        if (publication) {
            DISCBuiltinTopicPublicationParameterData *p = ((DISCBuiltinTopicPublicationData *)sample)->parameters;
            fill(p);
            p->persistence = {1, 1u};
            p->lifespan = {1, 1u};
            p->durability_service.history.depth = 7;
            p->vendor_option = {1, 1};
            p->type_max_size_serialized = 1;
            p->publication_name = {&name[0], &role[0]};
            /* two filters of 16 locators and a 10-octet expression, under the longest filter name */
            static PRESLocatorFilterQosPolicyEntry filters[2];
            static char expression[] = "abcdefghi";
            memset(filters, 0, sizeof(filters));
            for (PRESLocatorFilterQosPolicyEntry &filter : filters) {
                filter.locators.count = 16;
                filter.filterExpression = {10, 10, expression};
            }
            p->locator_filter.maximum = p->locator_filter.count = c.locatorFilters;
            p->locator_filter.filters = filters;
            memset(p->locator_filter.filterName, 'F', PRES_LOCATOR_FILTER_NAME_MAX - 1);
            p->locator_filter.filterName[PRES_LOCATOR_FILTER_NAME_MAX - 1] = '\0';
            maximum = DISCBuiltinTopicPublicationDataPlugin_getSerializedSampleMaxSize(endpoint.data, QEL_TRUE, 3, 0);
            written = DISCBuiltinTopicPublicationDataPlugin_serialize(endpoint.data, sample, &out.stream, QEL_TRUE, 3,
                                                                      QEL_TRUE, nullptr);
        } else {
            DISCBuiltinTopicSubscriptionParameterData *p = ((DISCBuiltinTopicSubscriptionData *)sample)->parameters;
            fill(p);
            for (int i = 0; i < 4; ++i) {
                p->multicast_locators.locator[i].kind = 1;
                p->multicast_locators.locator[i].encapsulationCount = 8;
            }
            p->multicast_locators.count = 4;
            p->time_based_filter.minimum_separation = {1, 1u};
            p->vendor_number64 = 1;
            p->subscription_name = {&name[0], &role[0]};
            /* a content filter as long as its bound lets the writer send */
            static std::string packed = std::string(40, 'c') + '\0' + std::string(40, 'r') + '\0' + "DDSSQL" + '\0' +
                                        std::string(60, 'e') + '\0' + "p1" + '\0';
            PRESContentFilterProperty &filter = p->content_filter_property;
            filter.buffer = &packed[0];
            filter.capacity = filter.totalLength = (DDS_Long)packed.size();
            filter.contentFilterTopicName = &packed[0];
            filter.relatedTopicName = &packed[41];
            filter.filterClassName = &packed[82];
            filter.filterExpression = &packed[89];
            filter.parameters = &packed[150];
            filter.parameterCount = 1;
            maximum = DISCBuiltinTopicSubscriptionDataPlugin_getSerializedSampleMaxSize(endpoint.data, QEL_TRUE, 3, 0);
            written = DISCBuiltinTopicSubscriptionDataPlugin_serialize(endpoint.data, sample, &out.stream, QEL_TRUE, 3,
                                                                       QEL_TRUE, nullptr);
        }
        ASSERT_TRUE(written);
        EXPECT_LE((uint32_t)out.offset(), maximum);
        if (publication) {
            DISCBuiltinTopicPublicationParameterData *p = ((DISCBuiltinTopicPublicationData *)sample)->parameters;
            unlend(p, &p->publication_name);
            p->locator_filter = {};
        } else {
            DISCBuiltinTopicSubscriptionParameterData *p = ((DISCBuiltinTopicSubscriptionData *)sample)->parameters;
            unlend(p, &p->subscription_name);
            p->content_filter_property = {};
        }
        endpoint.returnSample(sample, handle);
    }
}

TEST(DISCEndpointDataPlugin, CopiesRefuseNamesTheBuffersCannotHold)
{
    AttachedEndpoint endpoint(true, 1, endpointLimits());
    ASSERT_NE(endpoint.data, nullptr);
    void *handles[2] = {nullptr, nullptr};
    DISCBuiltinTopicPublicationData *from = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handles[0]);
    DISCBuiltinTopicPublicationData *to = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handles[1]);
    ASSERT_TRUE(from != nullptr && to != nullptr);
    to->parameters->unicast_locators.count = 5;
    from->parameters->unicast_locators.count = 3;
    const struct {
        size_t topicLength;
        bool copied;
    } cases[] = {{254, true}, {255, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topicLength);
        memset(from->parameters->topic_name, 'a', c.topicLength);
        from->parameters->topic_name[c.topicLength] = '\0';
        EXPECT_EQ(DISCBuiltinTopicPublicationDataPlugin_copySample(endpoint.data, to, from) != QEL_FALSE, c.copied);
    }
    EXPECT_EQ(to->parameters->unicast_locators.count, 3);
    from->parameters->topic_name[0] = '\0';
    std::string longName(255, 'n');
    std::string tooLong(256, 'n');
    char *destinationName = (char *)REDAFastBufferPool_getBuffer(
        ((DISCBuiltinTopicPublicationDataPluginEndpointData *)endpoint.data)->pools->publicationNamePool,
        REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT);
    to->parameters->publication_name.name = destinationName;
    from->parameters->publication_name.name = &longName[0];
    EXPECT_TRUE(DISCBuiltinTopicPublicationDataPlugin_copySample(endpoint.data, to, from));
    EXPECT_EQ(std::string(to->parameters->publication_name.name), longName);
    from->parameters->publication_name.name = &tooLong[0];
    EXPECT_FALSE(DISCBuiltinTopicPublicationDataPlugin_copySample(endpoint.data, to, from));
    /* A name the source lacks gives the destination's buffer back to its pool. */
    from->parameters->publication_name.name = nullptr;
    EXPECT_TRUE(DISCBuiltinTopicPublicationDataPlugin_copySample(endpoint.data, to, from));
    EXPECT_EQ(to->parameters->publication_name.name, nullptr);
    endpoint.returnSample(from, handles[0]);
    endpoint.returnSample(to, handles[1]);
    for (REDAFastBufferPool *pool : endpoint.pools())
        EXPECT_EQ(availableBuffers(pool, 8), 4);
}

/* A destination that held a longer partition list ends the copied one where it ends: the list is read as text. */
TEST(DISCEndpointDataPlugin, ACopiedPartitionListEndsAtItsOwnLength)
{
    AttachedEndpoint endpoint(true, 1, endpointLimits());
    ASSERT_NE(endpoint.data, nullptr);
    void *handles[2] = {nullptr, nullptr};
    DISCBuiltinTopicPublicationData *from = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handles[0]);
    DISCBuiltinTopicPublicationData *to = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handles[1]);
    ASSERT_TRUE(from != nullptr && to != nullptr);
    char source[16] = "A,BC";
    char destination[16] = "older,longer";
    from->parameters->partition = {(DDS_Long)sizeof(source), 4, source};
    to->parameters->partition = {(DDS_Long)sizeof(destination), 12, destination};
    ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_copySample(endpoint.data, to, from));
    EXPECT_EQ(to->parameters->partition.length, 4);
    EXPECT_STREQ(to->parameters->partition.buffer, "A,BC");
    from->parameters->partition = {0, 0, nullptr};
    to->parameters->partition = {0, 0, nullptr};
    endpoint.returnSample(from, handles[0]);
    endpoint.returnSample(to, handles[1]);
}

/*
 * A subscription copies whole into another of the endpoint's samples: names, locators, its own members, and a
 * source without a content filter empties the destination's filter but leaves it its buffer.
 */
TEST(DISCEndpointDataPlugin, SubscriptionsCopyIntoPooledSamples)
{
    AttachedEndpoint endpoint(false, 1, endpointLimits());
    ASSERT_NE(endpoint.data, nullptr);
    void *handles[2] = {nullptr, nullptr};
    DISCBuiltinTopicSubscriptionData *from = (DISCBuiltinTopicSubscriptionData *)endpoint.getSample(&handles[0]);
    DISCBuiltinTopicSubscriptionData *to = (DISCBuiltinTopicSubscriptionData *)endpoint.getSample(&handles[1]);
    ASSERT_TRUE(from != nullptr && to != nullptr);
    DISCBuiltinTopicSubscriptionParameterData *q = from->parameters;
    DISCBuiltinTopicSubscriptionParameterData *p = to->parameters;
    from->key = {{1, 2, 3}, 0x00000207u};
    from->participant_key = {{1, 2, 3}, 0x000001C1u};
    strcpy(q->topic_name, "Square");
    strcpy(q->type_name, "Shape");
    q->unicast_locators.count = 1;
    q->unicast_locators.locator[0].port = 7410;
    q->multicast_locators.count = 2;
    q->multicast_locators.locator[1].port = 7401;
    q->receive_queue_size = 7;
    q->subscriber_entity_id = 0x00000309u;
    q->time_based_filter.minimum_separation = {2, 0u};
    char stale[] = "stale";
    char *filterBuffer = p->content_filter_property.buffer;
    const DDS_Long filterCapacity = p->content_filter_property.capacity;
    p->content_filter_property.totalLength = 5;
    p->content_filter_property.filterExpression = stale;

    ASSERT_TRUE(DISCBuiltinTopicSubscriptionDataPlugin_copySample(endpoint.data, to, from));
    EXPECT_EQ(to->key.objectId, 0x00000207u);
    EXPECT_EQ(to->participant_key.objectId, 0x000001C1u);
    EXPECT_STREQ(p->topic_name, "Square");
    EXPECT_STREQ(p->type_name, "Shape");
    EXPECT_EQ(p->unicast_locators.count, 1);
    EXPECT_EQ(p->unicast_locators.locator[0].port, 7410u);
    EXPECT_EQ(p->multicast_locators.count, 2);
    EXPECT_EQ(p->multicast_locators.locator[1].port, 7401u);
    EXPECT_EQ(p->receive_queue_size, 7);
    EXPECT_EQ(p->subscriber_entity_id, 0x00000309u);
    EXPECT_EQ(p->time_based_filter.minimum_separation.sec, 2);
    EXPECT_EQ(p->content_filter_property.totalLength, 0);
    EXPECT_EQ(p->content_filter_property.filterExpression, nullptr);
    EXPECT_EQ(p->content_filter_property.buffer, filterBuffer);
    EXPECT_EQ(p->content_filter_property.capacity, filterCapacity);

    /* More multicast locators than a sample holds are refused. */
    q->multicast_locators.count = DISC_BUILTIN_MULTICAST_LOCATOR_MAX + 1;
    EXPECT_FALSE(DISCBuiltinTopicSubscriptionDataPlugin_copySample(endpoint.data, to, from));
    q->multicast_locators.count = 0;
    endpoint.returnSample(from, handles[0]);
    endpoint.returnSample(to, handles[1]);
}

TEST(DISCEndpointDataPlugin, TheTablesShareTheirCommonSlots)
{
    PRESTypePlugin *publication = DISCBuiltinTopicPublicationDataPlugin_get();
    PRESTypePlugin *subscription = DISCBuiltinTopicSubscriptionDataPlugin_get();
    ASSERT_TRUE(publication != nullptr && subscription != nullptr);
    EXPECT_EQ(publication, DISCBuiltinTopicPublicationDataPlugin_get());
    EXPECT_STREQ(publication->endpointTypeName, "DISCBuiltinTopicPublication");
    EXPECT_STREQ(subscription->endpointTypeName, "DISCBuiltinTopicSubscription");
    EXPECT_EQ(publication->serialize_key, subscription->serialize_key);
    EXPECT_EQ(publication->instance_to_keyhash, subscription->instance_to_keyhash);
    EXPECT_EQ(publication->get_serialized_key_max_size, subscription->get_serialized_key_max_size);
    EXPECT_NE(publication->deserialize_key, subscription->deserialize_key);
    EXPECT_EQ(publication->get_key_kind(), 1);
}

/* A struct type, its TypeObject and the factory that made it. */
struct DescribedType {
    DescribedType()
    {
        typeCode = tcNew(DDS_TK_STRUCT, "M::S");
        tcAddMember(typeCode, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(typeCode, "b", tcBounded(DDS_TK_STRING, 20));
        factory = QELCdrTypeObjectFactory_new(4096, 4096, 4096, 4096, nullptr);
        typeObject = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(factory, typeCode);
        size = QELCdrTypeObject_getSerializedSampleSize(nullptr, QEL_FALSE, 3, 0, typeObject);
    }
    ~DescribedType()
    {
        QELCdrTypeObjectFactory_deleteTypeObject(factory, typeObject);
        QELCdrTypeObjectFactory_delete(factory);
        QELCdrTypeCode_delete(typeCode);
    }
    QELCdrTypeCode *typeCode;
    QELCdrTypeObjectFactory *factory;
    QELCdrTypeObject *typeObject;
    uint32_t size;
};

Properties typeLimits(const std::string &threshold, const std::string &typeObjectLimit,
                      const std::string &typeCodeLimit)
{
    return {{"DiscBTOMSL", typeObjectLimit}, {"DiscBTOMDL", "4096"},
            {"DiscBSTODAT", "4096"},         {"DiscBDTODAT", "4096"},
            {"DiscBTOLST", threshold},       {"DiscBuiltinTypeCodeMaxLength", typeCodeLimit}};
}

TEST(DISCEndpointDataPlugin, TypeDescriptionsGoCompressedFromTheThresholdAndNeverFailTheWriter)
{
    DescribedType type;
    ASSERT_NE(type.typeObject, nullptr);
    const std::string size = std::to_string(type.size);
    const std::string above = std::to_string(type.size + 1);
    const struct {
        std::string threshold, typeObjectLimit, typeCodeLimit;
        std::vector<uint16_t> sent, notSent;
        const char *message;
    } cases[] = {
        {size, "4096", "1024", {0x8021, 0x8004}, {0x0072}, nullptr},
        {above, "4096", "1024", {0x0072}, {0x8021}, nullptr},
        {"-1", "4096", "1024", {0x0072}, {0x8021}, nullptr},
        {"-1",
         "0",
         "1024",
         {},
         {0x0072, 0x8021},
         "Not sending the type object information associated with the topic T"},
        {"-1", "4096", "0", {}, {0x8004}, "Not sending the type code information associated with the topic T"},
        {"-1", "4096", "8", {}, {0x8004}, "Problems sending the type code information associated with the topic T"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.threshold + " " + c.typeObjectLimit + " " + c.typeCodeLimit);
        AttachedEndpoint endpoint(true, 1, typeLimits(c.threshold, c.typeObjectLimit, c.typeCodeLimit));
        ASSERT_NE(endpoint.data, nullptr);
        void *handle = nullptr;
        DISCBuiltinTopicPublicationData *sample = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handle);
        ASSERT_NE(sample, nullptr);
        DISCBuiltinTopicPublicationData_initializeDefaults(sample);
        strcpy(sample->parameters->topic_name, "T");
        sample->parameters->type_object = type.typeObject;
        sample->parameters->type_code = type.typeCode;
        EndpointLogCapture log;
        TestStream out(8192);
        ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_serialize(endpoint.data, sample, &out.stream, QEL_FALSE, 3,
                                                                    QEL_TRUE, nullptr));
        const std::vector<uint16_t> ids = endpointIdsOf(out.written());
        EXPECT_EQ(ids.back(), 1);
        for (uint16_t id : c.sent)
            EXPECT_TRUE(endpointHasId(ids, id)) << std::hex << id;
        for (uint16_t id : c.notSent)
            EXPECT_FALSE(endpointHasId(ids, id)) << std::hex << id;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        sample->parameters->type_object = nullptr;
        sample->parameters->type_code = nullptr;
        endpoint.returnSample(sample, handle);
    }
}

TEST(DISCEndpointDataPlugin, AReceivedTypeObjectWarnsWhenOursAreAllCompressedAndThePeerIsOlder)
{
    DescribedType type;
    ASSERT_NE(type.typeObject, nullptr);
    const struct {
        const char *threshold;
        unsigned char major;
        bool warned;
    } cases[] = {{"0", 5, true}, {"-1", 5, false}, {"0", 6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.threshold) + " " + std::to_string(c.major));
        AttachedEndpoint endpoint(true, 1, typeLimits(c.threshold, "4096", "1024"));
        ASSERT_NE(endpoint.data, nullptr);
        void *handle = nullptr;
        DISCBuiltinTopicPublicationData *sample = (DISCBuiltinTopicPublicationData *)endpoint.getSample(&handle);
        ASSERT_NE(sample, nullptr);
        DISCBuiltinTopicPublicationData_initializeDefaults(sample);
        sample->parameters->type_object = type.typeObject;
        sample->parameters->product_version = {c.major, 3, '0', 0};
        TestStream out(8192);
        ASSERT_TRUE(DISCBuiltinTopicPublicationDataPlugin_serialize(endpoint.data, sample, &out.stream, QEL_TRUE, 3,
                                                                    QEL_TRUE, nullptr));
        sample->parameters->type_object = nullptr;
        EndpointLogCapture log;
        void *pointer = sample;
        ASSERT_TRUE(endpoint.deserialize(&pointer, out.written()));
        EXPECT_NE(sample->parameters->type_object, nullptr);
        EXPECT_EQ(log.contains("does not support TypeObject compression"), c.warned);
        endpoint.returnSample(sample, handle);
    }
}

} // namespace
} // namespace endpoint_plugin_test
