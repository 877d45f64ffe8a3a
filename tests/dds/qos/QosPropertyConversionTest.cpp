#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/QosPropertyRandom.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

namespace {

/*
 * Seeded random topic, publisher and subscriber QoS values go to the
 * presentation layer's records and come back into a fresh record. What the
 * core record keeps must come back unchanged; what it does not keep is
 * modelled as its conversion rules document it: durations pass through the
 * binary-fraction time (nanoseconds rounded up by the +1 rule, seconds of
 * 0x7FFFFFFF read back as infinite), a representation list comes back with
 * every id the topic's allowed set does not keep (AUTO) as the id AUTO
 * stands for (XCDR for the set XCDR and XCDR2), the builtin flags stay
 * behind. The reader-only policies with a way back (time-based filter with
 * its own arithmetic, type consistency with AUTO resolved by the
 * encapsulation flag) are checked the same way. On a mismatch both records
 * are printed as XML with the seed and the step.
 */

/* The duration a core time gives back, from the time conversion's rules. */
DDS_Duration_t throughCoreTime(DDS_Duration_t d)
{
    if (d.sec == DDS_DURATION_INFINITE_SEC) {
        return DDS_DURATION_INFINITE;
    }
    if (d.sec == -1 && d.nanosec == 0u) {
        return d;
    }
    const uint64_t factor = 0x89705F41ull;
    const uint32_t fraction = (uint32_t)(((uint64_t)d.nanosec * factor) >> 29);
    uint64_t nanosec = ((uint64_t)fraction << 29) / factor;
    if (fraction != 0 && fraction != (uint32_t)factor) {
        nanosec += 1;
    }
    DDS_Duration_t back = {d.sec, (DDS_UnsignedLong)nanosec};
    if (nanosec >= 1000000000ull) {
        back.nanosec = (DDS_UnsignedLong)(nanosec - 1000000000ull);
        back.sec = d.sec + 1;
    }
    return back;
}

/* Nanoseconds of a year or less, not only the pool's, so that the rounding meets many fractions. */
DDS_Duration_t anyDuration(QosRandom &r)
{
    if (r.coin()) {
        return r.duration();
    }
    return {(DDS_Long)r.below(31536001), r.below(1000000000u)};
}

std::string saved(const std::function<void(QELXMLSaveContext *)> &save)
{
    return saveAllWays(save).text;
}

struct ConversionConfig {
    const char *name;
    uint32_t seed;
};

class QosPropertyConversion : public ::testing::TestWithParam<ConversionConfig> {};

const int CONVERSION_STEPS = 200;

void drawConvertedTopic(QosRandom &r, DDS_TopicQos &q)
{
    QosRandom_setOctets(&q.topic_data.value, r.octets(64));
    q.durability.kind = (DDS_DurabilityQosPolicyKind)r.below(4);
    q.durability.direct_communication = r.boolean();
    q.durability_service.service_cleanup_delay = anyDuration(r);
    q.durability_service.history_kind = (DDS_HistoryQosPolicyKind)r.below(2);
    q.durability_service.history_depth = r.count();
    q.durability_service.max_samples = r.count();
    q.durability_service.max_instances = r.count();
    q.durability_service.max_samples_per_instance = r.count();
    q.deadline.period = anyDuration(r);
    q.latency_budget.duration = anyDuration(r);
    q.liveliness.kind = (DDS_LivelinessQosPolicyKind)r.below(3);
    q.liveliness.lease_duration = anyDuration(r);
    q.liveliness.assertions_per_lease_duration = r.count();
    q.reliability.kind = (DDS_ReliabilityQosPolicyKind)r.below(2);
    q.reliability.max_blocking_time = anyDuration(r);
    q.reliability.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)r.below(4);
    q.destination_order.kind = (DDS_DestinationOrderQosPolicyKind)r.below(2);
    q.destination_order.scope = (DDS_DestinationOrderQosPolicyScopeKind)r.below(2);
    q.destination_order.source_timestamp_tolerance = anyDuration(r);
    q.history.kind = (DDS_HistoryQosPolicyKind)r.below(2);
    q.history.depth = r.count();
    q.history.refilter = (DDS_RefilterQosPolicyKind)r.below(3);
    q.resource_limits = {r.count(), r.count(), r.count(), r.count(), r.count(), r.count()};
    q.transport_priority.value = r.count();
    q.lifespan.duration = anyDuration(r);
    q.ownership.kind = (DDS_OwnershipQosPolicyKind)r.below(2);
    QosRandom_representation(r, &q.representation, true);
    q.builtin = r.boolean();
}

