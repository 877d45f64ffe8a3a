#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StandardPolicies.h"

namespace {

/* One policy value saved with a base (or none). */
using PolicySave = std::function<void(bool withBase, QELXMLSaveContext *)>;

template <typename P>
PolicySave saving(const P &value, void (*save)(const P *, const P *, QELXMLSaveContext *))
{
    return [value, save](bool withBase, QELXMLSaveContext *c) { save(&value, withBase ? &value : nullptr, c); };
}

std::string saved(const PolicySave &save, bool withBase)
{
    SavedText result = saveAllWays([&](QELXMLSaveContext *c) { save(withBase, c); });
    EXPECT_TRUE(result.consistent);
    EXPECT_EQ(0, result.error);
    return result.text;
}

const DDS_WriterDataLifecycleQosPolicy WRITER_LIFECYCLE = {DDS_BOOLEAN_TRUE, DDS_DURATION_INFINITE, {5, 0u}};
const DDS_ReaderDataLifecycleQosPolicy READER_LIFECYCLE = {DDS_DURATION_INFINITE, {1, 2u}, DDS_DURATION_ZERO};

void saveWriterLifecycle(const DDS_WriterDataLifecycleQosPolicy *self, const DDS_WriterDataLifecycleQosPolicy *base,
                         QELXMLSaveContext *c)
{
    DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", self, base, c);
}

} // namespace

TEST(StandardPoliciesSave, DefaultsWithoutBaseAndNothingAgainstThemselves)
{
    const struct {
        const char *name;
        PolicySave save;
        const char *expected;
    } rows[] = {
        {"durability", saving<DDS_DurabilityQosPolicy>(DDS_DURABILITY_QOS_POLICY_DEFAULT, DDS_DurabilityQosPolicy_save),
         "<durability>\n    <kind>VOLATILE_DURABILITY_QOS</kind>\n"
         "    <direct_communication>true</direct_communication>\n</durability>\n"},
        {"durability_service",
         saving<DDS_DurabilityServiceQosPolicy>(DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT,
                                                DDS_DurabilityServiceQosPolicy_save),
         "<durability_service>\n    <history_kind>KEEP_LAST_HISTORY_QOS</history_kind>\n"
         "    <history_depth>1</history_depth>\n    <max_samples>LENGTH_UNLIMITED</max_samples>\n"
         "    <max_instances>LENGTH_UNLIMITED</max_instances>\n"
         "    <max_samples_per_instance>LENGTH_UNLIMITED</max_samples_per_instance>\n</durability_service>\n"},
        {"deadline", saving<DDS_DeadlineQosPolicy>({DDS_DURATION_INFINITE}, DDS_DeadlineQosPolicy_save),
         "<deadline>\n    <period>\n        <sec>DURATION_INFINITE_SEC</sec>\n"
         "        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n    </period>\n</deadline>\n"},
        {"latency_budget", saving<DDS_LatencyBudgetQosPolicy>({DDS_DURATION_ZERO}, DDS_LatencyBudgetQosPolicy_save),
         "<latency_budget>\n    <duration>\n        <sec>0</sec>\n        <nanosec>0</nanosec>\n"
         "    </duration>\n</latency_budget>\n"},
        {"liveliness", saving<DDS_LivelinessQosPolicy>(DDS_LIVELINESS_QOS_POLICY_DEFAULT, DDS_LivelinessQosPolicy_save),
         "<liveliness>\n    <kind>AUTOMATIC_LIVELINESS_QOS</kind>\n    <lease_duration>\n"
         "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
         "    </lease_duration>\n    <assertions_per_lease_duration>3</assertions_per_lease_duration>\n"
         "</liveliness>\n"},
        {"destination_order",
         saving<DDS_DestinationOrderQosPolicy>(DDS_DESTINATION_ORDER_QOS_POLICY_DEFAULT,
                                               DDS_DestinationOrderQosPolicy_save),
         "<destination_order>\n    <kind>BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS</kind>\n"
         "    <scope>INSTANCE_SCOPE_DESTINATIONORDER_QOS</scope>\n    <source_timestamp_tolerance>\n"
         "        <sec>30</sec>\n        <nanosec>0</nanosec>\n    </source_timestamp_tolerance>\n"
         "</destination_order>\n"},
        {"history", saving<DDS_HistoryQosPolicy>(DDS_HISTORY_QOS_POLICY_DEFAULT, DDS_HistoryQosPolicy_save),
         "<history>\n    <kind>KEEP_LAST_HISTORY_QOS</kind>\n    <depth>1</depth>\n"
         "    <refilter>NONE_REFILTER_QOS</refilter>\n</history>\n"},
        {"resource_limits",
         saving<DDS_ResourceLimitsQosPolicy>(DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT, DDS_ResourceLimitsQosPolicy_save),
         "<resource_limits>\n    <max_samples>LENGTH_UNLIMITED</max_samples>\n"
         "    <max_instances>LENGTH_UNLIMITED</max_instances>\n"
         "    <max_samples_per_instance>LENGTH_UNLIMITED</max_samples_per_instance>\n"
         "    <initial_samples>32</initial_samples>\n    <initial_instances>32</initial_instances>\n"
         "    <instance_hash_buckets>1</instance_hash_buckets>\n</resource_limits>\n"},
        {"transport_priority",
         saving<DDS_TransportPriorityQosPolicy>({-2}, DDS_TransportPriorityQosPolicy_save),
         "<transport_priority>\n    <value>-2</value>\n</transport_priority>\n"},
        {"lifespan", saving<DDS_LifespanQosPolicy>({{7, 8u}}, DDS_LifespanQosPolicy_save),
         "<lifespan>\n    <duration>\n        <sec>7</sec>\n        <nanosec>8</nanosec>\n    </duration>\n"
         "</lifespan>\n"},
        {"ownership", saving<DDS_OwnershipQosPolicy>(DDS_OWNERSHIP_QOS_POLICY_DEFAULT, DDS_OwnershipQosPolicy_save),
         "<ownership>\n    <kind>SHARED_OWNERSHIP_QOS</kind>\n</ownership>\n"},
        {"ownership_strength",
         saving<DDS_OwnershipStrengthQosPolicy>(DDS_OWNERSHIP_STRENGTH_QOS_POLICY_DEFAULT,
                                                DDS_OwnershipStrengthQosPolicy_save),
         "<ownership_strength>\n    <value>0</value>\n</ownership_strength>\n"},
        {"writer_data_lifecycle", saving<DDS_WriterDataLifecycleQosPolicy>(WRITER_LIFECYCLE, saveWriterLifecycle),
         "<writer_data_lifecycle>\n    <autodispose_unregistered_instances>true</autodispose_unregistered_instances>\n"
         "    <autopurge_disposed_instances_delay>\n        <sec>5</sec>\n        <nanosec>0</nanosec>\n"
         "    </autopurge_disposed_instances_delay>\n</writer_data_lifecycle>\n"},
        {"reader_data_lifecycle",
         saving<DDS_ReaderDataLifecycleQosPolicy>(READER_LIFECYCLE, DDS_ReaderDataLifecycleQosPolicy_save),
         "<reader_data_lifecycle>\n    <autopurge_nowriter_samples_delay>\n"
         "        <sec>DURATION_INFINITE_SEC</sec>\n        <nanosec>DURATION_INFINITE_NSEC</nanosec>\n"
         "    </autopurge_nowriter_samples_delay>\n    <autopurge_disposed_samples_delay>\n"
         "        <sec>1</sec>\n        <nanosec>2</nanosec>\n    </autopurge_disposed_samples_delay>\n"
         "    <autopurge_disposed_instances_delay>\n        <sec>0</sec>\n        <nanosec>0</nanosec>\n"
         "    </autopurge_disposed_instances_delay>\n</reader_data_lifecycle>\n"},
        {"time_based_filter",
         saving<DDS_TimeBasedFilterQosPolicy>(DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT,
                                              DDS_TimeBasedFilterQosPolicy_save),
         "<time_based_filter>\n    <minimum_separation>\n        <sec>0</sec>\n        <nanosec>0</nanosec>\n"
         "    </minimum_separation>\n</time_based_filter>\n"},
        {"presentation",
         saving<DDS_PresentationQosPolicy>(DDS_PRESENTATION_QOS_POLICY_DEFAULT, DDS_PresentationQosPolicy_save),
         "<presentation>\n    <access_scope>INSTANCE_PRESENTATION_QOS</access_scope>\n"
         "    <coherent_access>false</coherent_access>\n    <ordered_access>false</ordered_access>\n"
         "</presentation>\n"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.expected, saved(row.save, false)) << row.name;
        EXPECT_EQ("", saved(row.save, true)) << row.name;
    }
}

