#include "QosProfileHarness.h"

#include <stddef.h>
#include <string.h>

#include <vector>

#include "dds/infrastructure/String.h"
#include "dds/qos/Publishing.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "osapi/Heap.h"

namespace {

/* A writer element outside any tree, holding the library defaults. */
class ScratchWriter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&element_, struct DDS_XMLQos));
        ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(element_, "datawriter_qos", 1));
    }
    void TearDown() override
    {
        DDS_XMLQosModificationEntryList_finalize(element_);
        DDS_XMLQos_finalizeQosOnly(element_);
        QELOsapiHeap_freeStructure(element_);
    }
    const DDS_XMLQosModificationEntry *lastEntry() const
    {
        int32_t count = DDS_XMLQos_modificationEntryCount(element_);
        return count > 0 ? DDS_XMLQos_modificationEntryAt(element_, count - 1) : nullptr;
    }
    int entryCount() const { return DDS_XMLQos_modificationEntryCount(element_); }

    QosLogCapture log_;
    QELXMLContext context_ = {};
    DDS_XMLQos *element_ = nullptr;
};

TEST_F(ScratchWriter, PositionsAreKeptAtFullWidthAndFieldsOutsideTheValueAreRefused)
{
    uint32_t size = (uint32_t)sizeof(DDS_DataWriterQos);
    element_->policyOffset = size - 4;
    EXPECT_TRUE(DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, element_, 4, 0));
    EXPECT_EQ(size - 4, lastEntry()->position);
    /* One byte past the end, and a sum past 65535 that a 16-bit position would wrap onto an early field. */
    EXPECT_FALSE(DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, element_, 4, 1));
    element_->policyOffset = 65535;
    EXPECT_FALSE(DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, element_, 4, 5));
    EXPECT_EQ(1, entryCount());
    EXPECT_TRUE(log_.contains("failed to create an XML modification entry"));
}

TEST_F(ScratchWriter, ManyEntriesAreKeptInOrderThroughGrowthAndTrimming)
{
    /* Enough entries for the block to grow many times; a refused one in between records nothing. */
    const uint32_t size = (uint32_t)sizeof(DDS_DataWriterQos);
    const int count = 1000;
    for (int i = 0; i < count; ++i) {
        uint8_t kind = (uint8_t)(i % DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ);
        ASSERT_TRUE(
            DDS_XMLQos_createModificationEntry(kind, element_, (uint32_t)(i % 8), (uint32_t)(i * 7) % (size - 8)));
        if (i == 500) {
            EXPECT_FALSE(DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, element_, 4, size));
        }
    }
    auto expectAll = [&](int expected) {
        ASSERT_EQ(expected, entryCount());
        for (int i = 0; i < expected; ++i) {
            const DDS_XMLQosModificationEntry *entry = DDS_XMLQos_modificationEntryAt(element_, i);
            ASSERT_EQ((uint32_t)(i * 7) % (size - 8), entry->position) << i;
            ASSERT_EQ((uint32_t)(i % 8), entry->size) << i;
            ASSERT_EQ(i % DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ, entry->copyKind) << i;
        }
    };
    expectAll(count);
    DDS_XMLQosModificationEntryList_trim(element_);
    expectAll(count);
    /* Recording goes on after the room was given back (a reopened element). */
    ASSERT_TRUE(DDS_XMLQos_createModificationEntry((uint8_t)(count % DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ),
                                                   element_, (uint32_t)(count % 8),
                                                   (uint32_t)(count * 7) % (size - 8)));
    expectAll(count + 1);
}

/* Writer elements made as the parser makes them, each read (recording) until its reading is released. */
class ElementsBeingRead : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (DDS_XMLQos *element : elements_) {
            DDS_XMLQos_releaseReading(element);
            DDS_XMLQosModificationEntryList_finalize(element);
            DDS_XMLQos_finalizeQosOnly(element);
            QELOsapiHeap_freeStructure(element);
        }
    }
    DDS_XMLQos *startReading()
    {
        DDS_XMLQos *element = nullptr;
        if (QELOsapiHeap_allocateStructure(&element, struct DDS_XMLQos) == nullptr ||
            !DDS_XMLQos_initializeQosOnly(element, "datawriter_qos", 1)) {
            ADD_FAILURE() << "element not made";
            return nullptr;
        }
        elements_.push_back(element);
        EXPECT_NE(nullptr, DDS_XMLQos_makeReading(element));
        return element;
    }
    /* Entry i of an element marked by seed, at a position of its own. */
    static uint32_t positionOf(int seed, int i) { return (uint32_t)((seed * 131 + i * 4) % 1200); }
    static void record(DDS_XMLQos *element, int seed, int from, int to)
    {
        for (int i = from; i < to; ++i) {
            ASSERT_TRUE(DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, element, 4, positionOf(seed, i)));
        }
    }
    static void expectEntries(const DDS_XMLQos *element, int seed, int count)
    {
        ASSERT_EQ(count, DDS_XMLQos_modificationEntryCount(element));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(positionOf(seed, i), DDS_XMLQos_modificationEntryAt(element, i)->position) << seed << " " << i;
        }
    }

    std::vector<DDS_XMLQos *> elements_;
};