DDS_DataRepresentationId_t keptByDefaultSet(DDS_DataRepresentationId_t id)
{
    return id == DDS_XCDR_DATA_REPRESENTATION || id == DDS_XCDR2_DATA_REPRESENTATION ? id
                                                                                     : DDS_XCDR_DATA_REPRESENTATION;
}

/* What a topic's core record gives back of q. */
void expectTopic(DDS_TopicQos &q)
{
    q.durability_service.service_cleanup_delay = throughCoreTime(q.durability_service.service_cleanup_delay);
    q.deadline.period = throughCoreTime(q.deadline.period);
    q.latency_budget.duration = throughCoreTime(q.latency_budget.duration);
    q.liveliness.lease_duration = throughCoreTime(q.liveliness.lease_duration);
    q.reliability.max_blocking_time = throughCoreTime(q.reliability.max_blocking_time);
    q.destination_order.source_timestamp_tolerance = throughCoreTime(q.destination_order.source_timestamp_tolerance);
    q.lifespan.duration = throughCoreTime(q.lifespan.duration);
    for (DDS_UnsignedLong i = 0; i < q.representation.value.length; ++i) {
        DDS_DataRepresentationId_t &id = q.representation.value.contiguous_buffer[i];
        /* XML is kept only when the allowed set has it; the topic's set is XCDR and XCDR2. */
        id = keptByDefaultSet(id);
    }
    q.builtin = DDS_BOOLEAN_FALSE;
}

TEST_P(QosPropertyConversion, TopicComesBackFromItsCoreRecord)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < CONVERSION_STEPS; ++step) {
        DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
        drawConvertedTopic(random, qos);
        PRESTopicProperty core = {};
        int word = 0;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_to_presentation_qos(&qos, &word, &core));
        ASSERT_EQ(&word, core.callerWord);
        DDS_TopicQos back = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_initialize(&back));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_from_presentation_qos(&back, &core));
        DDS_TopicQos expected = DDS_TopicQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_initialize(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&expected, &qos));
        expectTopic(expected);
        const bool same = DDS_TopicQos_equals(&expected, &back) && expected.builtin == back.builtin;
        EXPECT_TRUE(same) << "seed " << GetParam().seed << " step " << step << "\nexpected\n"
                          << saved([&](QELXMLSaveContext *c) { DDS_TopicQos_save(&expected, nullptr, c); }) << "back\n"
                          << saved([&](QELXMLSaveContext *c) { DDS_TopicQos_save(&back, nullptr, c); });
        DDS_TopicQos_finalize(&expected);
        DDS_TopicQos_finalize(&back);
        DDS_TopicQos_finalize(&qos);
        if (!same) {
            return;
        }
    }
}

/* Partition names as the core's comma-joined text can carry them: no comma, none empty. */
void drawPartition(QosRandom &r, DDS_PartitionQosPolicy &p)
{
    static const std::vector<DDS_Long> COUNTS = {0, 1, 2, 5};
    DDS_Long count = r.pick(COUNTS);
    DDS_StringSeq_ensure_length(&p.name, count, count);
    for (DDS_Long i = 0; i < count; ++i) {
        std::string name = "q" + r.text(8);
        for (char &c : name) {
            if (c == ',') {
                c = ';';
            }
        }
        *DDS_StringSeq_get_reference(&p.name, i) = DDS_String_dup(name.c_str());
    }
}

