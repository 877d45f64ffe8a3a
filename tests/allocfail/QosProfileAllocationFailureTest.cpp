#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/Discovery.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "dds/qos/TransportEncapsulation.h"
#include "dds/xml/Parser.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

int QosProfileAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

/* The step of the long committed sweeps; QEL_ALLOCFAIL_QOS_STEP=1 runs every allocation. */
uint64_t QosProfileAllocationFailureTest_step(uint64_t committed)
{
    const char *value = getenv("QEL_ALLOCFAIL_QOS_STEP");
    return value != nullptr && atoi(value) > 0 ? (uint64_t)atoi(value) : committed;
}

/*
 * A library whose profiles inherit, with policies of every shape that owns
 * memory: strings, string lists, octet lists, properties, data tags,
 * locators and peers.
 */
const char RICH_DOCUMENT[] =
    "<dds><qos_library name=\"L\">"
    "<qos_profile name=\"Base\">"
    "<participant_qos>"
    "<user_data><value>1,2,3,4</value></user_data>"
    "<property><value>"
    "<element><name>p.one</name><value>1</value></element>"
    "<element><name>p.two</name><value>two</value><propagate>true</propagate></element>"
    "</value></property>"
    "<discovery><initial_peers><element>udpv4://10.0.0.1</element><element>shmem://</element></initial_peers>"
    "</discovery>"
    "<default_unicast><value><element><transports><element>udpv4</element></transports>"
    "<receive_port>7</receive_port></element></value></default_unicast>"
    "<event><thread><cpu_list><element>3</element><element>1</element></cpu_list></thread></event>"
    "<receiver_pool><thread><cpu_list><element>2</element></cpu_list></thread></receiver_pool>"
    "<database><thread><cpu_list><element>0</element></cpu_list></thread></database>"
    "<discovery_config><publication_writer_publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>"
    "<flow_controller_name>fixed_rate_flow_controller_name</flow_controller_name>"
    "</publication_writer_publish_mode></discovery_config>"
    "<participant_name><name>base participant</name></participant_name>"
    "</participant_qos>"
    "<datawriter_qos>"
    "<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>5</depth></history>"
    "<user_data><value>9,8,7</value></user_data>"
    "<property><value><element><name>w.base</name><value>b</value></element></value></property>"
    "<data_tags><tags><element><name>t</name><value>v</value></element></tags></data_tags>"
    "<encapsulation><value><element><transports><element>shmem</element></transports>"
    "<encapsulations><element>0x81</element></encapsulations></element></value></encapsulation>"
    "<multi_channel><channels><element><multicast_settings>"
    "<element><transports><element>udpv4</element></transports><receive_address>239.0.0.1</receive_address>"
    "</element></multicast_settings><filter_expression>x &gt; 1</filter_expression></element>"
    "<element><priority>0x10</priority></element></channels></multi_channel>"
    "<availability><required_matched_endpoint_groups>"
    "<element><role_name>a</role_name><quorum_count>1</quorum_count></element>"
    "<element><role_name>b</role_name><quorum_count>2</quorum_count></element>"
    "</required_matched_endpoint_groups></availability>"
    "<publish_mode><kind>ASYNCHRONOUS_PUBLISH_MODE_QOS</kind>"
    "<flow_controller_name>fixed_rate_flow_controller_name</flow_controller_name></publish_mode>"
    "<transport_selection><enabled_transports><element>udpv6</element></enabled_transports></transport_selection>"
    "<representation><value><element>XCDR2_DATA_REPRESENTATION</element></value></representation>"
    "</datawriter_qos>"
    "<datareader_qos>"
    "<history><depth>4</depth></history>"
    "<property><value><element><name>r.base</name><value>b</value></element></value></property>"
    "<multicast><value><element><transports><element>udpv4</element></transports>"
    "<receive_address>239.1.1.1</receive_address><receive_port>0x10</receive_port></element></value></multicast>"
    "<encapsulation><value><element><transports><element>udpv4</element></transports>"
    "<encapsulations><element>0x81</element></encapsulations></element></value></encapsulation>"
    "</datareader_qos>"
    "<topic_qos><topic_data><value>5,6</value></topic_data></topic_qos>"
    "<publisher_qos><partition><name><element>A</element><element>B</element></name></partition>"
    "<group_data><value>4,5</value></group_data></publisher_qos>"
    "<subscriber_qos><partition><name><element>C</element></name></partition></subscriber_qos>"
    "</qos_profile>"
    "<qos_profile name=\"Derived\" base_name=\"Base\">"
    "<participant_qos>"
    "<property><value><element><name>p.three</name><value>3</value></element></value></property>"
    "</participant_qos>"
    "<datawriter_qos>"
    "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>"
    "<property><value><element><name>w.own</name><value>o</value></element></value></property>"
    "</datawriter_qos>"
    "<datawriter_qos topic_filter=\"T*\"><history><depth>12</depth></history></datawriter_qos>"
    "<datareader_qos><reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>"
    "<publisher_qos><partition><name><element>D</element></name></partition></publisher_qos>"
    "</qos_profile>"
    "</qos_library></dds>";

