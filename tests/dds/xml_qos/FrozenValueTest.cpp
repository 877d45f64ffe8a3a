#include "QosProfileHarness.h"
#include "RecordAgreement.h"

#include <string>
#include <vector>

#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml_qos/XMLQosI.h"

namespace {

using FrozenValue = QosProfileHarness;

const char *const kChain =
    "<qos_profile name=\"A\">\n"
    " <participant_qos><property><value>\n"
    "  <element><name>a.one</name><value>1</value></element>\n"
    " </value></property></participant_qos>\n"
    " <datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history>\n"
    "  <publication_name><name>writer.a</name></publication_name></datawriter_qos>\n"
    "</qos_profile>\n"
    "<qos_profile name=\"B\" base_name=\"A\">\n"
    " <participant_qos><property><value>\n"
    "  <element><name>b.two</name><value>2</value><propagate>true</propagate></element>\n"
    " </value></property></participant_qos>\n"
    " <datawriter_qos><deadline><period><sec>3</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>\n"
    "</qos_profile>\n"
    "<datawriter_qos name=\"W\" base_name=\"B\"><history><depth>7</depth></history></datawriter_qos>\n";

DDS_XMLQos *childOf(DDS_XMLQosProfile *profile, const char *tag)
{
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&profile->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        if (strcmp(QELXMLObject_getTagName(child), tag) == 0) {
            return DDS_XMLQos_narrow(child);
        }
    }
    return nullptr;
}

/* Finished elements, in profiles or not, keep no record; the record made again holds every value they read. */
TEST_F(FrozenValue, FinishedElementsAreFrozenAndGiveTheirValuesBack)
{
    ASSERT_TRUE(parseLibrary(kChain)) << log_.text();
    DDS_XMLQos *participant = childOf(profile("L::B"), "participant_qos");
    DDS_XMLQos *writer = childOf(profile("L::B"), "datawriter_qos");
    DDS_XMLQos *alone = element("L::W");
    for (DDS_XMLQos *frozen : {participant, writer, alone}) {
        ASSERT_NE(nullptr, frozen);
        EXPECT_EQ(nullptr, frozen->qos);
        EXPECT_NE(nullptr, frozen->frozen);
    }

    const DDS_DataWriterQos &own = DDS_XMLQos_value(alone)->datawriter;
    EXPECT_EQ(nullptr, alone->frozen);
    EXPECT_EQ(DDS_KEEP_ALL_HISTORY_QOS, own.history.kind);
    EXPECT_EQ(7, own.history.depth);
    EXPECT_EQ(3, own.deadline.period.sec);
    EXPECT_STREQ("writer.a", own.publication_name.name);

    DDS_PropertyQosPolicy *properties = &DDS_XMLQos_value(participant)->participant.property;
    const DDS_Property_t *one = DDS_PropertyQosPolicyHelper_lookup_property(properties, "a.one");
    const DDS_Property_t *two = DDS_PropertyQosPolicyHelper_lookup_property(properties, "b.two");
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    EXPECT_STREQ("1", one->value);
    EXPECT_STREQ("2", two->value);
    EXPECT_TRUE(two->propagate);
}

