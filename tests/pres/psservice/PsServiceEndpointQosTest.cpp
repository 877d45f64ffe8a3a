#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "pres/psservice/PsServiceEndpoint.h"
#include "pres/psservice/PsServiceFixture.h"

namespace {

/* An endpoint's record as creation lays it out: name and user-data buffers of its own, no service behind it. */
template <typename Record, uint32_t ObjectId>
struct QosEndpoint {
    QosEndpoint()
    {
        memset(&record, 0, sizeof(record));
        record.head.entity = &record.endpointEntity;
        record.endpointEntity.guid = {{1, 2, 3}, ObjectId};
        record.head.name = name;
        record.head.roleName = role;
        record.head.userData = {(DDS_Long)sizeof(userData), 0, userData};
        name[0] = role[0] = '\0';
    }
    Record record;
    Record &writer = record;
    Record &reader = record;
    char name[256];
    char role[256];
    DDS_Octet userData[16];
};
struct QosWriter : QosEndpoint<PRESPsWriter, 0x102> {
    ~QosWriter() { PRESPsServiceWriterRW_finalizeQos(&record); }
};
using QosReader = QosEndpoint<PRESPsReader, 0x107>;

/* A reliable user writer with one encapsulation, a name and a ten-second lease asserted four times. */
struct WriterProperty {
    WriterProperty()
    {
        memset(&property, 0, sizeof(property));
        PRESPsWriterQos &q = property.qos;
        q.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
        q.reliability.kind = 2;
        q.liveliness.lease_duration = {10, 0};
        q.liveliness.assertions_per_lease_duration = 4;
        q.history.depth = 5;
        q.deadline = {0x7FFFFFFF, 0xFFFFFFFFu};
        q.reliable_writer.high_watermark = 20;
        q.reliable_writer.low_watermark = 10;
        memset(&encapsulation, 0, sizeof(encapsulation));
        encapsulation.encapsulationCount = 1;
        encapsulation.encapsulation[0] = 1;
        q.encapsulation = {1, 1, &encapsulation};
        q.publication_name.name = nameText;
        q.representation.maximum = PRES_DATA_REPRESENTATION_MAX;
        q.representation.length = 1;
        q.representation.value[0] = 0;
        strcpy(nameText, "telemetry");
    }
    PRESPsWriterProperty property;
    PRESTransportEncapsulationProperty encapsulation;
    char nameText[16];
};

const PRESPresentationQosPolicy kTopicScope = {1, 0, 0};

bool createWriter(QosWriter &w, const WriterProperty &p, const MIGRtpsGuid *fallback = nullptr)
{
    return PRESPsServiceWriterRW_copyFromProperty(nullptr, &w.writer, nullptr, &p.property, &kTopicScope, nullptr,
                                                  fallback, QEL_FALSE, nullptr) != QEL_FALSE;
}

TEST(PsServiceEndpointQosTest, AssertPeriodIsTheLeaseOverItsAssertions)
{
    const struct {
        QELNtpTime lease;
        int32_t assertions;
        bool accepted;
        QELNtpTime period;
    } cases[] = {
        {{10, 0}, 4, true, {2, 0x80000000u}},
        {{40000, 0}, 4, true, {10000, 0}}, /* above 32767 s the fixed point needs 64 bits */
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 4, true, {0x7FFFFFFF, 0xFFFFFFFFu}},
        {{1, 0x80000000u}, 3, true, {0, 0x80000000u}},
        {{10, 0}, 0, false, {0, 0}},
        {{10, 0}, -2, false, {0, 0}},
    };
    for (const auto &c : cases) {
        WriterProperty p;
        p.property.qos.liveliness.lease_duration = c.lease;
        p.property.qos.liveliness.assertions_per_lease_duration = c.assertions;
        QosWriter w;
        EXPECT_EQ(c.accepted, createWriter(w, p)) << c.lease.sec << "/" << c.assertions;
        if (c.accepted) {
            EXPECT_EQ(c.period.sec, w.writer.assertPeriod.sec) << c.lease.sec;
            EXPECT_EQ(c.period.frac, w.writer.assertPeriod.frac) << c.lease.sec;
        }
    }
}