/* A provider over the document alone (as a string source), with the environment and directory sources off. */
class QosProfileAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(QosProfileAllocationFailureTest_dropLine);
        DDS_ProfileQosPolicy_initialize(&policy_);
        policy_.skip_resource_file = DDS_BOOLEAN_TRUE;
        policy_.skip_environment_list = DDS_BOOLEAN_TRUE;
        policy_.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.xml_string_list, 1, 1));
        *DDS_StringSeq_get_reference(&policy_.xml_string_list, 0) = DDS_String_dup(RICH_DOCUMENT);
        provider_ = DDS_QosProvider_new(&policy_);
        ASSERT_NE(provider_, nullptr);
    }
    void TearDown() override
    {
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
    }

    DDS_ProfileQosPolicy policy_;
    DDS_QosProvider *provider_ = nullptr;
};

/* One entity kind's QoS record, fetched from a profile, copied and compared. */
template <typename Qos>
struct QosKind {
    DDS_ReturnCode_t (*initialize)(Qos *);
    DDS_ReturnCode_t (*finalize)(Qos *);
    DDS_ReturnCode_t (*copy)(Qos *, const Qos *);
    DDS_Boolean (*equals)(const Qos *, const Qos *);
    DDS_ReturnCode_t (*fetch)(DDS_QosProvider *, Qos *, const char *library, const char *profile);
};

/* The encapsulation lists, which the endpoint QoS comparison leaves out. */
bool QosProfileAllocationFailureTest_sameEncapsulations(const DDS_TransportEncapsulationQosPolicy *left,
                                                        const DDS_TransportEncapsulationQosPolicy *right)
{
    DDS_TransportEncapsulationSettingsSeq *l = const_cast<DDS_TransportEncapsulationSettingsSeq *>(&left->value);
    DDS_TransportEncapsulationSettingsSeq *r = const_cast<DDS_TransportEncapsulationSettingsSeq *>(&right->value);
    if (DDS_TransportEncapsulationSettingsSeq_get_length(l) != DDS_TransportEncapsulationSettingsSeq_get_length(r)) {
        return false;
    }
    for (DDS_Long i = 0; i < DDS_TransportEncapsulationSettingsSeq_get_length(l); ++i) {
        DDS_TransportEncapsulationSettings_t *a = DDS_TransportEncapsulationSettingsSeq_get_reference(l, i);
        DDS_TransportEncapsulationSettings_t *b = DDS_TransportEncapsulationSettingsSeq_get_reference(r, i);
        if (!DDS_StringSeq_equals(&a->transports, &b->transports) ||
            DDS_EncapsulationIdSeq_get_length(&a->encapsulations) !=
                DDS_EncapsulationIdSeq_get_length(&b->encapsulations)) {
            return false;
        }
    }
    return true;
}

const QosKind<DDS_DomainParticipantQos> PARTICIPANT = {
    DDS_DomainParticipantQos_initialize, DDS_DomainParticipantQos_finalize, DDS_DomainParticipantQos_copy,
    DDS_DomainParticipantQos_equals, DDS_QosProvider_get_participant_qos_from_profile};
const QosKind<DDS_PublisherQos> PUBLISHER = {DDS_PublisherQos_initialize, DDS_PublisherQos_finalize,
                                             DDS_PublisherQos_copy, DDS_PublisherQos_equals,
                                             DDS_QosProvider_get_publisher_qos_from_profile};
const QosKind<DDS_SubscriberQos> SUBSCRIBER = {DDS_SubscriberQos_initialize, DDS_SubscriberQos_finalize,
                                               DDS_SubscriberQos_copy, DDS_SubscriberQos_equals,
                                               DDS_QosProvider_get_subscriber_qos_from_profile};