TEST_F(ElementsBeingRead, EachKeepsItsOwnEntriesWhileOthersRecordBeforeAndAfter)
{
    /* Two elements recording at once, one past any first room; then more after the first is done. */
    DDS_XMLQos *first = startReading();
    DDS_XMLQos *second = startReading();
    ASSERT_NE(nullptr, second);
    record(first, 1, 0, 3);
    record(second, 2, 0, 5);
    record(first, 1, 3, 300);
    DDS_XMLQos_releaseReading(first);
    expectEntries(first, 1, 300);
    record(second, 2, 5, 9);
    DDS_XMLQos *third = startReading();
    ASSERT_NE(nullptr, third);
    record(third, 3, 0, 40);
    expectEntries(first, 1, 300);
    DDS_XMLQos_releaseReading(second);
    DDS_XMLQos_releaseReading(third);
    expectEntries(second, 2, 9);
    expectEntries(third, 3, 40);
    /* A reopened element goes on after its entries. */
    ASSERT_NE(nullptr, DDS_XMLQos_makeReading(first));
    record(first, 1, 300, 310);
    DDS_XMLQos_releaseReading(first);
    expectEntries(first, 1, 310);
}

TEST_F(ElementsBeingRead, OneFinalizedWhileReadLeavesTheNextItsEntries)
{
    DDS_XMLQos *gone = startReading();
    ASSERT_NE(nullptr, gone);
    record(gone, 4, 0, 20);
    DDS_XMLQosModificationEntryList_finalize(gone);
    EXPECT_EQ(0, DDS_XMLQos_modificationEntryCount(gone));
    DDS_XMLQos *next = startReading();
    ASSERT_NE(nullptr, next);
    record(next, 5, 0, 70);
    /* Nothing recorded stays empty once read. */
    DDS_XMLQos *empty = startReading();
    ASSERT_NE(nullptr, empty);
    DDS_XMLQos_releaseReading(empty);
    DDS_XMLQos_releaseReading(next);
    expectEntries(next, 5, 70);
    expectEntries(empty, 0, 0);
}

TEST_F(ScratchWriter, AnInvalidEnumeratorKeepsTheFieldButIsRecorded)
{
    DDS_XMLQos_value(element_)->datawriter.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_XMLQos_onEndHistoryElement(element_, "kind", "KEEP_MOST", &context_);
    EXPECT_EQ(1, context_.error);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, DDS_XMLQos_value(element_)->datawriter.history.kind);
    ASSERT_EQ(1, entryCount());
    EXPECT_EQ(offsetof(DDS_DataWriterQos, history) + offsetof(DDS_HistoryQosPolicy, kind), lastEntry()->position);
    EXPECT_EQ(4u, lastEntry()->size);
    EXPECT_TRUE(log_.contains("DDS_XMLQos_onEndHistoryElement:Parse error at line 0: The value associated to the tag "
                              "'kind' is not valid"))
        << log_.text();
}

TEST_F(ScratchWriter, ARejectedNumberStoresZeroAndRecordsNothing)
{
    DDS_XMLQos_value(element_)->datawriter.history.depth = 5;
    DDS_XMLQos_onEndHistoryElement(element_, "depth", "abc", &context_);
    EXPECT_EQ(0, DDS_XMLQos_value(element_)->datawriter.history.depth);
    EXPECT_EQ(0, entryCount());
    /* Outside a parse the short form is used. */
    EXPECT_TRUE(log_.contains("Parse error: integer expected")) << log_.text();
}

TEST_F(ScratchWriter, ADurationHalfOutsideItsElementIsNoField)
{
    element_->depth = 1;
    DDS_XMLQos_onEndDestinationOrderElement(element_, "sec", "1", &context_);
    EXPECT_EQ(1, context_.error);
    EXPECT_EQ(0, entryCount());
    EXPECT_TRUE(log_.contains("Parse error at line 0: field does not exist in qos policy")) << log_.text();
}