TEST(PsServiceEndpointQosTest, CreationTakesEveryFieldAndPicksTheVirtualGuid)
{
    WriterProperty p;
    QosWriter own;
    ASSERT_TRUE(createWriter(own, p));
    EXPECT_EQ(0x102u, own.writer.qos.virtual_guid.objectId);
    EXPECT_EQ(1, own.writer.head.reliable);
    EXPECT_EQ(5, own.writer.qos.history.depth);
    EXPECT_EQ(20, own.writer.highWatermark);
    EXPECT_STREQ("telemetry", own.name);
    EXPECT_EQ(1, own.writer.qos.encapsulation.length);
    EXPECT_NE(&p.encapsulation, own.writer.qos.encapsulation.elements);
    EXPECT_EQ(1, own.writer.presentation.access_scope);

    const MIGRtpsGuid fallback = {{9, 9, 9}, 0x7};
    QosWriter grouped;
    ASSERT_TRUE(createWriter(grouped, p, &fallback));
    EXPECT_EQ(9u, grouped.writer.qos.virtual_guid.prefix.hostId);

    p.property.qos.virtual_guid = {{5, 6, 7}, 0x8};
    QosWriter given;
    ASSERT_TRUE(createWriter(given, p, &fallback));
    EXPECT_EQ(5u, given.writer.qos.virtual_guid.prefix.hostId);
}

/* The flags word decides the writer's protocol service: bit 1 makes it anonymous, bit 0 has it matched. */
TEST(PsServiceEndpointQosTest, TheFlagsWordMakesAWriterAnonymousOrMatched)
{
    const struct {
        uint32_t flags;
        bool anonymous;
        bool matched;
    } cases[] = {
        {PRES_ENDPOINT_KIND_FLAG_USER, false, true},
        {6u, true, false}, /* as discovery's participant announcer */
        {3u, true, true},  /* as discovery's participant detector */
        {0u, false, false},
    };
    for (const auto &c : cases) {
        WriterProperty p;
        p.property.qos.endpointKindFlags = c.flags;
        QosWriter w;
        ASSERT_TRUE(createWriter(w, p)) << c.flags;
        EXPECT_EQ(c.anonymous, (w.writer.head.protocolFlags & 0x2u) != 0) << c.flags;
        EXPECT_EQ(c.matched, (w.writer.head.protocolFlags & 0x1u) != 0) << c.flags;
    }
}

/* Each change an enabled writer must refuse: warning, reason 0x20d1005, and not even the deadline copied. */
TEST(PsServiceEndpointQosTest, EnabledWriterRefusesTheFirstImmutableChange)
{
    const struct {
        const char *what;
        std::function<void(PRESPsWriterQos &)> change;
    } cases[] = {
        {"history depth", [](PRESPsWriterQos &q) { q.history.depth = 6; }},
        {"reliability", [](PRESPsWriterQos &q) { q.reliability.kind = 1; }},
        {"durability", [](PRESPsWriterQos &q) { q.durability.kind = 1; }},
        {"liveliness", [](PRESPsWriterQos &q) { q.liveliness.lease_duration.sec = 11; }},
        {"type support", [](PRESPsWriterQos &q) { q.type_support.cdrPaddingKind = 1; }},
        {"transport priority", [](PRESPsWriterQos &q) { q.transport_priority = 3; }},
        {"aliases", [](PRESPsWriterQos &q) { q.enabledTransports[5] = 'x'; }},
        {"batch", [](PRESPsWriterQos &q) { q.batch.enable = 1; }},
        {"resource limits", [](PRESPsWriterQos &q) { q.resource_limits.max_instances = 3; }},
        {"writer resource limits", [](PRESPsWriterQos &q) { q.writer_resource_limits.max_batches = 3; }},
        {"virtual guid",
         [](PRESPsWriterQos &q) {
             q.virtual_guid = {{4, 4, 4}, 4};
         }},
        {"name", [](PRESPsWriterQos &q) { q.publication_name.name = nullptr; }},
        {"encapsulations", [](PRESPsWriterQos &q) { q.encapsulation.length = 0; }},
        {"encapsulation ids", [](PRESPsWriterQos &q) { q.encapsulation.elements[0].encapsulation[0] = 7; }},
        {"protocol flags", [](PRESPsWriterQos &q) { q.endpointKindFlags |= PRES_ENDPOINT_KIND_FLAG_STATELESS; }},
    };
    for (const auto &c : cases) {
        WriterProperty p;
        QosWriter w;
        ASSERT_TRUE(createWriter(w, p));
        WriterProperty changed;
        c.change(changed.property.qos);
        changed.property.qos.deadline = {3, 0};
        PsServiceLogCapture capture;
        int32_t reason = 0;
        EXPECT_FALSE(PRESPsServiceWriterRW_copyFromProperty(&reason, &w.writer, nullptr, &changed.property, nullptr,
                                                            nullptr, nullptr, QEL_TRUE, nullptr))
            << c.what;
        EXPECT_EQ(0x20d1005, reason) << c.what;
        EXPECT_TRUE(capture.contains("!modify immutable property of pres psWriter")) << c.what;
        EXPECT_EQ(0x7FFFFFFF, w.writer.qos.deadline.sec) << c.what;
        EXPECT_EQ(5, w.writer.qos.history.depth) << c.what;
    }
}