void drawThread(QosRandom &r, DDS_ThreadSettings_t &t)
{
    static const std::vector<DDS_UnsignedLong> MASKS = {0u, 1u, 3u, 0x7Fu, 0xFFFFFFFFu};
    t.mask = r.pick(MASKS);
    t.priority = r.count();
    t.stack_size = r.count();
    DDS_Long cpus = (DDS_Long)r.below(4);
    DDS_LongSeq_ensure_length(&t.cpu_list, cpus, cpus);
    for (DDS_Long i = 0; i < cpus; ++i) {
        *DDS_LongSeq_get_reference(&t.cpu_list, i) = (DDS_Long)r.below(64);
    }
    t.cpu_rotation = (DDS_ThreadSettingsCpuRotationKind)r.below(2);
}

/* The core keeps a set of CPUs: the list comes back ascending without repeats, and an empty set has no rotation. */
void expectThread(DDS_ThreadSettings_t &t)
{
    std::vector<DDS_Long> cpus(t.cpu_list.contiguous_buffer, t.cpu_list.contiguous_buffer + t.cpu_list.length);
    std::sort(cpus.begin(), cpus.end());
    cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
    DDS_LongSeq_ensure_length(&t.cpu_list, (DDS_Long)cpus.size(), (DDS_Long)cpus.size());
    for (size_t i = 0; i < cpus.size(); ++i) {
        *DDS_LongSeq_get_reference(&t.cpu_list, (DDS_Long)i) = cpus[i];
    }
    if (cpus.empty()) {
        t.cpu_rotation = DDS_THREAD_SETTINGS_CPU_NO_ROTATION;
    }
}

template <typename GroupQos>
void drawGroup(QosRandom &r, GroupQos &q, DDS_EntityNameQosPolicy &name)
{
    q.presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)r.below(4);
    q.presentation.coherent_access = r.boolean();
    q.presentation.ordered_access = r.boolean();
    drawPartition(r, q.partition);
    QosRandom_setOctets(&q.group_data.value, r.octets(64));
    q.entity_factory.autoenable_created_entities = r.boolean();
    name.name = QosRandom_nameOrNull(r);
    name.role_name = QosRandom_nameOrNull(r);
}

void drawPublisher(QosRandom &r, DDS_PublisherQos &q)
{
    drawGroup(r, q, q.publisher_name);
    DDS_AsynchronousPublisherQosPolicy &a = q.asynchronous_publisher;
    a.disable_asynchronous_write = r.boolean();
    drawThread(r, a.thread);
    a.disable_asynchronous_batch = r.boolean();
    drawThread(r, a.asynchronous_batch_thread);
    a.asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)r.below(2);
    a.disable_topic_query_publication = r.boolean();
    drawThread(r, a.topic_query_publication_thread);
    q.builtin = r.boolean();
}

void drawSubscriber(QosRandom &r, DDS_SubscriberQos &q)
{
    drawGroup(r, q, q.subscriber_name);
    q.builtin = r.boolean();
}

bool sameNames(const DDS_EntityNameQosPolicy &left, const DDS_EntityNameQosPolicy &right)
{
    return DDS_EntityNameQosPolicy_equals(&left, &right) == DDS_BOOLEAN_TRUE;
}

std::string namesText(const DDS_EntityNameQosPolicy &p)
{
    return std::string(p.name ? p.name : "(null)") + " / " + (p.role_name ? p.role_name : "(null)");
}

void expectPublisher(DDS_PublisherQos &q)
{
    expectThread(q.asynchronous_publisher.thread);
    expectThread(q.asynchronous_publisher.asynchronous_batch_thread);
    expectThread(q.asynchronous_publisher.topic_query_publication_thread);
}

void expectSubscriber(DDS_SubscriberQos &) {}

/* What the publisher and subscriber runs need of their group kind; the run itself is one. */
template <typename Qos, typename Core>
struct GroupQosKind {
    const Qos &defaults;
    DDS_EntityNameQosPolicy Qos::*name;
    /* The subscriber's flag is carried, not consulted. */
    bool builtinMarks;
    DDS_ReturnCode_t (*initialize)(Qos *);
    void (*draw)(QosRandom &, Qos &);
    DDS_ReturnCode_t (*setup)(Qos *, Core *, DDS_Long);
    DDS_ReturnCode_t (*to)(const Qos *, DDS_Long, Core *, const char *);
    DDS_ReturnCode_t (*from)(Qos *, const Core *);
    DDS_ReturnCode_t (*copy)(Qos *, const Qos *);
    void (*expect)(Qos &);
    DDS_Boolean (*equals)(const Qos *, const Qos *);
    void (*save)(const Qos *, const Qos *, QELXMLSaveContext *);
    DDS_ReturnCode_t (*cleanup)(Core *);
    DDS_ReturnCode_t (*finalize)(Qos *);
};

