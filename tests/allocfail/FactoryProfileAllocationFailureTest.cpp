#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml/Object.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

namespace {

int FactoryProfileAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

/* The step of the committed sweeps; QEL_ALLOCFAIL_FACTORY_STEP=1 runs every allocation. */
uint64_t FactoryProfileAllocationFailureTest_step(uint64_t committed)
{
    const char *value = getenv("QEL_ALLOCFAIL_FACTORY_STEP");
    return value != nullptr && atoi(value) > 0 ? (uint64_t)atoi(value) : committed;
}

/*
 * The process's factory, made and finalized by the tests themselves, in a
 * directory of its own with the environment's profile sources cleared.
 */
class FactoryProfileAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-allocfail-factory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        previousDirectory_ = here;
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        for (const char *name : {"HUVA_QOS_PROFILES", "ZAZUVERE"}) {
            const char *value = getenv(name);
            if (value != nullptr) {
                savedEnvironment_.push_back({name, value});
                unsetenv(name);
            }
        }
        QELLog_setPrintFunction(FactoryProfileAllocationFailureTest_dropLine);
        /* An earlier test of the program may have left the process's factory made: the sweeps make their own. */
        ASSERT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK);
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        for (const auto &entry : savedEnvironment_) {
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        ASSERT_EQ(chdir(previousDirectory_.c_str()), 0);
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string directory_;
    std::string previousDirectory_;
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
};

/* Making the factory, each allocation failing in turn: no factory, or a whole one; a later call makes one. */
TEST_F(FactoryProfileAllocationFailure, GetInstance)
{
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            FailingHeapScope scope(k, exhausted);
            DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
            bool hit = scope.end();
            if (factory != nullptr) {
                EXPECT_NE(DDS_DomainParticipantFactory_get_qos_providerI(factory), nullptr) << "allocation " << k;
                EXPECT_EQ(DDS_DomainParticipantFactory_load_profiles(factory), DDS_RETCODE_OK) << "allocation " << k;
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_finalize_instance(), DDS_RETCODE_OK) << "allocation " << k;
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }
    ASSERT_NE(DDS_DomainParticipantFactory_get_instance(), nullptr);
}

/*
 * Setting a factory QoS whose URL list names two files, the second's
 * profile inheriting from the first's, and a document given inline, each
 * allocation failing in turn: the call fails (when the QoS itself could not
 * be copied, with the factory's QoS as it was), or the profiles of every
 * source are loaded; a later set_qos loads them all whatever the failure
 * left behind.
 */
TEST_F(FactoryProfileAllocationFailure, SetQosWithAUrlListLoadsEverySourceOrFails)
{
    std::ofstream(directory_ + "/base.xml")
        << "<dds><qos_library name=\"Inc\"><qos_profile name=\"Base\"><datawriter_qos>"
           "<history><depth>7</depth></history>"
           "<property><value><element><name>inc.p</name><value>v</value></element></value></property>"
           "</datawriter_qos></qos_profile></qos_library></dds>\n";
    std::ofstream(directory_ + "/main.xml")
        << "<dds>"
           "<qos_library name=\"Main\"><qos_profile name=\"P\" base_name=\"Inc::Base\"><datawriter_qos>"
           "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability>"
           "</datawriter_qos></qos_profile></qos_library></dds>\n";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.profile.url_list, 3, 3));
    *DDS_StringSeq_get_reference(&qos.profile.url_list, 0) =
        DDS_String_dup(("file://" + directory_ + "/base.xml").c_str());
    *DDS_StringSeq_get_reference(&qos.profile.url_list, 1) =
        DDS_String_dup(("file://" + directory_ + "/main.xml").c_str());
    *DDS_StringSeq_get_reference(&qos.profile.url_list, 2) =
        DDS_String_dup("str://\"<dds><qos_library name=\"Inline\"><qos_profile name=\"Q\" base_name=\"Main::P\">"
                       "<datawriter_qos><durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability>"
                       "</datawriter_qos></qos_profile></qos_library></dds>\"");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos expected = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory, &expected, "Inline",
                                                                                        "Q", nullptr),
              DDS_RETCODE_OK);
    ASSERT_EQ(expected.history.depth, 7);
    ASSERT_EQ(expected.durability.kind, DDS_TRANSIENT_LOCAL_DURABILITY_QOS);

    /* Another QoS to start each attempt from: its shorter list makes the copy of the user's one allocate. */
    DDS_DomainParticipantFactoryQos other = DDS_DomainParticipantFactoryQos_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&other.profile.url_list, 1, 1));
    *DDS_StringSeq_get_reference(&other.profile.url_list, 0) =
        DDS_String_dup(("file://" + directory_ + "/base.xml").c_str());
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                /* From a factory with only the first file, so that each attempt copies and loads them anew. */
                EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &other), DDS_RETCODE_OK);
                FailingHeapScope scope(k, exhausted);
                DDS_ReturnCode_t result = DDS_DomainParticipantFactory_set_qos(factory, &qos);
                bool hit = scope.end();
                if (result != DDS_RETCODE_OK) {
                    /*
                     * A QoS that could not be copied leaves the factory's as it was, down to the list its
                     * provider loads from, and the profiles loaded (a load that fails unloads them all).
                     */
                    DDS_QosProvider *provider = DDS_DomainParticipantFactory_get_qos_providerI(factory);
                    if (DDS_QosProvider_has_root(provider)) {
                        EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&factory->qos, &other))
                            << "allocation " << k;
                        EXPECT_TRUE(DDS_StringSeq_equals(&provider->profilePolicy.url_list, &other.profile.url_list))
                            << "allocation " << k;
                    }
                    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &qos), DDS_RETCODE_OK)
                        << "allocation " << k;
                }
                DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
                EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                              factory, &writer, "Inline", "Q", nullptr),
                          DDS_RETCODE_OK)
                    << "allocation " << k;
                EXPECT_TRUE(DDS_DataWriterQos_equals(&writer, &expected)) << "allocation " << k;
                DDS_DataWriterQos_finalize(&writer);
                return hit && !::testing::Test::HasFailure();
            },
            FactoryProfileAllocationFailureTest_step(exhausted ? 89 : 41));
        EXPECT_GT(reached, 0u);
    }
    DDS_DataWriterQos_finalize(&expected);
    DDS_DomainParticipantFactoryQos_finalize(&other);
    DDS_DomainParticipantFactoryQos_finalize(&qos);
}