TEST(PsServiceEndpointQosTest, EnabledWriterTakesMutableChanges)
{
    WriterProperty p;
    QosWriter w;
    ASSERT_TRUE(createWriter(w, p));
    w.writer.qos.ownership_strength = 0;

    WriterProperty changed;
    PRESPsWriterQos &q = changed.property.qos;
    q.deadline = {3, 0};
    q.ownership_strength = 9;
    q.lifespan = {4, 0};
    DDS_Octet bytes[] = {1, 2, 3};
    q.user_data = {3, 3, bytes};
    q.unicastLocators.count = 1;
    q.reliable_writer.high_watermark = 30;
    q.propagate_app_ack_with_no_response = 1; /* reported but applied */
    int32_t reason = 0;
    PsServiceLogCapture capture;
    ASSERT_TRUE(PRESPsServiceWriterRW_copyFromProperty(&reason, &w.writer, nullptr, &changed.property, nullptr, nullptr,
                                                       nullptr, QEL_TRUE, nullptr));
    EXPECT_EQ(0x20d1005, reason);
    EXPECT_TRUE(capture.contains("!modify immutable property of pres psWriter"));
    EXPECT_EQ(3, w.writer.qos.deadline.sec);
    EXPECT_EQ(3, w.writer.head.deadlinePeriod.sec);
    EXPECT_EQ(9, w.writer.qos.ownership_strength);
    EXPECT_EQ(4, w.writer.qos.lifespan.sec);
    EXPECT_EQ(3, w.writer.head.userData.length);
    EXPECT_EQ(1, w.writer.qos.unicastLocators.count);
    EXPECT_EQ(30, w.writer.highWatermark);
    EXPECT_EQ(1, w.writer.qos.propagate_app_ack_with_no_response);
    EXPECT_EQ(0x102u, w.writer.qos.virtual_guid.objectId); /* a zero virtual GUID keeps the current one */

    /* Before enabling, the same record accepts what an enabled one refuses. */
    q.history.depth = 8;
    ASSERT_TRUE(PRESPsServiceWriterRW_copyFromProperty(nullptr, &w.writer, nullptr, &changed.property, nullptr, nullptr,
                                                       nullptr, QEL_FALSE, nullptr));
    EXPECT_EQ(8, w.writer.qos.history.depth);
    EXPECT_EQ(0, w.writer.previousOwnershipStrength[0]);
}

TEST(PsServiceEndpointQosTest, ChangedRepresentationIsAnErrorAndUserDataBeyondTheBufferFails)
{
    WriterProperty p;
    QosWriter w;
    ASSERT_TRUE(createWriter(w, p));
    WriterProperty changed;
    changed.property.qos.representation.value[0] = 2;
    int32_t reason = 0;
    PsServiceLogCapture capture;
    EXPECT_FALSE(PRESPsServiceWriterRW_copyFromProperty(&reason, &w.writer, nullptr, &changed.property, nullptr,
                                                        nullptr, nullptr, QEL_TRUE, nullptr));
    EXPECT_EQ(0x20d1005, reason);
    EXPECT_TRUE(capture.contains("!modify immutable property of dataRepresentationQosPolicy"));

    WriterProperty large;
    DDS_Octet bytes[32] = {};
    large.property.qos.user_data = {32, 32, bytes};
    reason = 0;
    EXPECT_FALSE(PRESPsServiceWriterRW_copyFromProperty(&reason, &w.writer, nullptr, &large.property, nullptr, nullptr,
                                                        nullptr, QEL_TRUE, nullptr));
    EXPECT_EQ(0, reason); /* only immutable refusals give a reason */
    EXPECT_TRUE(capture.contains("!copySequenceOctet"));
}