const GroupQosKind<DDS_PublisherQos, PRESPsWriterGroupProperty> PUBLISHER_QOS_KIND = {
    DDS_PUBLISHER_QOS_DEFAULT,
    &DDS_PublisherQos::publisher_name,
    true,
    DDS_PublisherQos_initialize,
    drawPublisher,
    DDS_PublisherQos_setup_presentation_qosI,
    DDS_PublisherQos_to_presentation_qos,
    DDS_PublisherQos_from_presentation_qos,
    DDS_PublisherQos_copy,
    expectPublisher,
    DDS_PublisherQos_equals,
    DDS_PublisherQos_save,
    DDS_PublisherQos_cleanup_presentation_qosI,
    DDS_PublisherQos_finalize,
};

const GroupQosKind<DDS_SubscriberQos, PRESPsReaderGroupProperty> SUBSCRIBER_QOS_KIND = {
    DDS_SUBSCRIBER_QOS_DEFAULT,
    &DDS_SubscriberQos::subscriber_name,
    false,
    DDS_SubscriberQos_initialize,
    drawSubscriber,
    DDS_SubscriberQos_setup_presentation_qosI,
    DDS_SubscriberQos_to_presentation_qos,
    DDS_SubscriberQos_from_presentation_qos,
    DDS_SubscriberQos_copy,
    expectSubscriber,
    DDS_SubscriberQos_equals,
    DDS_SubscriberQos_save,
    DDS_SubscriberQos_cleanup_presentation_qosI,
    DDS_SubscriberQos_finalize,
};

template <typename Qos, typename Core>
void groupComesBackFromItsCoreRecord(const GroupQosKind<Qos, Core> &kind, uint32_t seed)
{
    QosRandom random(seed);
    for (int step = 0; step < CONVERSION_STEPS; ++step) {
        Qos qos = kind.defaults;
        ASSERT_EQ(DDS_RETCODE_OK, kind.initialize(&qos));
        kind.draw(random, qos);
        Qos back = kind.defaults;
        ASSERT_EQ(DDS_RETCODE_OK, kind.initialize(&back));
        Core core = {};
        /* The layout the entity layer uses: core names and the group data room set up first. */
        ASSERT_EQ(DDS_RETCODE_OK, kind.setup(&back, &core, 64));
        char partition[512];
        core.partition.buffer = partition;
        core.partition.maximum = (DDS_Long)sizeof(partition);
        ASSERT_EQ(DDS_RETCODE_OK, kind.to(&qos, 7, &core, "group"));
        EXPECT_EQ(kind.builtinMarks && qos.builtin ? 1 : 7, core.builtinMarker);
        ASSERT_EQ(DDS_RETCODE_OK, kind.from(&back, &core));
        Qos expected = kind.defaults;
        ASSERT_EQ(DDS_RETCODE_OK, kind.initialize(&expected));
        ASSERT_EQ(DDS_RETCODE_OK, kind.copy(&expected, &qos));
        expected.builtin = DDS_BOOLEAN_FALSE;
        kind.expect(expected);
        const bool same = kind.equals(&expected, &back) && expected.builtin == back.builtin &&
                          sameNames(expected.*kind.name, back.*kind.name);
        EXPECT_TRUE(same) << "seed " << seed << " step " << step << "\nexpected " << namesText(expected.*kind.name)
                          << "\n"
                          << saved([&](QELXMLSaveContext *c) { kind.save(&expected, nullptr, c); }) << "back "
                          << namesText(back.*kind.name) << "\n"
                          << saved([&](QELXMLSaveContext *c) { kind.save(&back, nullptr, c); });
        kind.cleanup(&core);
        kind.finalize(&expected);
        kind.finalize(&back);
        kind.finalize(&qos);
        if (!same) {
            return;
        }
    }
}