const QosKind<DDS_TopicQos> TOPIC = {
    DDS_TopicQos_initialize, DDS_TopicQos_finalize, DDS_TopicQos_copy, DDS_TopicQos_equals,
    [](DDS_QosProvider *provider, DDS_TopicQos *qos, const char *library, const char *profile) {
        return DDS_QosProvider_get_topic_qos_from_profile(provider, qos, library, profile, "Topic");
    }};
const QosKind<DDS_DataWriterQos> WRITER = {
    DDS_DataWriterQos_initialize, DDS_DataWriterQos_finalize, DDS_DataWriterQos_copy,
    [](const DDS_DataWriterQos *left, const DDS_DataWriterQos *right) -> DDS_Boolean {
        return DDS_DataWriterQos_equals(left, right) &&
               QosProfileAllocationFailureTest_sameEncapsulations(&left->encapsulation, &right->encapsulation);
    },
    [](DDS_QosProvider *provider, DDS_DataWriterQos *qos, const char *library, const char *profile) {
        return DDS_QosProvider_get_datawriter_qos_from_profile(provider, qos, library, profile, "Topic");
    }};
const QosKind<DDS_DataReaderQos> READER = {
    DDS_DataReaderQos_initialize, DDS_DataReaderQos_finalize, DDS_DataReaderQos_copy,
    [](const DDS_DataReaderQos *left, const DDS_DataReaderQos *right) -> DDS_Boolean {
        return DDS_DataReaderQos_equals(left, right) &&
               QosProfileAllocationFailureTest_sameEncapsulations(&left->encapsulation, &right->encapsulation);
    },
    [](DDS_QosProvider *provider, DDS_DataReaderQos *qos, const char *library, const char *profile) {
        return DDS_QosProvider_get_datareader_qos_from_profile(provider, qos, library, profile, "Topic");
    }};

/*
 * Fetching the kind's QoS of the derived profile, each allocation failing in
 * turn: the fetch fails or gives the unarmed result; either way the record
 * is finalized cleanly and a later fetch into it succeeds.
 */
template <typename Qos>
void QosProfileAllocationFailureTest_sweepFetch(DDS_QosProvider *provider, const QosKind<Qos> &kind, bool exhausted)
{
    Qos expected;
    ASSERT_EQ(kind.initialize(&expected), DDS_RETCODE_OK);
    ASSERT_EQ(kind.fetch(provider, &expected, "L", "Derived"), DDS_RETCODE_OK);
    uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        Qos qos;
        EXPECT_EQ(kind.initialize(&qos), DDS_RETCODE_OK);
        FailingHeapScope scope(k, exhausted);
        DDS_ReturnCode_t result = kind.fetch(provider, &qos, "L", "Derived");
        bool hit = scope.end();
        if (result == DDS_RETCODE_OK) {
            EXPECT_TRUE(kind.equals(&qos, &expected)) << "allocation " << k;
        }
        EXPECT_EQ(kind.fetch(provider, &qos, "L", "Derived"), DDS_RETCODE_OK) << "allocation " << k;
        EXPECT_TRUE(kind.equals(&qos, &expected)) << "allocation " << k;
        EXPECT_EQ(kind.finalize(&qos), DDS_RETCODE_OK);
        return hit && !::testing::Test::HasFailure();
    });
    EXPECT_GT(reached, 0u);
    EXPECT_EQ(kind.finalize(&expected), DDS_RETCODE_OK);
}

/*
 * Copying the derived profile's QoS, each allocation failing in turn, into
 * an initialized record and into one that holds the base profile's QoS: a
 * failed copy leaves a record that finalizes cleanly and takes a later copy.
 */