/* A read through a view leaves the element frozen and agrees with the record made again. */
TEST_F(FrozenValue, AViewAgreesWithTheRecordMadeAgain)
{
    ASSERT_TRUE(parseLibrary(kChain)) << log_.text();
    DDS_XMLQos *first = childOf(profile("L::A"), "datawriter_qos");
    DDS_XMLQos *second = childOf(profile("L::B"), "datawriter_qos");
    size_t size = DDS_XMLQos_kindQosSize(DDS_XML_DATAWRITER_QOS);
    std::string firstView((const char *)DDS_XMLQos_sourceBytes(first), size);
    std::string secondView((const char *)DDS_XMLQos_sourceBytes(second), size);
    /* Both views stay valid together. */
    EXPECT_EQ(0, memcmp(firstView.data(), DDS_XMLQos_sourceBytes(first), size));
    EXPECT_EQ(0, memcmp(secondView.data(), DDS_XMLQos_sourceBytes(second), size));
    EXPECT_NE(nullptr, first->frozen);
    EXPECT_NE(nullptr, second->frozen);
    QosViewSnapshot firstSeen = QosRecordAgreement_snapshot(first->qosKind, DDS_XMLQos_sourceBytes(first));
    QosViewSnapshot secondSeen = QosRecordAgreement_snapshot(second->qosKind, DDS_XMLQos_sourceBytes(second));
    EXPECT_EQ("", QosRecordAgreement_compare(firstSeen, DDS_XMLQos_value(first)));
    EXPECT_EQ("", QosRecordAgreement_compare(secondSeen, DDS_XMLQos_value(second)));
}

/* Views taken in turns, of one kind and of another, each read exactly their element's record. */
TEST_F(FrozenValue, ViewsTakenInTurnsReadTheirOwnElement)
{
    ASSERT_TRUE(parseLibrary(kChain)) << log_.text();
    DDS_XMLQos *elements[] = {childOf(profile("L::A"), "datawriter_qos"), childOf(profile("L::B"), "datawriter_qos"),
                              element("L::W"), childOf(profile("L::A"), "participant_qos"),
                              childOf(profile("L::B"), "participant_qos")};
    std::vector<QosViewSnapshot> seen[5];
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 5; ++i) {
            seen[i].push_back(QosRecordAgreement_snapshot(elements[i]->qosKind, DDS_XMLQos_sourceBytes(elements[i])));
        }
    }
    for (int i = 0; i < 5; ++i) {
        /* Views of one frozen state read the same. */
        for (const QosViewSnapshot &view : seen[i]) {
            EXPECT_EQ("",
                      QosRecordAgreement_compareRange(elements[i]->qosKind, seen[i][0].bytes.data(),
                                                      (const unsigned char *)view.bytes.data(), 0, view.bytes.size()))
                << i;
            EXPECT_EQ(seen[i][0].properties, view.properties) << i;
        }
        const void *record = DDS_XMLQos_value(elements[i]);
        for (const QosViewSnapshot &view : seen[i]) {
            EXPECT_EQ("", QosRecordAgreement_compare(view, record)) << i;
        }
    }
}

/*
 * Ranges read in place agree with the record made again, wherever they lie:
 * in the defaults, in one kept run, across a run's edge, unaligned, and
 * longer than can be put together without a view. Ranges of other elements
 * read in between do not disturb them.
 */
TEST_F(FrozenValue, RangesReadInPlaceAgreeWithTheRecordMadeAgain)
{
    ASSERT_TRUE(parseLibrary(kChain)) << log_.text();
    DDS_XMLQos *elements[] = {childOf(profile("L::A"), "datawriter_qos"), childOf(profile("L::B"), "datawriter_qos"),
                              element("L::W"), childOf(profile("L::A"), "participant_qos"),
                              childOf(profile("L::B"), "participant_qos")};
    std::vector<std::string> records;
    for (DDS_XMLQos *frozen : elements) {
        ASSERT_NE(nullptr, frozen);
        ASSERT_NE(nullptr, frozen->frozen);
        size_t size = DDS_XMLQos_kindQosSize(frozen->qosKind);
        records.emplace_back((const char *)DDS_XMLQos_sourceBytes(frozen), size);
    }
    const uint32_t lengths[] = {1, 4, 8, 12, 24, 40, 255, 256, 257, 600};
    for (uint32_t length : lengths) {
        for (size_t i = 0; i < records.size(); ++i) {
            uint32_t size = (uint32_t)records[i].size();
            for (uint32_t at = 0; at + length <= size; ++at) {
                const unsigned char *range = DDS_XMLQos_sourceRange(elements[i], at, length);
                /* Another element's range read meanwhile leaves this one as it was. */
                size_t other = (i + 1) % records.size();
                (void)DDS_XMLQos_sourceRange(elements[other], at % (uint32_t)records[other].size(), 1);
                ASSERT_NE(nullptr, range);
                ASSERT_EQ("",
                          QosRecordAgreement_compareRange(elements[i]->qosKind, records[i].data(), range, at, length))
                    << "element " << i << " at " << at << " length " << length;
            }
            EXPECT_NE(nullptr, elements[i]->frozen);
        }
    }
}