TEST(PsServiceEndpointQosTest, EffectiveVirtualGuidFollowsAGroupScopedPublisher)
{
    WriterProperty p;
    QosWriter w;
    ASSERT_TRUE(createWriter(w, p));
    PRESPsGroupEntity group;
    memset(&group, 0, sizeof(group));
    group.virtualGuid[0] = 0xAB;
    w.writer.endpointEntity.group = &group;
    MIGRtpsGuid guid;
    PRESPsServiceWriterRW_getEffectiveVirtualGuid(&w.writer, &guid);
    EXPECT_EQ(0x102u, guid.objectId);
    w.writer.presentation.access_scope = 2;
    PRESPsServiceWriterRW_getEffectiveVirtualGuid(&w.writer, &guid);
    EXPECT_EQ(0, memcmp(&guid, group.virtualGuid, sizeof(guid)));
    w.writer.qos.service.kind = 1;
    PRESPsServiceWriterRW_getEffectiveVirtualGuid(&w.writer, &guid);
    EXPECT_EQ(0x102u, guid.objectId);
}

TEST(PsServiceEndpointQosTest, EnabledReaderRefusesImmutableChangesAndTakesTheRest)
{
    PRESPsReaderProperty base;
    memset(&base, 0, sizeof(base));
    base.qos.reliability.kind = 2;
    base.qos.history.depth = 3;
    base.qos.multicastLocators.count = 1;
    base.qos.multicastLocators.locator[0].kind = 1;

    const struct {
        const char *what;
        std::function<void(PRESPsReaderQos &)> change;
        bool accepted;
    } cases[] = {
        {"history", [](PRESPsReaderQos &q) { q.history.depth = 4; }, false},
        {"multicast", [](PRESPsReaderQos &q) { q.multicastLocators.count = 0; }, false},
        {"type consistency", [](PRESPsReaderQos &q) { q.type_consistency.kind = 1; }, false},
        {"inline qos", [](PRESPsReaderQos &q) { q.expects_inline_qos = 1; }, false},
        {"availability", [](PRESPsReaderQos &q) { q.availability.enable_required_subscriptions = 1; }, false},
        {"time based filter",
         [](PRESPsReaderQos &q) {
             q.time_based_filter.minimum_separation = {1, 0};
         },
         true},
        {"nack period",
         [](PRESPsReaderQos &q) {
             q.reliable_reader.nack_period = {2, 0};
         },
         true},
    };
    for (const auto &c : cases) {
        QosReader r;
        ASSERT_TRUE(PRESPsServiceReaderRW_copyFromProperty(nullptr, &r.reader, nullptr, &base, &kTopicScope, nullptr,
                                                           QEL_FALSE));
        EXPECT_EQ(0x107u, r.reader.qos.virtual_guid.objectId);
        PRESPsReaderProperty changed = base;
        c.change(changed.qos);
        changed.qos.deadline = {6, 0};
        int32_t reason = 0;
        PsServiceLogCapture capture;
        EXPECT_EQ(c.accepted, PRESPsServiceReaderRW_copyFromProperty(&reason, &r.reader, nullptr, &changed, nullptr,
                                                                     nullptr, QEL_TRUE) != QEL_FALSE)
            << c.what;
        EXPECT_EQ(c.accepted ? 0 : 0x20d1005, reason) << c.what;
        EXPECT_EQ(c.accepted ? 6 : 0, r.reader.qos.deadline.sec) << c.what;
        EXPECT_EQ(!c.accepted, capture.contains("!modify immutable property of pres psReader")) << c.what;
        if (c.accepted) {
            EXPECT_EQ(0, memcmp(&changed.qos.time_based_filter, &r.reader.qos.time_based_filter,
                                sizeof(changed.qos.time_based_filter)));
            EXPECT_EQ(changed.qos.reliable_reader.nack_period.sec, r.reader.qos.reliable_reader.nack_period.sec);
        }
    }
}