template <typename Qos>
void QosProfileAllocationFailureTest_sweepCopy(DDS_QosProvider *provider, const QosKind<Qos> &kind, bool exhausted)
{
    Qos source;
    ASSERT_EQ(kind.initialize(&source), DDS_RETCODE_OK);
    ASSERT_EQ(kind.fetch(provider, &source, "L", "Derived"), DDS_RETCODE_OK);
    for (bool filled : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            Qos target;
            EXPECT_EQ(kind.initialize(&target), DDS_RETCODE_OK);
            if (filled) {
                EXPECT_EQ(kind.fetch(provider, &target, "L", "Base"), DDS_RETCODE_OK);
            }
            FailingHeapScope scope(k, exhausted);
            DDS_ReturnCode_t result = kind.copy(&target, &source);
            bool hit = scope.end();
            if (result == DDS_RETCODE_OK) {
                EXPECT_TRUE(kind.equals(&target, &source)) << "allocation " << k << (filled ? " filled" : "");
            }
            EXPECT_EQ(kind.copy(&target, &source), DDS_RETCODE_OK) << "allocation " << k;
            EXPECT_TRUE(kind.equals(&target, &source)) << "allocation " << k << (filled ? " filled" : "");
            EXPECT_EQ(kind.finalize(&target), DDS_RETCODE_OK);
            return hit && !::testing::Test::HasFailure();
        });
        /* A record that holds lists as long already may take the copy without allocating. */
        if (!filled) {
            EXPECT_GT(reached, 0u);
        }
    }
    EXPECT_EQ(kind.finalize(&source), DDS_RETCODE_OK);
}

/* Initializing a record, each allocation failing in turn: it fails or gives a record that finalizes. */
template <typename Qos>
void QosProfileAllocationFailureTest_sweepInitialize(const QosKind<Qos> &kind)
{
    FailingHeap_sweep([&](uint64_t k) {
        Qos qos;
        FailingHeapScope scope(k);
        DDS_ReturnCode_t result = kind.initialize(&qos);
        bool hit = scope.end();
        if (result == DDS_RETCODE_OK) {
            EXPECT_EQ(kind.finalize(&qos), DDS_RETCODE_OK) << "allocation " << k;
        }
        return hit && !::testing::Test::HasFailure();
    });
}

template <typename Qos>
void QosProfileAllocationFailureTest_sweepKind(DDS_QosProvider *provider, const QosKind<Qos> &kind)
{
    QosProfileAllocationFailureTest_sweepInitialize(kind);
    for (bool exhausted : {false, true}) {
        QosProfileAllocationFailureTest_sweepFetch(provider, kind, exhausted);
        QosProfileAllocationFailureTest_sweepCopy(provider, kind, exhausted);
    }
}

TEST_F(QosProfileAllocationFailure, EveryEntityQosFetchedAndCopied)
{
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    QosProfileAllocationFailureTest_sweepKind(provider_, PARTICIPANT);
    QosProfileAllocationFailureTest_sweepKind(provider_, PUBLISHER);
    QosProfileAllocationFailureTest_sweepKind(provider_, SUBSCRIBER);
    QosProfileAllocationFailureTest_sweepKind(provider_, TOPIC);
    QosProfileAllocationFailureTest_sweepKind(provider_, WRITER);
    QosProfileAllocationFailureTest_sweepKind(provider_, READER);
}

void QosProfileAllocationFailureTest_fillList(DDS_StringSeq *list, std::initializer_list<const char *> values)
{
    ASSERT_TRUE(DDS_StringSeq_ensure_length(list, (DDS_Long)values.size(), (DDS_Long)values.size()));
    DDS_Long i = 0;
    for (const char *value : values) {
        ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(list, i++), value), nullptr);
    }
}

/* The factory's QoS, whose lists and logging names are all owned: a failed copy finalizes and is retried whole. */
TEST_F(QosProfileAllocationFailure, FactoryQosCopy)
{
    DDS_DomainParticipantFactoryQos source = DDS_DomainParticipantFactoryQos_INITIALIZER;
    QosProfileAllocationFailureTest_fillList(&source.profile.url_list,
                                             {"file://a.xml", "file://b.xml", "str://\"<dds/>\""});
    QosProfileAllocationFailureTest_fillList(&source.profile.xml_string_list, {"<dds>", "</dds>"});
    QosProfileAllocationFailureTest_fillList(&source.profile.dtd_string_list, {"<!ELEMENT dds ANY>"});
    source.logging.output_file = DDS_String_dup("log");
    source.logging.output_file_suffix = DDS_String_dup(".txt");
    DDS_DomainParticipantFactoryQos shorter = DDS_DomainParticipantFactoryQos_INITIALIZER;
    QosProfileAllocationFailureTest_fillList(&shorter.profile.url_list, {"file://c.xml"});
    shorter.logging.output_file = DDS_String_dup("l");
    for (const DDS_DomainParticipantFactoryQos *start :
         {static_cast<const DDS_DomainParticipantFactoryQos *>(nullptr),
          static_cast<const DDS_DomainParticipantFactoryQos *>(&shorter)}) {
        for (bool exhausted : {false, true}) {
            uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                DDS_DomainParticipantFactoryQos target = DDS_DomainParticipantFactoryQos_INITIALIZER;
                if (start != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipantFactoryQos_copy(&target, start), DDS_RETCODE_OK);
                }
                FailingHeapScope scope(k, exhausted);
                DDS_ReturnCode_t result = DDS_DomainParticipantFactoryQos_copy(&target, &source);
                bool hit = scope.end();
                if (result == DDS_RETCODE_OK) {
                    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&target, &source)) << "allocation " << k;
                }
                EXPECT_EQ(DDS_DomainParticipantFactoryQos_copy(&target, &source), DDS_RETCODE_OK);
                EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&target, &source)) << "allocation " << k;
                EXPECT_EQ(DDS_DomainParticipantFactoryQos_finalize(&target), DDS_RETCODE_OK);
                return hit && !::testing::Test::HasFailure();
            });
            EXPECT_GT(reached, 3u);
        }
    }
    DDS_DomainParticipantFactoryQos_finalize(&shorter);
    DDS_DomainParticipantFactoryQos_finalize(&source);
}