TEST_F(ScratchWriter, TopicEntriesMapOntoTheEndpointsPoliciesOnly)
{
    DDS_XMLQosModificationEntry reliability = {};
    reliability.position = (uint32_t)(offsetof(DDS_TopicQos, reliability) + offsetof(DDS_ReliabilityQosPolicy, kind));
    reliability.size = 4;
    DDS_XMLQosCopyRequest request = {};
    ASSERT_TRUE(DDS_XMLQos_mapTopicModification(&reliability, &request, DDS_XML_DATAWRITER_QOS));
    EXPECT_EQ(reliability.position, request.sourcePosition);
    EXPECT_EQ(offsetof(DDS_DataWriterQos, reliability), request.targetPosition);
    EXPECT_EQ(4u, request.size);

    DDS_XMLQosModificationEntry topicData = {};
    topicData.position = (uint32_t)offsetof(DDS_TopicQos, topic_data);
    topicData.size = (uint32_t)sizeof(DDS_OctetSeq);
    EXPECT_FALSE(DDS_XMLQos_mapTopicModification(&topicData, &request, DDS_XML_DATAWRITER_QOS));

    DDS_XMLQosModificationEntry lifespan = {};
    lifespan.position = (uint32_t)offsetof(DDS_TopicQos, lifespan);
    lifespan.size = 4;
    EXPECT_TRUE(DDS_XMLQos_mapTopicModification(&lifespan, &request, DDS_XML_DATAWRITER_QOS));
    EXPECT_FALSE(DDS_XMLQos_mapTopicModification(&lifespan, &request, DDS_XML_DATAREADER_QOS));
}

using ReplayOfEntries = QosProfileHarness;

TEST_F(ReplayOfEntries, AReplayedStringLeavesTheSharedDefaultNameAlone)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"A\"/>\n"));
    DDS_XMLQos *source = element("L::A");
    ASSERT_NE(nullptr, source);
    char **name = &DDS_XMLQos_value(source)->datawriter.publish_mode.flow_controller_name;
    /* The element holds its own copy of the default name, unless it points at the library's. */
    if (*name != DDS_DEFAULT_FLOW_CONTROLLER_NAME) {
        DDS_String_free(*name);
    }
    *name = DDS_String_dup("custom");
    ASSERT_TRUE(DDS_XMLQos_recordField(source, name, sizeof(*name), DDS_XML_QOS_COPY_STRING));
    /* A zero-size plain entry copies nothing. */
    ASSERT_TRUE(
        DDS_XMLQos_recordField(source, &DDS_XMLQos_value(source)->datawriter.history.depth, 0, DDS_XML_QOS_COPY_FIELD));
    DDS_XMLQos_value(source)->datawriter.history.depth = 99;

    DDS_XMLQos *target = nullptr;
    ASSERT_NE(nullptr, QELOsapiHeap_allocateStructure(&target, struct DDS_XMLQos));
    ASSERT_TRUE(DDS_XMLQos_initializeQosOnly(target, "writer_qos", 1));
    ASSERT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, DDS_XMLQos_value(target)->datawriter.publish_mode.flow_controller_name);

    DDS_XMLObjectNodeList list;
    REDAInlineList_init(&list);
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(&source->base);
    REDAInlineList_addNodeToBackEA(&list, &node->node);
    EXPECT_TRUE(DDS_XMLQos_applyModificationChanges(target, &list));
    DDS_XMLObjectNodeList_finalize(&list);

    EXPECT_STREQ("custom", DDS_XMLQos_value(target)->datawriter.publish_mode.flow_controller_name);
    EXPECT_NE(*name, DDS_XMLQos_value(target)->datawriter.publish_mode.flow_controller_name);
    EXPECT_STREQ("DDS_DEFAULT_FLOW_CONTROLLER_NAME", DDS_DEFAULT_FLOW_CONTROLLER_NAME);
    EXPECT_EQ(1, DDS_XMLQos_value(target)->datawriter.history.depth);
    DDS_XMLQos_finalizeQosOnly(target);
    QELOsapiHeap_freeStructure(target);
}

TEST_F(ReplayOfEntries, AnAncestorOfAnotherKindStopsTheReplay)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"/>\n<datawriter_qos name=\"W\"/>\n"));
    DDS_XMLObjectNodeList list;
    REDAInlineList_init(&list);
    DDS_XMLObjectNode *node = DDS_XMLObjectNode_new(find("L::R"));
    REDAInlineList_addNodeToBackEA(&list, &node->node);
    EXPECT_FALSE(DDS_XMLQos_applyModificationChanges(element("L::W"), &list));
    DDS_XMLObjectNodeList_finalize(&list);
    EXPECT_TRUE(log_.contains("!copy changes from datareader_qos to datawriter_qos")) << log_.text();
    EXPECT_TRUE(log_.contains("!failure in resolving multiple inheritance"));
}

} // namespace