TEST(PsServiceEndpointQosTest, WriterCopyBackFillsOnlyTheStorageTheCallerGave)
{
    WriterProperty p;
    p.property.qos.history.depth = 12;
    p.property.qos.resource_limits.max_samples = 40;
    p.property.qos.maxSamples = 40;
    DDS_Octet bytes[] = {7, 8};
    p.property.qos.user_data = {2, 2, bytes};
    QosWriter w;
    ASSERT_TRUE(createWriter(w, p));

    WriterProperty out;
    memset(&out.property.qos, 0, sizeof(out.property.qos));
    char name[256] = "old";
    DDS_Octet room[4] = {};
    PRESTransportEncapsulationProperty none[1];
    memset(none, 0, sizeof(none));
    out.property.qos.publication_name.name = name;
    out.property.qos.user_data = {4, 0, room};
    out.property.qos.encapsulation = {0, 0, none}; /* a list smaller than the writer's stays as it was */
    ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(&w.writer, nullptr, &out.property, QEL_FALSE, nullptr));
    EXPECT_EQ(12, out.property.qos.history.depth);
    EXPECT_EQ(40, out.property.qos.maxSamples);
    EXPECT_EQ(2, out.property.qos.reliability.kind);
    EXPECT_STREQ("telemetry", name);
    EXPECT_EQ(2, out.property.qos.user_data.length);
    EXPECT_EQ(room, out.property.qos.user_data.buffer);
    EXPECT_EQ(8, room[1]);
    EXPECT_EQ(0, out.property.qos.encapsulation.length);
    EXPECT_EQ(nullptr, out.property.qos.publication_name.role_name);
    EXPECT_EQ(20, out.property.qos.reliable_writer.high_watermark);
    EXPECT_EQ(0x102u, out.property.qos.virtual_guid.objectId);

    PRESTransportEncapsulationProperty wide[2];
    memset(wide, 0, sizeof(wide));
    out.property.qos.encapsulation = {2, 0, wide};
    ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(&w.writer, nullptr, &out.property, QEL_TRUE, nullptr));
    EXPECT_EQ(1, out.property.qos.encapsulation.length);
    EXPECT_EQ(1, wide[0].encapsulation[0]);
    EXPECT_EQ(w.writer.head.userData.buffer, out.property.qos.user_data.buffer); /* shallow: the area's own */
    EXPECT_EQ(w.name, out.property.qos.publication_name.name);
}

TEST(PsServiceEndpointQosTest, ReaderCopyBackKeepsThePerRemoteWriterLimit)
{
    PRESPsReaderProperty base;
    memset(&base, 0, sizeof(base));
    base.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
    base.qos.history.depth = 3;
    base.qos.maxSamplesPerRemoteWriter = 9;
    base.qos.reliable_reader.nack_period = {5, 0};
    QosReader r;
    ASSERT_TRUE(
        PRESPsServiceReaderRW_copyFromProperty(nullptr, &r.reader, nullptr, &base, &kTopicScope, nullptr, QEL_FALSE));
    PRESPsReaderProperty out;
    memset(&out, 0, sizeof(out));
    out.qos.maxSamplesPerRemoteWriter = 77;
    out.qos.reliable_reader.nack_period = {1, 0};
    ASSERT_TRUE(PRESPsServiceReaderRW_copyToProperty(&r.reader, nullptr, &out, QEL_FALSE, nullptr));
    EXPECT_EQ(3, out.qos.history.depth);
    EXPECT_EQ(1, out.qos.reliability.kind);
    EXPECT_EQ(77, out.qos.maxSamplesPerRemoteWriter);
    EXPECT_EQ(0x107u, out.qos.virtual_guid.objectId);
    EXPECT_EQ(1, out.qos.reliable_reader.nack_period.sec); /* a best-effort user reader gives no protocol block */
}

/* A service that has only a participant, whose property list a test fills: all the copy back asks of it. */
struct SecurityService {
    SecurityService() : participant((PRESParticipant *)calloc(1, sizeof(PRESParticipant))), service(new PRESPsService())
    {
        PRESParticipantProperty_getDefault(&participant->property);
        PsServiceFixture_attachPropertyList(&participant->property.qos.property, entries, strings);
        service->participant = participant;
    }
    ~SecurityService() { free(participant); }
    PRESParticipant *participant;
    std::unique_ptr<PRESPsService> service;
    PRESProperty entries[4];
    char strings[512];
};

/*
 * The copy back gives discovery the endpoint's two security words as they are and the mask of its attribute bits
 * for its kind; the mask is announced unless the participant withholds it (bit 30) and the words are withheld
 * (bit 29) when the participant says so. An endpoint without security gives nothing to announce.
 */