/*
 * Loading (and reloading) the profiles, each allocation failing in turn:
 * the load fails with nothing loaded, or loads the whole tree; either way
 * the next load succeeds and gives the same QoS.
 */
TEST_F(QosProfileAllocationFailure, LoadAndReloadProfiles)
{
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_DataWriterQos expected = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(WRITER.fetch(provider_, &expected, "L", "Derived"), DDS_RETCODE_OK);
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                FailingHeapScope scope(k, exhausted);
                DDS_ReturnCode_t result = DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE);
                bool hit = scope.end();
                if (result != DDS_RETCODE_OK) {
                    EXPECT_FALSE(DDS_QosProvider_has_root(provider_)) << "allocation " << k;
                    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
                }
                DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
                EXPECT_EQ(WRITER.fetch(provider_, &qos, "L", "Derived"), DDS_RETCODE_OK) << "allocation " << k;
                EXPECT_TRUE(DDS_DataWriterQos_equals(&qos, &expected)) << "allocation " << k;
                DDS_DataWriterQos_finalize(&qos);
                return hit && !::testing::Test::HasFailure();
            },
            QosProfileAllocationFailureTest_step(exhausted ? 97 : 47));
        EXPECT_GT(reached, 0u);
    }
    DDS_DataWriterQos_finalize(&expected);
}

const char APPLICATION_DOCUMENT[] =
    "<dds><types><struct name=\"Shape\"><member name=\"x\" type=\"long\"/>"
    "<member name=\"color\" type=\"string\" stringMaxLength=\"128\"/></struct></types>"
    "<qos_library name=\"Q\"><qos_profile name=\"P\"><datawriter_qos><history><depth>3</depth></history>"
    "</datawriter_qos></qos_profile></qos_library>"
    "<domain_library name=\"Domains\"><domain name=\"Base\" domain_id=\"16\">"
    "<register_type name=\"T\" type_ref=\"Shape\"/>"
    "<topic name=\"Square\" register_type_ref=\"T\"><registered_name>SquareTopic</registered_name></topic>"
    "</domain><domain name=\"Derived\" base_name=\"Base\"/></domain_library>"
    "<domain_participant_library name=\"Apps\"><domain_participant name=\"App\" domain_ref=\"Domains::Derived\">"
    "<publisher name=\"Pub\"><data_writer name=\"W\" topic_ref=\"Square\">"
    "<datawriter_qos base_name=\"Q::P\"/></data_writer></publisher>"
    "<subscriber name=\"Sub\"><data_reader name=\"R\" topic_ref=\"Square\"><filter kind=\"builtin.sql\">"
    "<expression>x &gt; %0</expression><parameter_list><param>1</param></parameter_list></filter>"
    "</data_reader></subscriber></domain_participant></domain_participant_library></dds>";

std::string QosProfileAllocationFailureTest_savedObject(DDS_XMLObject *root);

/* The loaded tree as the provider would save it. */
std::string QosProfileAllocationFailureTest_savedTree(DDS_QosProvider *provider)
{
    return QosProfileAllocationFailureTest_savedObject(DDS_QosProvider_get_root(provider));
}

