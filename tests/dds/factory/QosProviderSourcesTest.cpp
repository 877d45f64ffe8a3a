#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "FactoryTestSupport.h"
#include "QosProviderFixture.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Object.h"

namespace {

using QosProviderSources = QosProviderFixture;

const std::string kWriterKeepAll = "<datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history></datawriter_qos>";

TEST_F(QosProviderSources, BuiltinProfilesAloneHoldBothLibraries)
{
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("ZazorozAriDad", "Baseline.Root"));
    EXPECT_TRUE(hasProfile("ZazorozAriDad", "Baseline"));
    EXPECT_TRUE(hasProfile("ZazorozAriDadExp", "Generic.StrictReliable"));
    EXPECT_TRUE(hasProfile("ZazorozAriDadExp", "Pattern.LastValueCache"));
    int libraries = 0;
    for (DDS_XMLObject *child = DDS_XMLObject_get_first_child(provider_->root); child != nullptr;
         child = DDS_XMLObject_get_next_sibling(child)) {
        ++libraries;
    }
    EXPECT_EQ(libraries, 2);
    /* The built-in documents never choose the default profile. */
    EXPECT_EQ(DDS_QosProvider_get_default_profile(provider_), nullptr);
}

TEST_F(QosProviderSources, EnvironmentListLoadsFilesAndTheFirstExistingAlternative)
{
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    writeFile("b.xml", document("B", "P", kWriterKeepAll));
    setenv("HUVA_QOS_PROFILES", "a.xml; [file://missing.xml|file://b.xml]", 1);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("A", "P"));
    EXPECT_TRUE(hasProfile("B", "P"));
}

TEST_F(QosProviderSources, BracketedAlternativesLoadOnlyTheFirstThatExists)
{
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    writeFile("b.xml", document("B", "P", kWriterKeepAll));
    setenv("HUVA_QOS_PROFILES", "[file://missing.xml|file://a.xml|file://b.xml]", 1);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("A", "P"));
    EXPECT_FALSE(hasProfile("B", "P"));
}

TEST_F(QosProviderSources, FailingSourcesDiscardEverything)
{
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    writeFile("broken.xml", "<dds><qos_library name=\"X\"><qos_profile name=\"P\">");
    struct Case {
        const char *environment;
        const char *message;
    };
    const Case cases[] = {
        {"a.xml;[file://missing.xml|file://gone.xml]",
         "ERROR: opening profiles group files '[file://missing.xml|file://gone.xml]'\n"},
        {"missing.xml", "ERROR: opening profiles group files 'missing.xml'\n"},
        {"[file://a.xml", "ERROR: malformed URL '[file://a.xml'\n"},
        {"str://\"<dds/>", "ERROR: malformed URL '<dds/>'\n"},
        {"a.xml;broken.xml", "ERROR: loading profiles file 'broken.xml'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment);
        setenv("HUVA_QOS_PROFILES", c.environment, 1);
        FactoryLogCapture log;
        EXPECT_EQ(load(), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_TRUE(log.contains("DDS_QosProvider_load_profilesI:ERROR: loading profiles\n"));
        /* Nothing stays loaded, the built-in profiles included. */
        EXPECT_FALSE(DDS_QosProvider_has_root(provider_));
    }
}

TEST_F(QosProviderSources, StringUrlsCarryADocument)
{
    setenv("HUVA_QOS_PROFILES", ("str://\"" + document("S", "P", kWriterKeepAll) + "\"  \t").c_str(), 1);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("S", "P"));
}

TEST_F(QosProviderSources, AlternativesSplitOnlyBeforeAnotherUrl)
{
    /* The '|' inside the document is text, the one before "file://" separates. */
    addUrl("[str://\"" + document("S", "P|Q", kWriterKeepAll) + "\" | file://unused.xml]");
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("S", "P|Q"));
}

TEST_F(QosProviderSources, AGroupEndsAtItsLastBracketAndIgnoresWhatFollows)
{
    /* A ']' inside the document is text; the group's own bracket is the last one. */
    addUrl("[str://\"" + document("S", "P]Q", kWriterKeepAll) + "\"] trailing words");
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("S", "P]Q"));
}

