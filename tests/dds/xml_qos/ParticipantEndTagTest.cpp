#include "QosProfileHarness.h"

#include "osapi/Heap.h"

namespace {

using ParticipantEndTag = QosProfileHarness;

struct TzopMarkerCase {
    const char *value;
    bool handled; /* dropped, with the check's messages */
};

/* Only the marker the discovery settings leave ("1") is checked and dropped; another value is a user's property. */
TEST_F(ParticipantEndTag, TheInternalTzopMarkerIsDroppedWithAWarningWhenThePluginIsIncomplete)
{
    static const TzopMarkerCase cases[] = {{"1", true}, {"0", false}, {"", false}};
    for (const TzopMarkerCase &c : cases) {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseLibrary("<participant_qos name=\"P\"/>\n")) << log_.text();
        log_.clear();
        DDS_XMLQos *participant = element("L::P");
        DDS_PropertyQosPolicy *properties = &DDS_XMLQos_value(participant)->participant.property;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(properties, "QEL_DDS_isTzopEnabled", c.value,
                                                                           DDS_BOOLEAN_FALSE));
        QELXMLContext context = {};
        DDS_XMLQos_on_end_tag(&participant->base, "participant_qos", "", &context);
        EXPECT_EQ(0, context.error) << c.value;
        /* The finished element keeps its value frozen: the record is made again. */
        properties = &DDS_XMLQos_value(participant)->participant.property;
        EXPECT_EQ(c.handled, log_.contains("Error when getting the Participant Properties")) << c.value << log_.text();
        EXPECT_EQ(c.handled,
                  log_.contains("Warning: TZOP is set as Builtin Discovery Plugin but it is not correctly configured."))
            << c.value;
        EXPECT_EQ(c.handled,
                  nullptr == DDS_PropertyQosPolicyHelper_lookup_property(properties, "QEL_DDS_isTzopEnabled"))
            << c.value;
    }
}

TEST_F(ParticipantEndTag, StronglyTypedPropertiesJoinThePropertiesAndTravelToHeirs)
{
    ASSERT_TRUE(parseLibrary("<participant_qos name=\"B\"/>\n")) << log_.text();
    DDS_XMLQos *base = element("L::B");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(
                                  DDS_XMLQos_stronglyTypedProperties(base),
                                  "dds.transport.UDPv4.builtin.parent.message_size_max", "9000", DDS_BOOLEAN_FALSE));
    QELXMLContext context = {};
    DDS_XMLQos_on_end_tag(&base->base, "participant_qos", "", &context);
    EXPECT_EQ(0, context.error);
    DDS_Property_t *asserted = DDS_PropertyQosPolicyHelper_lookup_property(
        &DDS_XMLQos_value(base)->participant.property, "dds.transport.UDPv4.builtin.parent.message_size_max");
    ASSERT_NE(nullptr, asserted);
    EXPECT_STREQ("9000", asserted->value);
    ASSERT_GT(DDS_XMLQos_modificationEntryCount(base), 0);
    const DDS_XMLQosModificationEntry *entry =
        DDS_XMLQos_modificationEntryAt(base, DDS_XMLQos_modificationEntryCount(base) - 1);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ, entry->copyKind);

    DDS_XMLQos *heir = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&heir, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(heir, "participant_qos", 1));
    DDS_XMLObjectNodeList list;
    REDAInlineList_init(&list);
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&base->base);
    REDAInlineList_addNodeToBackEA(&list, &node->node);
    EXPECT_TRUE(DDS_XMLQos_applyModificationChanges(heir, &list));
    DDS_XMLObjectNodeList_finalize(&list);
    EXPECT_NE(nullptr,
              DDS_PropertyQosPolicyHelper_lookup_property(&DDS_XMLQos_value(heir)->participant.property,
                                                          "dds.transport.UDPv4.builtin.parent.message_size_max"));
    DDS_XMLQos_finalizeQosOnly(heir);
    QELOsapiHeap_freeStructure(heir);
}

TEST_F(ParticipantEndTag, AsynchronousPublisherInsideDiscoveryConfigIsAField)
{
    DDS_XMLQos *participant = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&participant, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(participant, "participant_qos", 1));
    static const char *none[] = {nullptr};
    QELXMLContext context = {};
    DDS_XMLQos_on_start_tag(&participant->base, "discovery_config", none, &context);
    DDS_XMLQos_on_start_tag(&participant->base, "asynchronous_publisher", none, &context);
    EXPECT_EQ(0, context.error) << log_.text();
    EXPECT_EQ(57, participant->elementCodes[2]);
    EXPECT_EQ(1011, participant->policyId);
    DDS_XMLQos_on_end_tag(&participant->base, "asynchronous_publisher", "", &context);
    EXPECT_EQ(1011, participant->policyId); /* discovery_config goes on */
    DDS_XMLQos_on_end_tag(&participant->base, "discovery_config", "", &context);
    EXPECT_EQ(0, participant->policyId);
    DDS_XMLQos_finalizeQosOnly(participant);
    QELOsapiHeap_freeStructure(participant);
}

} // namespace