std::string QosProfileAllocationFailureTest_savedObject(DDS_XMLObject *root)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.file = stream;
    DDS_XMLObject_save(root, &context);
    fclose(stream);
    std::string saved = context.error ? std::string("<error>") : std::string(text, size);
    free(text);
    return saved;
}

/*
 * A document with types, domains and participants besides the QoS,
 * loaded with each allocation failing in turn: nothing loaded, or the
 * whole tree, which saves as the unarmed load's tree does and holds every
 * application object.
 */
TEST_F(QosProfileAllocationFailure, LoadApplicationObjectsAndTypes)
{
    ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&policy_.xml_string_list, 0), APPLICATION_DOCUMENT),
              nullptr);
    ASSERT_EQ(DDS_QosProvider_set_profile_policy(provider_, &policy_), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    const std::string expected = QosProfileAllocationFailureTest_savedTree(provider_);
    ASSERT_NE(expected.find("stringMaxLength=\"128\""), std::string::npos) << expected;
    uint64_t reached = FailingHeap_sweep(
        [&](uint64_t k) {
            FailingHeapScope scope(k);
            DDS_ReturnCode_t result = DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE);
            bool hit = scope.end();
            if (result != DDS_RETCODE_OK) {
                EXPECT_FALSE(DDS_QosProvider_has_root(provider_)) << "allocation " << k;
                EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
            }
            EXPECT_EQ(QosProfileAllocationFailureTest_savedTree(provider_), expected) << "allocation " << k;
            /* The application objects are not saved: they are looked up instead. */
            for (const char *name :
                 {"Domains::Derived", "Domains::Base::T", "Apps::App::Pub::W", "Apps::App::Sub::R"}) {
                EXPECT_NE(DDS_XMLObject_lookup(DDS_QosProvider_get_root(provider_), name), nullptr)
                    << name << ", allocation " << k;
            }
            return hit && !::testing::Test::HasFailure();
        },
        QosProfileAllocationFailureTest_step(53));
    EXPECT_GT(reached, 0u);
}

/*
 * The parser alone, without the built-in profiles, on the document with
 * types (whose members grow an array one by one), each allocation failing
 * in turn, into a new tree and into a loaded one: no tree (the loaded one
 * keeping its objects and freed whole with whatever the failed parse left
 * in it; its owner drops it), or the whole tree.
 */
TEST_F(QosProfileAllocationFailure, ParseTypesAndObjectsIntoANewAndALoadedTree)
{
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(parser, nullptr);
    const char *pieces[] = {APPLICATION_DOCUMENT};
    const char *otherPieces[] = {"<dds><qos_library name=\"Other\"><qos_profile name=\"O\"/></qos_library></dds>"};
    DDS_XMLObject *alone = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, nullptr);
    ASSERT_NE(alone, nullptr);
    const std::string expected = QosProfileAllocationFailureTest_savedObject(alone);
    DDS_XMLParser_freeDOM(parser, alone);
    DDS_XMLObject *other = DDS_XMLParser_parse_from_string(parser, nullptr, 0, otherPieces, 1, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, other), nullptr);
    const std::string merged = QosProfileAllocationFailureTest_savedObject(other);
    DDS_XMLParser_freeDOM(parser, other);

    for (bool intoLoaded : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_XMLObject *loaded =
                intoLoaded ? DDS_XMLParser_parse_from_string(parser, nullptr, 0, otherPieces, 1, nullptr) : nullptr;
            FailingHeapScope scope(k);
            DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, nullptr, 0, pieces, 1, loaded);
            bool hit = scope.end();
            if (root != nullptr) {
                EXPECT_EQ(QosProfileAllocationFailureTest_savedObject(root), intoLoaded ? merged : expected)
                    << "allocation " << k;
                for (const char *name : {"Domains::Derived", "Apps::App::Pub::W", "Apps::App::Sub::R"}) {
                    EXPECT_NE(DDS_XMLObject_lookup(root, name), nullptr) << name << ", allocation " << k;
                }
            }
            if (intoLoaded) {
                EXPECT_TRUE(root == nullptr || root == loaded) << "allocation " << k;
                if (root == nullptr) {
                    EXPECT_NE(DDS_XMLObject_lookup(loaded, "Other::O"), nullptr) << "allocation " << k;
                }
                DDS_XMLParser_freeDOM(parser, loaded);
            } else if (root != nullptr) {
                DDS_XMLParser_freeDOM(parser, root);
            }
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 50u);
    }
    DDS_XMLParser_delete(parser);
}

