#ifndef QEL_TESTS_DDS_FACTORY_QOSPROVIDERFIXTURE_H
#define QEL_TESTS_DDS_FACTORY_QOSPROVIDERFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"

/*
 * A provider in a scratch working directory with the environment sources
 * cleared, so that only what a test puts in place is loaded.
 */
class QosProviderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        savedDirectory_ = cwd;
        char scratch[] = "/tmp/qel_factory_provider_XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        directory_ = scratch;
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        saveEnvironment("ZAZUVERE");
        saveEnvironment("HUVA_QOS_PROFILES");
        DDS_ProfileQosPolicy_initialize(&policy_);
    }
    void TearDown() override
    {
        DDS_QosProvider_delete(provider_);
        DDS_ProfileQosPolicy_finalize(&policy_);
        for (const auto &saved : environment_) {
            if (saved.second.first) {
                setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
            } else {
                unsetenv(saved.first.c_str());
            }
        }
        EXPECT_EQ(chdir(savedDirectory_.c_str()), 0);
        std::string command = "rm -rf '" + directory_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    void saveEnvironment(const char *name)
    {
        const char *value = getenv(name);
        environment_.push_back({name, {value != nullptr, value != nullptr ? value : ""}});
        unsetenv(name);
    }
    /* Writes a file under the scratch directory and gives its absolute path. */
    std::string writeFile(const std::string &name, const std::string &text)
    {
        std::string path = directory_ + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    /* A profile document with one library and one profile holding the given QoS elements. */
    static std::string document(const std::string &library, const std::string &profile, const std::string &body,
                                const std::string &attributes = "")
    {
        return "<dds><qos_library name=\"" + library + "\"><qos_profile name=\"" + profile + "\"" + attributes +
               ">" + body + "</qos_profile></qos_library></dds>";
    }
    void addUrl(const std::string &url)
    {
        DDS_Long length = DDS_StringSeq_get_length(&policy_.url_list);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.url_list, length + 1, length + 1));
        *DDS_StringSeq_get_reference(&policy_.url_list, length) = DDS_String_dup(url.c_str());
    }
    void addString(const std::string &piece)
    {
        DDS_Long length = DDS_StringSeq_get_length(&policy_.xml_string_list);
        ASSERT_TRUE(DDS_StringSeq_ensure_length(&policy_.xml_string_list, length + 1, length + 1));
        *DDS_StringSeq_get_reference(&policy_.xml_string_list, length) = DDS_String_dup(piece.c_str());
    }
    DDS_QosProvider *makeProvider()
    {
        DDS_QosProvider_delete(provider_);
        provider_ = DDS_QosProvider_new(&policy_);
        return provider_;
    }
    DDS_ReturnCode_t load()
    {
        if (provider_ == nullptr) {
            makeProvider();
        } else {
            DDS_QosProvider_set_profile_policy(provider_, &policy_);
        }
        return DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE);
    }
    bool hasProfile(const char *library, const char *profile)
    {
        return DDS_QosProvider_find_profile_object(provider_, library, profile) != nullptr;
    }

    std::string savedDirectory_;
    std::string directory_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> environment_;
    DDS_ProfileQosPolicy policy_;
    DDS_QosProvider *provider_ = nullptr;
};

#endif