/* An element frozen again after a change keeps the change; views of the old state are not reused. */
TEST_F(FrozenValue, FreezingAgainKeepsTheChange)
{
    ASSERT_TRUE(parseLibrary(kChain)) << log_.text();
    DDS_XMLQos *writer = element("L::W");
    EXPECT_EQ(7, ((const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(writer))->datawriter.history.depth);
    DDS_XMLQos_value(writer)->datawriter.history.depth = 11;
    DDS_XMLQos_freeze(writer);
    ASSERT_NE(nullptr, writer->frozen);
    EXPECT_EQ(11, ((const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(writer))->datawriter.history.depth);
    EXPECT_EQ(11, DDS_XMLQos_value(writer)->datawriter.history.depth);
}

/* An element whose record equals the defaults freezes to almost nothing and reads back as the defaults. */
TEST_F(FrozenValue, AnElementOfDefaultsReadsBackAsTheDefaults)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"/>\n")) << log_.text();
    DDS_XMLQos *reader = element("L::R");
    ASSERT_NE(nullptr, reader->frozen);
    const DDS_DataReaderQos *defaults = (const DDS_DataReaderQos *)DDS_XMLQos_libraryDefaultQos(DDS_XML_DATAREADER_QOS);
    EXPECT_TRUE(DDS_DataReaderQos_equals(&DDS_XMLQos_value(reader)->datareader, defaults));
}

/*
 * Elements of every kind holding texts, lists and octets of their own, some
 * inherited unchanged, some changed, are released whole when the tree goes:
 * the sanitizer build reports any storage freed twice or left behind.
 */
const char *const kOwningChain =
    "<qos_profile name=\"A\">\n"
    " <participant_qos><property><value>\n"
    "  <element><name>a.one</name><value>1</value></element>\n"
    " </value></property>\n"
    "  <participant_name><name>first</name></participant_name>\n"
    "  <user_data><value>1,2,3</value></user_data>\n"
    "  <discovery><initial_peers><element>shmem://</element></initial_peers></discovery>\n"
    " </participant_qos>\n"
    " <topic_qos><topic_data><value>7</value></topic_data></topic_qos>\n"
    " <publisher_qos><partition><name><element>A</element><element>B</element></name></partition>\n"
    "  <group_data><value>4,5</value></group_data></publisher_qos>\n"
    " <subscriber_qos><partition><name><element>C</element></name></partition></subscriber_qos>\n"
    " <datawriter_qos><property><value><element><name>w</name><value>1</value></element></value></property>\n"
    "  <data_tags><tags><element><name>t</name><value>v</value></element></tags></data_tags>\n"
    "  <publication_name><name>writer.a</name></publication_name>\n"
    "  <publish_mode><flow_controller_name>fc1</flow_controller_name></publish_mode>\n"
    "  <transport_selection><enabled_transports><element>udpv6</element></enabled_transports>"
    "</transport_selection></datawriter_qos>\n"
    " <datareader_qos><user_data><value>9</value></user_data>\n"
    "  <subscription_name><name>reader.a</name></subscription_name></datareader_qos>\n"
    "</qos_profile>\n"
    "<qos_profile name=\"B\" base_name=\"A\">\n"
    " <participant_qos><property><value>\n"
    "  <element><name>b.two</name><value>2</value></element>\n"
    " </value></property></participant_qos>\n"
    " <datawriter_qos><history><depth>3</depth></history></datawriter_qos>\n"
    " <datareader_qos><subscription_name><name>reader.b</name></subscription_name></datareader_qos>\n"
    " <publisher_qos/>\n"
    "</qos_profile>\n";