/*
 * A parse validated against a document type given as text, which the parser
 * reads first, each allocation failing in turn: no tree, or the tree the
 * unarmed parse gives.
 */
TEST_F(QosProfileAllocationFailure, ParseAgainstAGivenDocumentType)
{
    const char *dtd[] = {"<!ELEMENT dds (qos_library)*>\n"
                         "<!ELEMENT qos_library (qos_profile)*>\n<!ATTLIST qos_library name CDATA #REQUIRED>\n",
                         "<!ELEMENT qos_profile (datawriter_qos)*>\n<!ATTLIST qos_profile name CDATA #REQUIRED\n"
                         "    base_name CDATA #IMPLIED>\n<!ELEMENT datawriter_qos (history)?>\n"
                         "<!ELEMENT history (depth)?>\n<!ELEMENT depth (#PCDATA)>\n"};
    const char *pieces[] = {"<dds><qos_library name=\"D\"><qos_profile name=\"B\"><datawriter_qos><history>"
                            "<depth>6</depth></history></datawriter_qos></qos_profile>"
                            "<qos_profile name=\"P\" base_name=\"B\"/></qos_library></dds>"};
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(parser, nullptr);
    DDS_XMLObject *reference = DDS_XMLParser_parse_from_string(parser, dtd, 2, pieces, 1, nullptr);
    ASSERT_NE(reference, nullptr);
    const std::string expected = QosProfileAllocationFailureTest_savedObject(reference);
    DDS_XMLParser_freeDOM(parser, reference);
    ASSERT_NE(expected.find("<depth>6</depth>"), std::string::npos) << expected;
    uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        FailingHeapScope scope(k);
        DDS_XMLObject *root = DDS_XMLParser_parse_from_string(parser, dtd, 2, pieces, 1, nullptr);
        bool hit = scope.end();
        if (root != nullptr) {
            EXPECT_EQ(QosProfileAllocationFailureTest_savedObject(root), expected) << "allocation " << k;
            DDS_XMLParser_freeDOM(parser, root);
        }
        return hit && !::testing::Test::HasFailure();
    });
    EXPECT_GT(reached, 10u);
    DDS_XMLParser_delete(parser);
}

/*
 * The discovery defaults with peers given in the environment, each
 * allocation failing in turn: the user's peers and their multicast
 * addresses, or OUT_OF_RESOURCES; never the built-in peers in their place,
 * never an address list cut short.
 */
TEST_F(QosProfileAllocationFailure, DiscoveryDefaultsFromTheEnvironment)
{
    const char *previous = getenv(DDS_DISCOVERY_PEERS_NAME);
    std::string saved = previous != nullptr ? previous : "";
    ASSERT_EQ(setenv(DDS_DISCOVERY_PEERS_NAME, "239.255.0.1,udpv4://10.0.0.1,239.255.0.2", 1), 0);
    DDS_DiscoveryQosPolicy expected;
    DDS_DiscoveryQosPolicy_initialize(&expected);
    ASSERT_EQ(DDS_DiscoveryQosPolicy_get_default(&expected), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_StringSeq_get_length(&expected.initial_peers), 3);
    ASSERT_EQ(DDS_StringSeq_get_length(&expected.multicast_receive_addresses), 2);
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_DiscoveryQosPolicy policy;
            DDS_DiscoveryQosPolicy_initialize(&policy);
            FailingHeapScope scope(k, exhausted);
            DDS_ReturnCode_t result = DDS_DiscoveryQosPolicy_get_default(&policy);
            bool hit = scope.end();
            if (result == DDS_RETCODE_OK) {
                EXPECT_TRUE(DDS_DiscoveryQosPolicy_equals(&policy, &expected)) << "allocation " << k;
            } else {
                EXPECT_EQ(result, DDS_RETCODE_OUT_OF_RESOURCES) << "allocation " << k;
            }
            DDS_DiscoveryQosPolicy_finalize(&policy);
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 3u);
    }
    DDS_DiscoveryQosPolicy_finalize(&expected);
    if (previous != nullptr) {
        setenv(DDS_DISCOVERY_PEERS_NAME, saved.c_str(), 1);
    } else {
        unsetenv(DDS_DISCOVERY_PEERS_NAME);
    }
}

} // namespace