TEST_F(QosProviderSources, WorkingDirectoryFilesAndTheirDefaultProfile)
{
    writeFile("HUVA_QOS_PROFILES.xml", document("H", "P", kWriterKeepAll, " is_default_qos=\"true\""));
    writeFile("USER_QOS_PROFILES.xml", document("U", "P", kWriterKeepAll, " is_default_qos=\"true\""));
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("H", "P"));
    DDS_XMLObject *profile = DDS_QosProvider_get_default_profile(provider_);
    ASSERT_NE(profile, nullptr);
    /* The user file is read last, so its profile is the default. */
    EXPECT_STREQ(DDS_XMLObject_get_name(DDS_XMLObject_get_parent(profile)), "U");
}

TEST_F(QosProviderSources, IgnoreFlagsLeaveOnlyBuiltinsAndThePolicy)
{
    writeFile("USER_QOS_PROFILES.xml", document("U", "P", kWriterKeepAll));
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    setenv("HUVA_QOS_PROFILES", "a.xml", 1);
    ::mkdir((directory_ + "/resource").c_str(), 0700);
    ::mkdir((directory_ + "/resource/xml").c_str(), 0700);
    writeFile("resource/xml/HUVA_QOS_PROFILES.xml", document("R", "P", kWriterKeepAll));
    setenv("ZAZUVERE", directory_.c_str(), 1);
    addString(document("Own", "P", kWriterKeepAll));

    policy_.skip_working_directory_files = DDS_BOOLEAN_TRUE;
    policy_.skip_environment_list = DDS_BOOLEAN_TRUE;
    policy_.skip_resource_file = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("Own", "P"));
    EXPECT_TRUE(hasProfile("ZazorozAriDad", "Baseline"));
    EXPECT_FALSE(hasProfile("U", "P"));
    EXPECT_FALSE(hasProfile("A", "P"));
    EXPECT_FALSE(hasProfile("R", "P"));

    policy_.skip_working_directory_files = DDS_BOOLEAN_FALSE;
    policy_.skip_environment_list = DDS_BOOLEAN_FALSE;
    policy_.skip_resource_file = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("U", "P"));
    EXPECT_TRUE(hasProfile("A", "P"));
    EXPECT_TRUE(hasProfile("R", "P"));
}

TEST_F(QosProviderSources, ResourceDirectoryPrefersTheVersionedFolder)
{
    const std::string versioned = "resource/qos_profiles_6.0.0/xml";
    for (const char *folder : {"/resource", "/resource/xml", "/resource/qos_profiles_6.0.0",
                               "/resource/qos_profiles_6.0.0/xml"}) {
        ::mkdir((directory_ + folder).c_str(), 0700);
    }
    writeFile("resource/xml/HUVA_QOS_PROFILES.xml", document("Plain", "P", kWriterKeepAll));
    writeFile(versioned + "/HUVA_QOS_PROFILES.xml", document("Versioned", "P", kWriterKeepAll));
    setenv("ZAZUVERE", directory_.c_str(), 1);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("Versioned", "P"));
    EXPECT_FALSE(hasProfile("Plain", "P"));
}