TEST(PsServiceEndpointQosTest, CopyBackGivesTheSecurityWordsAndTheAnnouncedMask)
{
    const char kMaskWithheld[] =
        "dds.participant.discovery_config.disable_qel_endpoint_security_attributes_propagation";
    const char kWordsWithheld[] = "dds.participant.discovery_config.disable_endpoint_security_info_propagation";
    const struct {
        const char *name;
        bool writer;
        bool withService;
        uint32_t attributes;
        const char *maskWithheld; /* the participant's values, or absent */
        const char *wordsWithheld;
        uint32_t mask;
    } cases[] = {
        {"no security", true, true, 0, nullptr, nullptr, 0x80000000u},
        {"no security, words withheld", true, true, 0, nullptr, "true", 0xA0000000u},
        {"no service to ask", true, false, 0x80000012u, nullptr, nullptr, 0x9u},
        {"valid, nothing protected", true, true, 0x80000000u, nullptr, nullptr, 0x0u},
        {"write and payload protected writer", true, true, 0x80000012u, nullptr, nullptr, 0x9u},
        {"the same words for a reader", false, true, 0x80000012u, nullptr, nullptr, 0x8u},
        {"read protected reader", false, true, 0x80000001u, nullptr, nullptr, 0x1u},
        {"read protected writer", true, true, 0x80000001u, nullptr, nullptr, 0x0u},
        {"discovery, submessage, key and liveliness", true, true, 0x8000006Cu, nullptr, nullptr, 0x36u},
        {"mask withheld", true, true, 0x80000012u, "true", nullptr, 0x40000009u},
        {"mask not withheld", true, true, 0x80000012u, "false", nullptr, 0x9u},
        {"unreadable mask setting", true, true, 0x80000012u, "maybe", nullptr, 0x9u},
        {"words withheld", true, true, 0x80000012u, nullptr, "1", 0x20000009u},
        {"words not withheld", false, true, 0x80000012u, nullptr, "no", 0x8u},
        {"unreadable words setting", false, true, 0x80000012u, nullptr, "perhaps", 0x8u},
        {"both withheld", false, true, 0x80000012u, "yes", "true", 0x60000008u},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SecurityService s;
        for (const auto &setting :
             {std::make_pair(kMaskWithheld, c.maskWithheld), std::make_pair(kWordsWithheld, c.wordsWithheld)}) {
            if (setting.second != nullptr) {
                ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&s.participant->property.qos.property,
                                                                    setting.first, setting.second));
            }
        }
        PRESPsService *service = c.withService ? s.service.get() : nullptr;
        const uint32_t plugin = c.attributes != 0 ? 0x80000005u : 0;
        PRESEndpointSecurityInfo words = {};
        uint32_t mask = 0x12345678u;
        if (c.writer) {
            WriterProperty p;
            QosWriter w;
            ASSERT_TRUE(createWriter(w, p));
            w.writer.endpointEntity.security = {c.attributes, plugin, 0, nullptr};
            WriterProperty out;
            ASSERT_TRUE(PRESPsServiceWriterRW_copyToProperty(&w.writer, service, &out.property, QEL_TRUE, nullptr));
            words = out.property.securityAttributes;
            mask = out.property.securityInfoMask;
        } else {
            PRESPsReaderProperty base;
            memset(&base, 0, sizeof(base));
            base.qos.endpointKindFlags = PRES_ENDPOINT_KIND_FLAG_USER;
            QosReader r;
            ASSERT_TRUE(PRESPsServiceReaderRW_copyFromProperty(nullptr, &r.reader, nullptr, &base, &kTopicScope,
                                                               nullptr, QEL_FALSE));
            r.reader.endpointEntity.security = {c.attributes, plugin, 0, nullptr};
            PRESPsReaderProperty out;
            memset(&out, 0, sizeof(out));
            ASSERT_TRUE(PRESPsServiceReaderRW_copyToProperty(&r.reader, service, &out, QEL_TRUE, nullptr));
            words = out.securityAttributes;
            mask = out.securityInfoMask;
        }
        EXPECT_EQ(c.attributes, words.securityAttributes);
        EXPECT_EQ(plugin, words.pluginSecurityAttributes);
        EXPECT_EQ(c.mask, mask) << std::hex << mask;
    }
}

} // namespace