/*
 * A provider that takes its files from the environment variable, as a list
 * with a group of alternatives whose first file is missing, each allocation
 * failing in turn: the load fails with nothing loaded, or loads both files.
 */
TEST_F(FactoryProfileAllocationFailure, EnvironmentUrlListWithAlternatives)
{
    std::ofstream(directory_ + "/base.xml") << "<dds><qos_library name=\"Env\"><qos_profile name=\"Base\">"
                                               "<datawriter_qos><history><depth>4</depth></history></datawriter_qos>"
                                               "</qos_profile></qos_library></dds>\n";
    std::ofstream(directory_ + "/second.xml")
        << "<dds><qos_library name=\"Alt\"><qos_profile name=\"P\" base_name=\"Env::Base\"><datawriter_qos>"
           "<durability><kind>TRANSIENT_LOCAL_DURABILITY_QOS</kind></durability></datawriter_qos>"
           "</qos_profile></qos_library></dds>\n";
    std::string list = "file://" + directory_ + "/base.xml;[file://" + directory_ + "/missing.xml|file://" +
                       directory_ + "/second.xml]";
    ASSERT_EQ(setenv("HUVA_QOS_PROFILES", list.c_str(), 1), 0);
    DDS_ProfileQosPolicy policy;
    DDS_ProfileQosPolicy_initialize(&policy);
    policy.skip_resource_file = DDS_BOOLEAN_TRUE;
    policy.skip_working_directory_files = DDS_BOOLEAN_TRUE;
    DDS_QosProvider *provider = DDS_QosProvider_new(&policy);
    ASSERT_NE(provider, nullptr);
    ASSERT_EQ(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    DDS_DataWriterQos expected = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider, &expected, "Alt", "P", nullptr),
              DDS_RETCODE_OK);
    ASSERT_EQ(expected.history.depth, 4);
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                FailingHeapScope scope(k, exhausted);
                DDS_ReturnCode_t result = DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE);
                bool hit = scope.end();
                if (result != DDS_RETCODE_OK) {
                    EXPECT_FALSE(DDS_QosProvider_has_root(provider)) << "allocation " << k;
                    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
                }
                DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
                EXPECT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider, &writer, "Alt", "P", nullptr),
                          DDS_RETCODE_OK)
                    << "allocation " << k;
                EXPECT_TRUE(DDS_DataWriterQos_equals(&writer, &expected)) << "allocation " << k;
                DDS_DataWriterQos_finalize(&writer);
                return hit && !::testing::Test::HasFailure();
            },
            FactoryProfileAllocationFailureTest_step(exhausted ? 97 : 43));
        EXPECT_GT(reached, 0u);
    }
    DDS_DataWriterQos_finalize(&expected);
    DDS_QosProvider_delete(provider);
    DDS_ProfileQosPolicy_finalize(&policy);
    unsetenv("HUVA_QOS_PROFILES");
}

/*
 * A factory QoS that cannot be copied, each allocation of the copy failing
 * in turn (the sweep ends where the failures reach the load that follows):
 * the factory keeps its QoS and the list its provider loads from, and its
 * profiles stay loaded.
 */