TEST(StandardPoliciesSave, DurabilityWritesItsKindOnlyWhenItDiffersFromTheBase)
{
    const DDS_DurabilityQosPolicy base = DDS_DURABILITY_QOS_POLICY_DEFAULT;
    const DDS_DurabilityQosPolicy policy = {DDS_VOLATILE_DURABILITY_QOS, DDS_BOOLEAN_FALSE};
    SavedText result = saveAllWays([&](QELXMLSaveContext *c) { DDS_DurabilityQosPolicy_save(&policy, &base, c); });
    EXPECT_TRUE(result.consistent);
    EXPECT_EQ("<durability>\n    <direct_communication>false</direct_communication>\n</durability>\n", result.text);
}

TEST(StandardPoliciesSave, UnnamedValuesNameTheirElementAndField)
{
    DDS_HistoryQosPolicy history = DDS_HISTORY_QOS_POLICY_DEFAULT;
    history.refilter = (DDS_RefilterQosPolicyKind)7;
    DDS_PresentationQosPolicy presentation = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    presentation.access_scope = (DDS_PresentationQosPolicyAccessScopeKind)-1;
    const struct {
        PolicySave save;
        const char *message;
    } rows[] = {
        {saving<DDS_HistoryQosPolicy>(history, DDS_HistoryQosPolicy_save),
         "found inconsistent entity history, field refilter\n"},
        {saving<DDS_PresentationQosPolicy>(presentation, DDS_PresentationQosPolicy_save),
         "found inconsistent entity presentation, field access_scope\n"},
    };
    for (const auto &row : rows) {
        LogCapture log;
        SavedText result = saveAllWays([&](QELXMLSaveContext *c) { row.save(false, c); });
        EXPECT_EQ(1, result.error);
        EXPECT_NE(std::string::npos, log.take().find(row.message)) << row.message;
    }
}