TEST_F(QosProviderSources, OverlongEnvironmentValueFailsInsteadOfBeingCut)
{
    std::string value = "a.xml;" + std::string(5000, 'x');
    setenv("HUVA_QOS_PROFILES", value.c_str(), 1);
    FactoryLogCapture log;
    EXPECT_EQ(load(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: value of HUVA_QOS_PROFILES is longer than 4095 characters\n"));
    EXPECT_FALSE(DDS_QosProvider_has_root(provider_));
}

TEST_F(QosProviderSources, EnvironmentValueUsesItsWholeBufferAndNotOneCharacterMore)
{
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    /* The first alternative exists; the padded second one is never opened, only carried. */
    const std::string head = "[file://a.xml|file://";
    const struct {
        size_t length;
        DDS_ReturnCode_t result;
    } cases[] = {{4095, DDS_RETCODE_OK}, {4096, DDS_RETCODE_ERROR}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        std::string value = head + std::string(c.length - head.size() - 1, 'x') + "]";
        ASSERT_EQ(value.size(), c.length);
        setenv("HUVA_QOS_PROFILES", value.c_str(), 1);
        FactoryLogCapture log;
        EXPECT_EQ(load(), c.result);
        if (c.result == DDS_RETCODE_OK) {
            EXPECT_TRUE(hasProfile("A", "P"));
        } else {
            EXPECT_TRUE(log.contains("ERROR: value of HUVA_QOS_PROFILES is longer than 4095 characters\n"));
            EXPECT_FALSE(DDS_QosProvider_has_root(provider_));
        }
    }
}

TEST_F(QosProviderSources, ResourcePathThatDoesNotFitFailsTheLoad)
{
    setenv("ZAZUVERE", ("/" + std::string(4060, 'h')).c_str(), 1);
    FactoryLogCapture log;
    EXPECT_EQ(load(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("builtin profile path too long\n"));
    EXPECT_FALSE(DDS_QosProvider_has_root(provider_));
}

TEST_F(QosProviderSources, DefaultProfileGivesTheDefaultParticipantQos)
{
    addString(document("L", "Q", "<participant_qos><wire_protocol><participant_id>5</participant_id></wire_protocol>"
                                  "</participant_qos>",
                       " is_default_qos=\"true\""));
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    const DDS_DomainParticipantQos *participant = DDS_QosProvider_get_default_participant_qos(provider_);
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(participant->wire_protocol.participant_id, 5);

    /* With the default marks ignored there is no default at all. */
    policy_.ignore_default_profile = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_QosProvider_get_default_participant_qos(provider_), nullptr);
    EXPECT_EQ(DDS_QosProvider_get_default_profile(provider_), nullptr);
}

TEST_F(QosProviderSources, PolicyUrlToAMissingFileFailsWhileMissingOptionalSourcesDoNot)
{
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    addUrl("file://missing.xml");
    FactoryLogCapture log;
    EXPECT_EQ(load(), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: opening profiles group files 'file://missing.xml'\n"));
}

TEST_F(QosProviderSources, LoadWithoutReloadKeepsWhatIsLoaded)
{
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    DDS_XMLObject *root = provider_->root;
    writeFile("USER_QOS_PROFILES.xml", document("Late", "P", kWriterKeepAll));
    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(provider_->root, root);
    EXPECT_FALSE(hasProfile("Late", "P"));
    EXPECT_EQ(DDS_QosProvider_load_profilesI(provider_, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("Late", "P"));
}

TEST_F(QosProviderSources, AbsoluteFileUrlsKeepTheirRoot)
{
    std::string path = writeFile("absolute.xml", document("Abs", "P", kWriterKeepAll));
    addUrl("file://" + path);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("Abs", "P"));
}

TEST(QosProviderUrlPath, OnlyADriveLetterLosesTheLeadingSlash)
{
    const struct {
        const char *url;
        const char *path;
    } cases[] = {
        {"file:///C:/profiles/a.xml", "C:/profiles/a.xml"},
        {"file:///abs/a.xml", "/abs/a.xml"},
        {"file://rel/a.xml", "rel/a.xml"},
        {"/abs/a.xml", "/abs/a.xml"},
        {"a.xml", "a.xml"},
        {"file://", ""},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(DDS_QosProvider_get_url_pathI(c.url), c.path) << c.url;
    }
}

/* The DTD a document names is read with it: it counts among the loaded files while that document's tree lives. */
TEST_F(QosProviderSources, TheDtdADocumentNamesIsALoadedFileOfItsLoadOnly)
{
    std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/src/xml/QosProfile.dtd' own.dtd";
    ASSERT_EQ(system(command.c_str()), 0);
    const std::string declaration = "<?xml version=\"1.0\"?>\n<!DOCTYPE dds SYSTEM \"own.dtd\">\n";
    std::string typed = writeFile("typed.xml", declaration + document("A", "P", kWriterKeepAll));
    std::string plain = writeFile("plain.xml", document("B", "P", kWriterKeepAll));
    addUrl(typed);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(hasProfile("A", "P"));
    EXPECT_TRUE(DDS_QosProvider_is_loaded_fileI(provider_, "own.dtd"));
    EXPECT_TRUE(DDS_QosProvider_is_loaded_fileI(provider_, (directory_ + "/own.dtd").c_str()));

    /* A load that reads the DTD and then fails, and a load without that document. */
    writeFile("typed.xml", declaration + "<dds><qos_library name=\"X\"><qos_profile name=\"P\">");
    ASSERT_NE(load(), DDS_RETCODE_OK);
    DDS_StringSeq_finalize(&policy_.url_list);
    DDS_StringSeq_initialize(&policy_.url_list);
    addUrl(plain);
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_QosProvider_is_loaded_fileI(provider_, plain.c_str()));
    EXPECT_FALSE(DDS_QosProvider_is_loaded_fileI(provider_, "own.dtd"));
}

/*
 * A file that two sources name (the working directory and the policy, the
 * environment list and the policy, a list naming it twice, a link to it)
 * is read once: read again, its profiles would clash with themselves and
 * fail the whole load.
 */
TEST_F(QosProviderSources, AFileNamedByTwoSourcesIsReadOnce)
{
    static const struct {
        const char *environment; /* null: unset */
        const char *url;         /* null: none; "@" stands for the scratch directory */
    } CASES[] = {
        {nullptr, "USER_QOS_PROFILES.xml"},
        {nullptr, "file://@/USER_QOS_PROFILES.xml"},
        {"USER_QOS_PROFILES.xml", nullptr},
        {"a.xml", "a.xml"},
        {"a.xml;a.xml", nullptr},
        {"a.xml;link.xml", nullptr},
        {"a.xml", "[file://missing.xml|file://USER_QOS_PROFILES.xml]"},
    };
    writeFile("USER_QOS_PROFILES.xml", document("U", "P", kWriterKeepAll, " is_default_qos=\"true\""));
    writeFile("a.xml", document("A", "P", kWriterKeepAll));
    ASSERT_EQ(symlink("a.xml", (directory_ + "/link.xml").c_str()), 0);
    for (const auto &example : CASES) {
        SCOPED_TRACE(std::string(example.environment != nullptr ? example.environment : "-") + " / " +
                     (example.url != nullptr ? example.url : "-"));
        if (example.environment != nullptr) {
            setenv("HUVA_QOS_PROFILES", example.environment, 1);
        } else {
            unsetenv("HUVA_QOS_PROFILES");
        }
        DDS_StringSeq_finalize(&policy_.url_list);
        DDS_StringSeq_initialize(&policy_.url_list);
        if (example.url != nullptr) {
            std::string url = example.url;
            size_t at = url.find('@');
            addUrl(at == std::string::npos ? url : url.replace(at, 1, directory_));
        }
        DDS_ReturnCode_t loaded = load();
        EXPECT_EQ(loaded, DDS_RETCODE_OK);
        if (loaded != DDS_RETCODE_OK) {
            continue;
        }
        EXPECT_TRUE(hasProfile("U", "P"));
        DDS_XMLObject *profile = DDS_QosProvider_get_default_profile(provider_);
        ASSERT_NE(profile, nullptr);
        EXPECT_STREQ(DDS_XMLObject_get_name(DDS_XMLObject_get_parent(profile)), "U");
    }
    /* A file with the same text under another name is another file: its profiles do clash. */
    unsetenv("HUVA_QOS_PROFILES");
    writeFile("copy.xml", document("U", "P", kWriterKeepAll));
    DDS_StringSeq_finalize(&policy_.url_list);
    DDS_StringSeq_initialize(&policy_.url_list);
    addUrl("copy.xml");
    EXPECT_NE(load(), DDS_RETCODE_OK);
}

}  // namespace