TEST_P(QosPropertyConversion, PublisherComesBackFromItsCoreRecord)
{
    groupComesBackFromItsCoreRecord(PUBLISHER_QOS_KIND, GetParam().seed);
}

TEST_P(QosPropertyConversion, SubscriberComesBackFromItsCoreRecord)
{
    groupComesBackFromItsCoreRecord(SUBSCRIBER_QOS_KIND, GetParam().seed);
}

/* The time-based filter's own arithmetic, as its conversion rules give it. */
DDS_Duration_t throughFilterTime(DDS_Duration_t d)
{
    const uint64_t factor = 0x89705F41ull;
    const uint32_t fraction = (uint32_t)(((uint64_t)d.nanosec * factor) >> 29);
    uint64_t nanosec = ((uint64_t)fraction << 29) / factor;
    if (fraction != 0 && fraction != (uint32_t)factor) {
        nanosec += 1;
    }
    DDS_Duration_t back = {d.sec, (DDS_UnsignedLong)nanosec};
    if (nanosec >= 1000000000ull && d.sec != DDS_DURATION_INFINITE_SEC) {
        back.nanosec = (DDS_UnsignedLong)(nanosec - 1000000000ull);
        back.sec = d.sec + 1;
    }
    return back;
}

TEST_P(QosPropertyConversion, ReaderOnlyPoliciesComeBackFromTheirCoreRecords)
{
    QosRandom random(GetParam().seed);
    for (int step = 0; step < CONVERSION_STEPS; ++step) {
        DDS_TimeBasedFilterQosPolicy filter = {anyDuration(random)};
        PRESTimeBasedFilterQosPolicy coreFilter = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TimeBasedFilterQosPolicy_to_presentation_qos_policy(&filter, &coreFilter));
        DDS_TimeBasedFilterQosPolicy filterBack = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(&filterBack, &coreFilter));
        const DDS_Duration_t want = throughFilterTime(filter.minimum_separation);
        ASSERT_TRUE(want.sec == filterBack.minimum_separation.sec &&
                    want.nanosec == filterBack.minimum_separation.nanosec)
            << "seed " << GetParam().seed << " step " << step << ": " << filter.minimum_separation.sec << " s "
            << filter.minimum_separation.nanosec << " ns came back as " << filterBack.minimum_separation.sec << " s "
            << filterBack.minimum_separation.nanosec << " ns";

        DDS_TypeConsistencyEnforcementQosPolicy consistency = {(DDS_TypeConsistencyKind)random.below(3),
                                                               random.boolean(),
                                                               random.boolean(),
                                                               random.boolean(),
                                                               random.boolean(),
                                                               random.boolean(),
                                                               random.boolean()};
        const DDS_Boolean encapsulations = random.boolean();
        PRESTypeConsistencyEnforcementQosPolicy coreConsistency = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(
                                      &consistency, &coreConsistency, encapsulations));
        DDS_TypeConsistencyEnforcementQosPolicy consistencyBack = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeConsistencyEnforcementQosPolicy_from_presentation_qos_policy(
                                      &consistencyBack, &coreConsistency));
        DDS_TypeConsistencyEnforcementQosPolicy wanted = consistency;
        if (wanted.kind == DDS_AUTO_TYPE_COERCION) {
            wanted.kind = encapsulations ? DDS_DISALLOW_TYPE_COERCION : DDS_ALLOW_TYPE_COERCION;
        }
        ASSERT_TRUE(DDS_TypeConsistencyEnforcementQosPolicy_equals(&wanted, &consistencyBack))
            << "seed " << GetParam().seed << " step " << step << ": kind " << consistency.kind << " came back as "
            << consistencyBack.kind;
    }
}

const ConversionConfig CONVERSION_CONFIGS[] = {
    {"s1", 1u}, {"s3", 3u}, {"s11", 11u}, {"s97", 97u}, {"s4099", 4099u},
};

INSTANTIATE_TEST_SUITE_P(Seeds, QosPropertyConversion, ::testing::ValuesIn(CONVERSION_CONFIGS),
                         [](const ::testing::TestParamInfo<ConversionConfig> &info) { return info.param.name; });

} // namespace