TEST_F(FrozenValue, ReleasingFrozenElementsOfEveryKindReleasesWhatTheyOwn)
{
    ASSERT_TRUE(parseLibrary(kOwningChain)) << log_.text();
    static const char *const tags[] = {"participant_qos", "topic_qos",      "publisher_qos",
                                       "subscriber_qos",  "datawriter_qos", "datareader_qos"};
    for (const char *name : {"L::A", "L::B"}) {
        for (const char *tag : tags) {
            DDS_XMLQos *frozen = childOf(profile(name), tag);
            if (frozen == nullptr) {
                continue;
            }
            EXPECT_NE(nullptr, frozen->frozen) << name << " " << tag;
        }
    }
    const DDS_XMLQosValue *participant =
        (const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(childOf(profile("L::B"), "participant_qos"));
    ASSERT_NE(nullptr, participant);
    EXPECT_STREQ("first", participant->participant.participant_name.name);
    const DDS_XMLQosValue *writer =
        (const DDS_XMLQosValue *)(const void *)DDS_XMLQos_sourceBytes(childOf(profile("L::B"), "datawriter_qos"));
    ASSERT_NE(nullptr, writer);
    EXPECT_STREQ("writer.a", writer->datawriter.publication_name.name);
    EXPECT_EQ(3, writer->datawriter.history.depth);
    /* One element given its record back and frozen again, one left with its record. */
    DDS_XMLQos *reader = childOf(profile("L::B"), "datareader_qos");
    ASSERT_NE(nullptr, DDS_XMLQos_value(reader));
    EXPECT_STREQ("reader.b", DDS_XMLQos_value(reader)->datareader.subscription_name.name);
    DDS_XMLQos_freeze(reader);
    EXPECT_NE(nullptr, reader->frozen);
    ASSERT_NE(nullptr, DDS_XMLQos_value(childOf(profile("L::A"), "datawriter_qos")));
}

/*
 * The comparison the replay relies on to know an element still holds what it
 * copied: only the owning members and the fields given are left out.
 */
TEST(FrozenValueComparison, RecordsAgreeOutsideOwnedMembersAndGivenFields)
{
    const int32_t kind = DDS_XML_DATAWRITER_QOS;
    const size_t size = DDS_XMLQos_kindQosSize(kind);
    const DDS_XMLQosPolicyPlace *history = DDS_XMLQos_policyPlace(kind, DDS_HISTORY_QOS_POLICY_ID);
    const DDS_XMLQosPolicyPlace *property = DDS_XMLQos_policyPlace(kind, DDS_PROPERTY_QOS_POLICY_ID);
    ASSERT_TRUE(size != 0 && history != nullptr && property != nullptr);
    ASSERT_FALSE(DDS_XMLQos_reachesOwned(kind, history->offset, history->size));
    ASSERT_TRUE(DDS_XMLQos_reachesOwned(kind, property->offset, property->size));
    const DDS_XMLQosModificationEntry historyEntry = {history->offset, history->size, DDS_XML_QOS_COPY_FIELD};
    const DDS_XMLQosModificationEntry firstHalf = {history->offset, history->size / 2, DDS_XML_QOS_COPY_FIELD};
    std::vector<DDS_XMLQosModificationEntry> tooMany(65, historyEntry);
    struct Case {
        const char *name;
        int64_t changed; /* byte changed in the right record, -1 for none */
        const DDS_XMLQosModificationEntry *entries;
        int32_t count;
        bool same;
    };
    const int64_t lastHistoryByte = (int64_t)history->offset + history->size - 1;
    const Case cases[] = {
        {"nothing changed", -1, nullptr, 0, true},
        {"a plain field", lastHistoryByte, nullptr, 0, false},
        {"a plain field given", lastHistoryByte, &historyEntry, 1, true},
        {"past the part given", lastHistoryByte, &firstHalf, 1, false},
        {"an owning member", (int64_t)property->offset, nullptr, 0, true},
        {"the last byte", (int64_t)size - 1, nullptr, 0, false},
        {"too many fields given", -1, tooMany.data(), (int32_t)tooMany.size(), false},
    };
    std::vector<unsigned char> left(size, 0x5a);
    for (const Case &row : cases) {
        std::vector<unsigned char> right = left;
        if (row.changed >= 0) {
            right[(size_t)row.changed] ^= 0xff;
        }
        if (row.changed == (int64_t)size - 1 && DDS_XMLQos_reachesOwned(kind, (uint32_t)size - 1, 1)) {
            continue; /* the record ends with an owning member: nothing plain to change there */
        }
        EXPECT_EQ(row.same, (bool)DDS_XMLQos_sameOutsideOwned(kind, left.data(), right.data(), row.entries, row.count))
            << row.name;
    }
    EXPECT_FALSE(DDS_XMLQos_sameOutsideOwned(DDS_XML_PARTICIPANT_FACTORY_QOS, left.data(), left.data(), nullptr, 0));
}

/*
 * A string holding a library string's characters, let go by an element that
 * froze, is handed to the next record made from the defaults and to that
 * one only; every record owns what it is given (the sanitizer build sees a
 * string released twice, or the library's own released).
 */
TEST(FrozenValueKeptStrings, AStringLetGoIsHandedToOneRecord)
{
    const int32_t kind = DDS_XML_DATAWRITER_QOS;
    const DDS_DataWriterQos *defaults = (const DDS_DataWriterQos *)DDS_XMLQos_libraryDefaultQos(kind);
    ASSERT_NE(nullptr, defaults);
    ASSERT_NE(nullptr, defaults->publish_mode.flow_controller_name);
    ASSERT_NE(0u, DDS_XMLQos_constantStringsReadingDefaults(kind, defaults));
    const std::string expected = defaults->publish_mode.flow_controller_name;
    DDS_XMLQos records[3] = {};
    for (DDS_XMLQos &record : records) {
        ASSERT_TRUE(DDS_XMLQos_initializeQosOnlyToCopy(&record, "datawriter_qos", 1));
    }
    auto nameOf = [](DDS_XMLQos &record) { return record.qos->datawriter.publish_mode.flow_controller_name; };
    ASSERT_TRUE(DDS_XMLQos_copyDefaults(kind, records[0].qos));
    const char *first = nameOf(records[0]);
    EXPECT_NE(defaults->publish_mode.flow_controller_name, first);
    EXPECT_STREQ(defaults->publish_mode.flow_controller_name, first);

    DDS_XMLQos_freeze(&records[0]);
    ASSERT_NE(nullptr, records[0].frozen);
    ASSERT_TRUE(DDS_XMLQos_copyDefaults(kind, records[1].qos));
    ASSERT_TRUE(DDS_XMLQos_copyDefaults(kind, records[2].qos));
    EXPECT_EQ(first, nameOf(records[1]));
    EXPECT_NE(first, nameOf(records[2]));
    EXPECT_STREQ(defaults->publish_mode.flow_controller_name, nameOf(records[2]));
    EXPECT_STREQ(defaults->publish_mode.flow_controller_name,
                 ((const DDS_DataWriterQos *)(const void *)DDS_XMLQos_sourceBytes(&records[0]))
                     ->publish_mode.flow_controller_name);
    for (DDS_XMLQos &record : records) {
        DDS_XMLQos_finalizeQosOnly(&record);
    }
    EXPECT_EQ(expected, defaults->publish_mode.flow_controller_name);
}

} // namespace
