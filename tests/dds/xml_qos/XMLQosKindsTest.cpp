#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml_qos/XMLQosI.h"

namespace xml_qos_kinds_test {

/* A record of a kind, released with it. */
struct Record {
    int32_t kind;
    DDS_XMLQosValue value;
    bool live = false;
    explicit Record(int32_t k) : kind(k)
    {
        memset((void *)&value, 0, sizeof(value));
        live = DDS_XMLQos_initializeRecord(kind, &value);
    }
    ~Record()
    {
        if (live) {
            DDS_XMLQos_kindOps(kind)->finalize(&value);
        }
    }
};

/* Whether two records of a kind hold the same QoS: equal bytes outside owned storage, equal owned contents. */
bool sameQos(int32_t kind, const void *left, const void *right)
{
    typedef DDS_Boolean (*Equals)(const void *, const void *);
    static const Equals equals[DDS_XML_QOS_KIND_COUNT] = {
        [](const void *l, const void *r) {
            return DDS_DomainParticipantQos_equals((const DDS_DomainParticipantQos *)l,
                                                   (const DDS_DomainParticipantQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_TopicQos_equals((const DDS_TopicQos *)l, (const DDS_TopicQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_PublisherQos_equals((const DDS_PublisherQos *)l, (const DDS_PublisherQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_SubscriberQos_equals((const DDS_SubscriberQos *)l, (const DDS_SubscriberQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_DataWriterQos_equals((const DDS_DataWriterQos *)l, (const DDS_DataWriterQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_DataReaderQos_equals((const DDS_DataReaderQos *)l, (const DDS_DataReaderQos *)r);
        },
        [](const void *l, const void *r) {
            return DDS_DomainParticipantFactoryQos_equals((const DDS_DomainParticipantFactoryQos *)l,
                                                          (const DDS_DomainParticipantFactoryQos *)r);
        },
    };
    if (!equals[kind](left, right)) {
        return false;
    }
    /* The factory's record is released only whole: its equality is all there is to compare. */
    return kind == DDS_XML_PARTICIPANT_FACTORY_QOS || DDS_XMLQos_sameOutsideOwned(kind, left, right, nullptr, 0);
}

/*
 * A word of an initialized record that copyOver's reference keeps is given
 * back by a copy onto an initialized record: copyOver may leave a member
 * holding such words alone. The words a copy changes (strings it
 * duplicates) hold other bytes in the reference.
 */
TEST(XMLQosKinds, TheReferenceOfCopyOverKeepsOnlyWhatACopyGivesBack)
{
    for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
        SCOPED_TRACE(DDS_XMLQos_kindName(kind));
        const uint64_t *initialized = (const uint64_t *)DDS_XMLQos_initializedRecord(kind);
        const uint64_t *reference = (const uint64_t *)DDS_XMLQos_unchangedRecord(kind);
        ASSERT_NE(nullptr, initialized);
        ASSERT_NE(nullptr, reference);
        Record target(kind);
        ASSERT_TRUE(target.live);
        ASSERT_TRUE(DDS_XMLQos_kindOps(kind)->copy(&target.value, initialized));
        const uint64_t *copied = (const uint64_t *)(const void *)&target.value;
        for (size_t w = 0; w < DDS_XMLQos_kindQosSize(kind) / sizeof(uint64_t); ++w) {
            if (reference[w] == initialized[w]) {
                EXPECT_EQ(initialized[w], copied[w]) << "word " << w;
            } else {
                EXPECT_NE(initialized[w], copied[w]) << "word " << w;
            }
        }
    }
}

/* Sets owned members of a record away from what an initialized record holds. */
typedef void (*Change)(DDS_XMLQosValue *value);

/*
 * copyOver gives the QoS the whole copy gives, from the defaults and from
 * records whose owned members were changed; the records it makes own their
 * storage (the sanitizer build sees a double release otherwise).
 */
TEST(XMLQosKinds, CopyOverAnInitializedRecordGivesWhatTheWholeCopyGives)
{
    struct Case {
        const char *name;
        int32_t kind;
        Change change; /* NULL: the defaults as they are */
    };
    const Case cases[] = {
        {"participant defaults", DDS_XML_PARTICIPANT_QOS, nullptr},
        {"topic defaults", DDS_XML_TOPIC_QOS, nullptr},
        {"publisher defaults", DDS_XML_PUBLISHER_QOS, nullptr},
        {"subscriber defaults", DDS_XML_SUBSCRIBER_QOS, nullptr},
        {"writer defaults", DDS_XML_DATAWRITER_QOS, nullptr},
        {"reader defaults", DDS_XML_DATAREADER_QOS, nullptr},
        {"factory defaults", DDS_XML_PARTICIPANT_FACTORY_QOS, nullptr},
        {"participant named, with properties", DDS_XML_PARTICIPANT_QOS,
         [](DDS_XMLQosValue *value) {
             value->participant.participant_name.name = DDS_String_dup("p");
             ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&value->participant.property, "n", "v",
                                                                                DDS_BOOLEAN_TRUE));
         }},
        {"writer named, with properties", DDS_XML_DATAWRITER_QOS,
         [](DDS_XMLQosValue *value) {
             value->datawriter.publication_name.role_name = DDS_String_dup("r");
             ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&value->datawriter.property, "n", "v",
                                                                                DDS_BOOLEAN_FALSE));
         }},
        {"reader named", DDS_XML_DATAREADER_QOS,
         [](DDS_XMLQosValue *value) { value->datareader.subscription_name.name = DDS_String_dup("s"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const DDS_XMLQosKindOps *ops = DDS_XMLQos_kindOps(c.kind);
        Record source(c.kind);
        ASSERT_TRUE(source.live);
        ASSERT_TRUE(ops->copy(&source.value, DDS_XMLQos_libraryDefaultQos(c.kind)));
        if (c.change != nullptr) {
            c.change(&source.value);
        }
        Record whole(c.kind);
        Record over(c.kind);
        ASSERT_TRUE(ops->copy(&whole.value, &source.value));
        ASSERT_TRUE(ops->copyOver(&over.value, &source.value, DDS_XMLQos_unchangedRecord(c.kind)));
        EXPECT_TRUE(sameQos(c.kind, &whole.value, &over.value));
        EXPECT_TRUE(sameQos(c.kind, &source.value, &over.value));
        if (c.change != nullptr) {
            EXPECT_FALSE(sameQos(c.kind, DDS_XMLQos_libraryDefaultQos(c.kind), &over.value));
        }
    }
}

/*
 * The copy of the defaults a new element starts from (lists and library
 * strings given rather than copied) holds what the whole copy holds, in
 * storage of its own: the sanitizer build sees the defaults' storage
 * released otherwise.
 */
TEST(XMLQosKinds, ACopyOfTheDefaultsHoldsWhatTheWholeCopyHolds)
{
    for (int32_t kind = 0; kind < DDS_XML_QOS_KIND_COUNT; ++kind) {
        SCOPED_TRACE(DDS_XMLQos_kindName(kind));
        const void *defaults = DDS_XMLQos_libraryDefaultQos(kind);
        Record whole(kind);
        Record given(kind);
        ASSERT_TRUE(whole.live && given.live);
        ASSERT_TRUE(DDS_XMLQos_kindOps(kind)->copy(&whole.value, defaults));
        ASSERT_TRUE(DDS_XMLQos_copyDefaults(kind, &given.value));
        EXPECT_TRUE(sameQos(kind, &whole.value, &given.value));
        EXPECT_TRUE(sameQos(kind, defaults, &given.value));
    }
}

} // namespace xml_qos_kinds_test