TEST_F(FactoryProfileAllocationFailure, SetQosThatCannotBeCopiedKeepsTheFactorysQos)
{
    std::ofstream(directory_ + "/one.xml") << "<dds><qos_library name=\"One\"/></dds>\n";
    std::ofstream(directory_ + "/two.xml") << "<dds><qos_library name=\"Two\"/></dds>\n";
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantFactoryQos before = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_DomainParticipantFactoryQos after = DDS_DomainParticipantFactoryQos_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&before.profile.url_list, 1, 1));
    *DDS_StringSeq_get_reference(&before.profile.url_list, 0) =
        DDS_String_dup(("file://" + directory_ + "/one.xml").c_str());
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&after.profile.url_list, 2, 2));
    *DDS_StringSeq_get_reference(&after.profile.url_list, 0) =
        DDS_String_dup(("file://" + directory_ + "/one.xml").c_str());
    *DDS_StringSeq_get_reference(&after.profile.url_list, 1) =
        DDS_String_dup(("file://" + directory_ + "/two.xml").c_str());
    after.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_QosProvider *provider = DDS_DomainParticipantFactory_get_qos_providerI(factory);
    uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &before), DDS_RETCODE_OK);
        FailingHeapScope scope(k);
        DDS_ReturnCode_t result = DDS_DomainParticipantFactory_set_qos(factory, &after);
        bool hit = scope.end();
        bool inCopy = result != DDS_RETCODE_OK && DDS_QosProvider_has_root(provider);
        if (inCopy) {
            EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&factory->qos, &before)) << "allocation " << k;
            EXPECT_TRUE(DDS_StringSeq_equals(&provider->profilePolicy.url_list, &before.profile.url_list))
                << "allocation " << k;
            EXPECT_NE(DDS_XMLObject_lookup(DDS_QosProvider_get_root(provider), "One"), nullptr) << "allocation " << k;
        }
        return hit && inCopy && !::testing::Test::HasFailure();
    });
    EXPECT_GT(reached, 1u);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &after), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_DomainParticipantFactoryQos_equals(&factory->qos, &after));
    DDS_DomainParticipantFactoryQos_finalize(&after);
    DDS_DomainParticipantFactoryQos_finalize(&before);
}

/*
 * The factory's default participant QoS, set to one with more user data, properties and peers than the one before
 * it: a set that fails (for one allocation or for all from one on) keeps the default it had, whole, and one that
 * succeeds gives the new one.
 */
TEST_F(FactoryProfileAllocationFailure, DefaultParticipantQosThatCannotBeCopiedStaysAsItWas)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    DDS_DomainParticipantQos original = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos before = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos after = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &original), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantQos_copy(&before, &original), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipantQos_copy(&after, &original), DDS_RETCODE_OK);
    const DDS_Octet was[] = {'w', 'a', 's'};
    const DDS_Octet now[] = {'n', 'o', 'w', ' ', 'l', 'o', 'n', 'g', 'e', 'r'};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&before.user_data.value, was, (DDS_Long)sizeof(was)));
    ASSERT_TRUE(DDS_OctetSeq_from_array(&after.user_data.value, now, (DDS_Long)sizeof(now)));
    ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&before.property, "default.test.a", "1", DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    for (const char *name : {"default.test.a", "default.test.b", "default.test.c"}) {
        ASSERT_EQ(DDS_PropertyQosPolicyHelper_add_property(&after.property, name, "2", DDS_BOOLEAN_TRUE),
                  DDS_RETCODE_OK);
    }
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&after.discovery.initial_peers, 2, 2));
    ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&after.discovery.initial_peers, 0), "udpv4://127.0.0.1"),
              nullptr);
    ASSERT_NE(DDS_String_replace(DDS_StringSeq_get_reference(&after.discovery.initial_peers, 1), "builtin.shmem://"),
              nullptr);
    uint64_t failed = 0;
    for (const bool exhaustion : {false, true}) {
        SCOPED_TRACE(exhaustion ? "exhaustion" : "one failure");
        FailingHeap_sweep([&](uint64_t k) {
            EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &before), DDS_RETCODE_OK);
            DDS_ReturnCode_t result;
            bool hit;
            {
                FailingHeapScope scope(k, exhaustion);
                result = DDS_DomainParticipantFactory_set_default_participant_qos(factory, &after);
                hit = scope.end();
            }
            EXPECT_TRUE(result == DDS_RETCODE_OK || hit) << "failure reported with no allocation failed, k " << k;
            failed += result != DDS_RETCODE_OK ? 1 : 0;
            DDS_DomainParticipantQos got = DDS_DomainParticipantQos_INITIALIZER;
            EXPECT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &got), DDS_RETCODE_OK)
                << "k " << k;
            EXPECT_TRUE(DDS_DomainParticipantQos_equals(&got, result == DDS_RETCODE_OK ? &after : &before))
                << "k " << k << (result == DDS_RETCODE_OK ? ": not the new default" : ": not the old default");
            DDS_DomainParticipantQos_finalize(&got);
            return hit && !::testing::Test::HasFailure();
        });
    }
    EXPECT_GT(failed, 1u);
    EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &original), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&after);
    DDS_DomainParticipantQos_finalize(&before);
    DDS_DomainParticipantQos_finalize(&original);
}

} // namespace
