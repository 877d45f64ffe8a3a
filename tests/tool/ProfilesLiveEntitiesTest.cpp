#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "support/ModuleLogCapture.h"
#include "support/TestDomain.h"
#include "tool/QosText.h"
#include "tool/ToolTestSupport.h"
#include "tool/XmlPrinter.h"

/*
 * What the tool prints for a profile file against what the entities an
 * application makes with that file loaded report: the same profile file, a
 * user's USER_QOS_PROFILES.xml, loaded from the working directory, through
 * HUVA_QOS_PROFILES and from a profile by name. Each kind is compared whole,
 * as the tool writes it into its output file.
 */
namespace {

/* The live QoS as the tool writes it: the kind's element, each policy, printed the way the output file holds it. */
std::string LiveProfiles_text(const char *tag, QosToolSaveFunction save, const void *qos)
{
    char *text = QosTool_writeQosText(tag, save, qos);
    if (text == nullptr) {
        return "<unwritable>";
    }
    FILE *file = tmpfile();
    std::string printed = "<unprintable>";
    if (file != nullptr && printXmlOutput(file, text, nullptr)) {
        printed = QosToolTest_readAll(file);
    }
    if (file != nullptr) {
        fclose(file);
    }
    DDS_String_free(text);
    return printed;
}

/*
 * What a live entity reports beyond what its profile says, all of it as its creation sets it: the participant's
 * automatic ids as resolved (participant index, host and application ids); the endpoint property string limits as
 * the service holds them, raised to the floor it keeps (1028); entity names as the buffers its presentation
 * record lends them, empty rather than absent. The system information properties name the process that made them
 * (its id, path and times): the tool's are its own and the test's its own. Masked on both sides, so that a value
 * the profile set still has to agree.
 */
std::string LiveProfiles_withoutCreationValues(const std::string &text)
{
    static const struct {
        std::regex pattern;
        const char *replacement;
    } MASKS[] = {
        {std::regex("(<name>dds\\.sys_info\\.[a-z_]+</name>\\n *<value>)[^<]*(</value>)"), "$1*$2"},
        {std::regex("<(participant_id|rtps_host_id|rtps_app_id)>[^<]*<"), "<$1>*<"},
        {std::regex("<(writer|reader)_property_string_max_length>(1024|1028)<"), "<$1_property_string_max_length>*<"},
        {std::regex(" *<role_name></role_name>\\n"), ""},
        {std::regex(" *<(participant|publisher|subscriber|publication|subscription)_name>\\n *<name></name>\\n *</"
                    "(participant|publisher|subscriber|publication|subscription)_name>\\n"),
         ""},
    };
    std::string masked = text;
    for (const auto &mask : MASKS) {
        masked = std::regex_replace(masked, mask.pattern, mask.replacement);
    }
    return masked;
}

void LiveProfiles_saveWriter(const void *qos, QELXMLSaveContext *context)
{
    const DDS_DataWriterQos *self = static_cast<const DDS_DataWriterQos *>(qos);
    DDS_EntityNameQosPolicy_save("publication_name", &self->publication_name, nullptr, context);
    DDS_DataWriterQos_save(self, nullptr, context);
}

void LiveProfiles_saveReader(const void *qos, QELXMLSaveContext *context)
{
    const DDS_DataReaderQos *self = static_cast<const DDS_DataReaderQos *>(qos);
    DDS_EntityNameQosPolicy_save("subscription_name", &self->subscription_name, nullptr, context);
    DDS_DataReaderQos_save(self, nullptr, context);
}

void LiveProfiles_saveTopic(const void *qos, QELXMLSaveContext *context)
{
    DDS_TopicQos_save(static_cast<const DDS_TopicQos *>(qos), nullptr, context);
}

void LiveProfiles_savePublisher(const void *qos, QELXMLSaveContext *context)
{
    const DDS_PublisherQos *self = static_cast<const DDS_PublisherQos *>(qos);
    DDS_EntityNameQosPolicy_save("publisher_name", &self->publisher_name, nullptr, context);
    DDS_PublisherQos_save(self, nullptr, context);
}

void LiveProfiles_saveSubscriber(const void *qos, QELXMLSaveContext *context)
{
    const DDS_SubscriberQos *self = static_cast<const DDS_SubscriberQos *>(qos);
    DDS_EntityNameQosPolicy_save("subscriber_name", &self->subscriber_name, nullptr, context);
    DDS_SubscriberQos_save(self, nullptr, context);
}

void LiveProfiles_saveParticipant(const void *qos, QELXMLSaveContext *context)
{
    DDS_DomainParticipantQos_save(static_cast<const DDS_DomainParticipantQos *>(qos), nullptr, context);
}

/* How the application has the file loaded. */
enum LiveProfilesSource { LIVE_FROM_WORKING_DIRECTORY, LIVE_FROM_ENVIRONMENT, LIVE_FROM_URL };

/* The entities an application makes: everything with the defaults, or each QoS fetched from a profile by name. */
struct LiveEntities {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    std::vector<DDS_Topic *> topics;
};

class ProfilesLiveEntities : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-live-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        factory_ = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory_, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactoryQos_copy(&savedQos_, &factory_->qos), DDS_RETCODE_OK);
        ASSERT_NE(getcwd(savedDirectory_, sizeof(savedDirectory_)), nullptr);
        /* The process logger takes the print function when the worker factory starts it: started first, the
         * log captures of the tests see every line. */
        ASSERT_NE(DDS_DomainParticipantFactory_get_worker_factoryI(factory_, nullptr), nullptr);
    }
    void TearDown() override
    {
        deleteEntities();
        unsetenv("HUVA_QOS_PROFILES");
        EXPECT_EQ(chdir(savedDirectory_), 0);
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory_, &savedQos_), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&savedQos_);
        std::string command = "rm -rf '" + directory_ + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }

    /* The data file as the only profile file of the directory. */
    void writeProfiles(const char *name, const std::string &text)
    {
        FILE *file = fopen((directory_ + "/" + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(text.c_str(), file);
        ASSERT_EQ(fclose(file), 0);
    }

    DDS_DomainParticipant *createDefaultParticipant()
    {
        return DDS_DomainParticipantFactory_create_participant(factory_, TestDomain_for("ProfilesLiveEntities"),
                                                               DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    }

    void copyProfiles(const char *dataFile, const char *name)
    {
        std::string command = "rm -f '" + directory_ + "'/*.xml && cp '" + QEL_TEST_DATA_DIR + "/tool/" + dataFile +
                              "' '" + directory_ + "/" + name + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    /*
     * The factory QoS an application starts with, loaded the way given, the files in their order (the working
     * directory takes one name); the load's return code.
     */
    DDS_ReturnCode_t load(LiveProfilesSource source, const std::vector<std::string> &names)
    {
        DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
        DDS_DomainParticipantFactoryQos_get_defaultI(&qos);
        qos.resource_limits.max_objects_per_thread = factory_->qos.resource_limits.max_objects_per_thread;
        std::string list;
        for (const std::string &name : names) {
            list += (list.empty() ? "" : ";") + directory_ + "/" + name;
        }
        if (source == LIVE_FROM_WORKING_DIRECTORY) {
            EXPECT_EQ(chdir(directory_.c_str()), 0);
        } else if (source == LIVE_FROM_ENVIRONMENT) {
            setenv("HUVA_QOS_PROFILES", list.c_str(), 1);
        } else {
            EXPECT_EQ(DDS_StringSeq_from_delimited_string(&qos.profile.url_list, list.c_str(), ';'), DDS_RETCODE_OK);
        }
        DDS_ReturnCode_t loaded = DDS_DomainParticipantFactory_set_qos(factory_, &qos);
        DDS_DomainParticipantFactoryQos_finalize(&qos);
        unsetenv("HUVA_QOS_PROFILES");
        EXPECT_EQ(chdir(savedDirectory_), 0);
        return loaded;
    }
    DDS_ReturnCode_t load(LiveProfilesSource source, const char *name)
    {
        return load(source, std::vector<std::string>{name});
    }

    /* The tool's whole kind as it writes it into its output file, or what it printed when it failed. */
    std::string toolKind(const std::vector<std::string> &source, const char *tag, const char *topic)
    {
        std::vector<std::string> arguments = source;
        std::string file = std::string(tag) + (topic != nullptr ? std::string("-") + topic : "") + ".out";
        arguments.insert(arguments.end(), {"-qosTag", tag, "-outputFile", file});
        if (topic != nullptr) {
            arguments.insert(arguments.end(), {"-topicName", topic});
        }
        std::string output;
        if (QosToolTest_runProgram(arguments, directory_.c_str(), &output) != 0) {
            return "<tool failed>\n" + output;
        }
        return QosToolTest_readFile(directory_ + "/" + file);
    }

    /*
     * Made from the defaults (profile null: the file's default profile stands behind them) or with each QoS
     * fetched from library::profile.
     */
    void createEntities(const char *library, const char *profile, const std::vector<const char *> &topicNames)
    {
        const bool named = profile != nullptr;
        DDS_DomainParticipantQos participantQos = DDS_DomainParticipantQos_INITIALIZER;
        if (named) {
            ASSERT_EQ(DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory_, &participantQos, library,
                                                                                    profile),
                      DDS_RETCODE_OK);
        }
        live_.participant = DDS_DomainParticipantFactory_create_participant(
            factory_, TestDomain_for("ProfilesLiveEntities"), named ? &participantQos : DDS_PARTICIPANT_QOS_DEFAULT,
            nullptr, 0);
        DDS_DomainParticipantQos_finalize(&participantQos);
        ASSERT_NE(live_.participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(live_.participant, "LiveOctets"), DDS_RETCODE_OK);

        DDS_PublisherQos publisherQos = DDS_PublisherQos_INITIALIZER;
        DDS_SubscriberQos subscriberQos = DDS_SubscriberQos_INITIALIZER;
        if (named) {
            ASSERT_EQ(
                DDS_DomainParticipantFactory_get_publisher_qos_from_profile(factory_, &publisherQos, library, profile),
                DDS_RETCODE_OK);
            ASSERT_EQ(DDS_DomainParticipantFactory_get_subscriber_qos_from_profile(factory_, &subscriberQos, library,
                                                                                   profile),
                      DDS_RETCODE_OK);
        }
        live_.publisher = DDS_DomainParticipant_create_publisher(
            live_.participant, named ? &publisherQos : &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        live_.subscriber = DDS_DomainParticipant_create_subscriber(
            live_.participant, named ? &subscriberQos : &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(live_.publisher, nullptr);
        ASSERT_NE(live_.subscriber, nullptr);

        for (const char *name : topicNames) {
            DDS_TopicQos topicQos = DDS_TopicQos_INITIALIZER;
            if (named) {
                ASSERT_EQ(DDS_DomainParticipantFactory_get_topic_qos_from_profile_w_topic_name(factory_, &topicQos,
                                                                                               library, profile, name),
                          DDS_RETCODE_OK);
            }
            DDS_Topic *topic = DDS_DomainParticipant_create_topic(
                live_.participant, name, "LiveOctets", named ? &topicQos : &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            DDS_TopicQos_finalize(&topicQos);
            ASSERT_NE(topic, nullptr) << name;
            live_.topics.push_back(topic);
        }
    }

    void deleteEntities()
    {
        if (live_.participant == nullptr) {
            return;
        }
        if (live_.publisher != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_contained_entities(live_.publisher), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_publisher(live_.participant, live_.publisher), DDS_RETCODE_OK);
        }
        if (live_.subscriber != nullptr) {
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(live_.subscriber), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(live_.participant, live_.subscriber), DDS_RETCODE_OK);
        }
        for (DDS_Topic *topic : live_.topics) {
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(live_.participant, topic), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, live_.participant), DDS_RETCODE_OK);
        live_ = LiveEntities();
    }

    /* The tool's text and the live one, compared; LIVE_PROFILES_DUMP names a directory that receives both. */
    static void expectSame(const std::string &label, const std::string &toolText, const std::string &liveText)
    {
        const std::string tool = LiveProfiles_withoutCreationValues(toolText);
        const std::string live = LiveProfiles_withoutCreationValues(liveText);
        EXPECT_EQ(tool, live) << label;
        if (const char *dump = getenv("LIVE_PROFILES_DUMP")) {
            for (const auto &side : {std::make_pair(".tool", &tool), std::make_pair(".live", &live)}) {
                FILE *file = fopen((std::string(dump) + "/" + label + side.first).c_str(), "w");
                if (file != nullptr) {
                    fputs(side.second->c_str(), file);
                    fclose(file);
                }
            }
        }
    }

    /* Every kind the tool prints for the source against the live entities' QoS; topics by the order given. */
    void expectToolMatchesLive(const std::vector<std::string> &toolSource, const std::vector<const char *> &topics,
                               const std::string &how, const char *library = nullptr, const char *profile = nullptr)
    {
        DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_DomainParticipant_get_qos(live_.participant, &participant), DDS_RETCODE_OK);
        expectSame(how + "-participant", toolKind(toolSource, "participant_qos", nullptr),
                   LiveProfiles_text("participant_qos", LiveProfiles_saveParticipant, &participant));
        DDS_DomainParticipantQos_finalize(&participant);

        DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
        ASSERT_EQ(DDS_Publisher_get_qos(live_.publisher, &publisher), DDS_RETCODE_OK);
        expectSame(how + "-publisher", toolKind(toolSource, "publisher_qos", nullptr),
                   LiveProfiles_text("publisher_qos", LiveProfiles_savePublisher, &publisher));
        DDS_PublisherQos_finalize(&publisher);

        DDS_SubscriberQos subscriber = DDS_SubscriberQos_INITIALIZER;
        ASSERT_EQ(DDS_Subscriber_get_qos(live_.subscriber, &subscriber), DDS_RETCODE_OK);
        expectSame(how + "-subscriber", toolKind(toolSource, "subscriber_qos", nullptr),
                   LiveProfiles_text("subscriber_qos", LiveProfiles_saveSubscriber, &subscriber));
        DDS_SubscriberQos_finalize(&subscriber);

        for (size_t i = 0; i < topics.size(); ++i) {
            const char *name = topics[i];
            DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
            ASSERT_EQ(DDS_Topic_get_qosI(live_.topics[i], &topic, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
            expectSame(how + "-topic-" + name, toolKind(toolSource, "topic_qos", name),
                       LiveProfiles_text("topic_qos", LiveProfiles_saveTopic, &topic));
            DDS_TopicQos_finalize(&topic);

            /*
             * What a writer and a reader of the topic are created with: their group's defaults, or what the
             * application fetched from the profile for the topic.
             */
            DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
            ASSERT_EQ(profile == nullptr
                          ? DDS_Publisher_get_default_datawriter_qos_w_topic_name(live_.publisher, &writer, name)
                          : DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                                factory_, &writer, library, profile, name),
                      DDS_RETCODE_OK);
            expectSame(how + "-writer-" + name, toolKind(toolSource, "datawriter_qos", name),
                       LiveProfiles_text("datawriter_qos", LiveProfiles_saveWriter, &writer));
            DDS_DataWriterQos_finalize(&writer);

            DDS_DataReaderQos reader = DDS_DataReaderQos_INITIALIZER;
            ASSERT_EQ(profile == nullptr
                          ? DDS_Subscriber_get_default_datareader_qos_w_topic_name(live_.subscriber, &reader, name)
                          : DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
                                factory_, &reader, library, profile, name),
                      DDS_RETCODE_OK);
            expectSame(how + "-reader-" + name, toolKind(toolSource, "datareader_qos", name),
                       LiveProfiles_text("datareader_qos", LiveProfiles_saveReader, &reader));
            DDS_DataReaderQos_finalize(&reader);
        }
    }

    std::string directory_;
    char savedDirectory_[4096] = {};
    DDS_DomainParticipantFactory *factory_ = nullptr;
    DDS_DomainParticipantFactoryQos savedQos_ = DDS_DomainParticipantFactoryQos_INITIALIZER;
    LiveEntities live_;
};

/*
 * A default profile that inherits its transport, peers, lease and user data from a base profile of another
 * library, with topic filters for the topic, writer and reader QoS: what the tool prints for it with no option
 * is what the entities made with the defaults get, however the file is found.
 */
TEST_F(ProfilesLiveEntities, TheDefaultProfileGivesWhatTheToolPrints)
{
    const std::vector<const char *> topics = {"Squares", "Circles"};
    /*
     * The tool loads the working directory's files as well: given the same file by name there, it would load it
     * twice. The files it is given by name are named otherwise.
     */
    const struct {
        LiveProfilesSource source;
        const char *file;
        std::vector<std::string> toolSource;
        const char *how;
    } cases[] = {
        {LIVE_FROM_WORKING_DIRECTORY, "USER_QOS_PROFILES.xml", {}, "cwd"},
        {LIVE_FROM_ENVIRONMENT, "app_profiles.xml", {"-qosFile", "app_profiles.xml"}, "env"},
        {LIVE_FROM_URL, "app_profiles.xml", {"-qosFile", "app_profiles.xml"}, "url"},
    };
    for (const auto &c : cases) {
        copyProfiles("live_entities_qos.xml", c.file);
        ASSERT_EQ(load(c.source, c.file), DDS_RETCODE_OK) << c.how;
        createEntities(nullptr, nullptr, topics);
        expectToolMatchesLive(c.toolSource, topics, c.how);
        deleteEntities();
    }
}

/* Each QoS fetched from a profile by name, not the default one, gives the entities what the tool prints for it. */
TEST_F(ProfilesLiveEntities, AProfileByNameGivesWhatTheToolPrints)
{
    copyProfiles("live_entities_qos.xml", "app_profiles.xml");
    const std::vector<const char *> topics = {"Squares", "Circles"};
    ASSERT_EQ(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK);
    const struct {
        const char *library;
        const char *profile;
    } cases[] = {{"Site", "Loopback"}, {"App", "Sensors"}};
    for (const auto &c : cases) {
        createEntities(c.library, c.profile, topics);
        std::string path = std::string(c.library) + "::" + c.profile;
        expectToolMatchesLive({"-qosFile", "app_profiles.xml", "-profilePath", path}, topics, c.profile, c.library,
                              c.profile);
        deleteEntities();
    }
}

using ProfilesLiveLogCapture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;

/* One profile of a document, the default one, holding the QoS elements given. */
std::string LiveProfiles_defaultProfile(const std::string &body)
{
    return "<dds><qos_library name=\"L\"><qos_profile name=\"P\" is_default_qos=\"true\">" + body +
           "</qos_profile></qos_library></dds>\n";
}

/*
 * A profile file with an error: the tool refuses it, and so does every participant creation afterwards, not only
 * the first, each time with the error logged; no participant goes on with defaults the file did not give.
 */
TEST_F(ProfilesLiveEntities, AFileWithAnErrorFailsEveryCreationAloud)
{
    const struct {
        const char *how;
        std::string text;
        const char *logged; /* a part of what the creation logs */
    } cases[] = {
        {"unclosed element", "<dds><qos_library name=\"L\"><qos_profile name=\"P\">\n", "Parse error at line 2"},
        {"misspelt policy",
         LiveProfiles_defaultProfile("<datawriter_qos><histroy><depth>9</depth></histroy></datawriter_qos>"),
         "Unexpected tag 'histroy'"},
        {"unknown enumerator",
         LiveProfiles_defaultProfile("<datawriter_qos><reliability><kind>RELIABLE</kind></reliability>"
                                     "</datawriter_qos>"),
         "The value associated to the tag 'kind' is not valid"},
        {"text for a number",
         LiveProfiles_defaultProfile("<datawriter_qos><history><depth>many</depth></history></datawriter_qos>"),
         "integer expected"},
        {"missing base",
         "<dds><qos_library name=\"L\"><qos_profile name=\"P\" base_name=\"L::Missing\" is_default_qos=\"true\">"
         "</qos_profile></qos_library></dds>\n",
         "Base object 'L::Missing' not found"},
        /* Read whole, but the participant QoS of the default profile is inconsistent: the lease is shorter than
         * the assertion period. */
        {"inconsistent participant",
         LiveProfiles_defaultProfile("<participant_qos><discovery_config><participant_liveliness_lease_duration>"
                                     "<sec>1</sec><nanosec>0</nanosec></participant_liveliness_lease_duration>"
                                     "</discovery_config></participant_qos>"),
         "inconsistent QoS policies: participant_liveliness_assert_period and participant_liveliness_lease_duration"},
    };
    for (const auto &c : cases) {
        writeProfiles("app_profiles.xml", c.text);
        EXPECT_NE(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK) << c.how;

        std::string output;
        EXPECT_EQ(QosToolTest_runProgram({"-qosFile", "app_profiles.xml", "-qosTag", "participant_qos"},
                                         directory_.c_str(), &output),
                  1)
            << c.how;
        EXPECT_TRUE(QosToolTest_endsWith(output, "Failed to load the XML configuration files \n")) << c.how << output;

        for (int attempt = 0; attempt < 2; ++attempt) {
            ProfilesLiveLogCapture log;
            DDS_DomainParticipant *participant = createDefaultParticipant();
            EXPECT_EQ(participant, nullptr) << c.how << ", attempt " << attempt;
            if (participant != nullptr) {
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, participant), DDS_RETCODE_OK);
            }
            EXPECT_TRUE(log.contains(c.logged)) << c.how << ", attempt " << attempt << "\n" << log.output();
            EXPECT_TRUE(log.contains("ERROR: loading profiles")) << c.how << ", attempt " << attempt;
        }
        DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
        EXPECT_NE(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory_, &writer, "L", "P",
                                                                                            "Squares"),
                  DDS_RETCODE_OK)
            << c.how;
        DDS_DataWriterQos_finalize(&writer);
    }
}

/*
 * An unknown library or profile name: the tool says so and fails, the factory's lookup fails and names it, and the
 * file's own profiles stay usable.
 */
TEST_F(ProfilesLiveEntities, AnUnknownProfileNameIsRefusedByBoth)
{
    copyProfiles("live_entities_qos.xml", "app_profiles.xml");
    ASSERT_EQ(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK);
    const struct {
        const char *library;
        const char *profile;
    } cases[] = {{"App", "Sensor"}, {"Apps", "Sensors"}, {"Sensors", "App"}};
    for (const auto &c : cases) {
        const std::string path = std::string(c.library) + "::" + c.profile;
        std::string output;
        EXPECT_EQ(QosToolTest_runProgram({"-qosFile", "app_profiles.xml", "-profilePath", path, "-qosTag",
                                          "datawriter_qos", "-topicName", "Squares"},
                                         directory_.c_str(), &output),
                  1)
            << path;
        EXPECT_TRUE(
            QosToolTest_endsWith(output, "Failed to fetch <datawriter_qos> values under " + path +
                                             " for topic name Squares! \nThe processing of arguments failed! \n"))
            << output;

        ProfilesLiveLogCapture log;
        DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
        EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
                      factory_, &writer, c.library, c.profile, "Squares"),
                  DDS_RETCODE_ERROR)
            << path;
        EXPECT_TRUE(log.contains("ERROR: Profile '" + path + "' not found")) << log.output();
        DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
        EXPECT_EQ(
            DDS_DomainParticipantFactory_get_participant_qos_from_profile(factory_, &participant, c.library, c.profile),
            DDS_RETCODE_ERROR)
            << path;
        DDS_DomainParticipantQos_finalize(&participant);

        EXPECT_EQ(DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(factory_, &writer, "App",
                                                                                            "Sensors", "Squares"),
                  DDS_RETCODE_OK);
        EXPECT_EQ(writer.history.depth, 5);
        DDS_DataWriterQos_finalize(&writer);
    }
}

/* The file as a text, with each replacement made once; empty when a text to replace is not there. */
std::string LiveProfiles_edited(const std::string &text, const std::vector<std::pair<std::string, std::string>> &edits)
{
    std::string edited = text;
    for (const auto &edit : edits) {
        const size_t at = edited.find(edit.first);
        if (at == std::string::npos) {
            return "";
        }
        edited.replace(at, edit.first.size(), edit.second);
    }
    return edited;
}

/*
 * The file changed and loaded again (every set_qos reloads): the entities made afterwards get what the tool now
 * prints, and a publisher made before takes its writers' defaults from the changed default profile, as the tool
 * prints them.
 */
TEST_F(ProfilesLiveEntities, AChangedFileReloadedGivesWhatTheToolNowPrints)
{
    const std::vector<const char *> topics = {"Squares", "Circles"};
    const std::string original = QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/live_entities_qos.xml");
    const std::string changed =
        LiveProfiles_edited(original, {{"<name>Sensor node</name>", "<name>Renamed node</name>"},
                                       {"<element>Line*</element>", "<element>Yard</element>"},
                                       {"<sec>7</sec>", "<sec>9</sec>"},
                                       {"<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>5</depth></history>",
                                        "<history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>6</depth></history>"}});
    ASSERT_FALSE(changed.empty());
    writeProfiles("app_profiles.xml", original);
    ASSERT_EQ(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK);
    DDS_DomainParticipant *before = createDefaultParticipant();
    ASSERT_NE(before, nullptr);
    DDS_Publisher *publisherBefore =
        DDS_DomainParticipant_create_publisher(before, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisherBefore, nullptr);

    writeProfiles("app_profiles.xml", changed);
    ASSERT_EQ(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK);
    createEntities(nullptr, nullptr, topics);
    expectToolMatchesLive({"-qosFile", "app_profiles.xml"}, topics, "reloaded");
    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_DomainParticipant_get_qos(live_.participant, &participant), DDS_RETCODE_OK);
    EXPECT_STREQ(participant.participant_name.name, "Renamed node");
    EXPECT_EQ(participant.discovery_config.participant_liveliness_lease_duration.sec, 9);
    DDS_DomainParticipantQos_finalize(&participant);

    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisherBefore, &writer, "Squares"),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 6);
    expectSame("reloaded-earlier-publisher-writer",
               toolKind({"-qosFile", "app_profiles.xml"}, "datawriter_qos", "Squares"),
               LiveProfiles_text("datawriter_qos", LiveProfiles_saveWriter, &writer));
    DDS_DataWriterQos_finalize(&writer);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(before, publisherBefore), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory_, before), DDS_RETCODE_OK);
}

/*
 * A site file and an application file whose default profile is built on the site's: the tool given both and an
 * application given both through HUVA_QOS_PROFILES or as two profile URLs agree.
 */
TEST_F(ProfilesLiveEntities, ProfilesSplitOverTwoFilesGiveWhatTheToolPrints)
{
    const std::string whole = QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/live_entities_qos.xml");
    const size_t split = whole.find("    <qos_library name=\"App\">");
    ASSERT_NE(split, std::string::npos);
    writeProfiles("site.xml", whole.substr(0, split) + "</dds>\n");
    writeProfiles("app.xml", "<dds>\n" + whole.substr(split));
    const std::vector<const char *> topics = {"Squares", "Circles"};
    const struct {
        LiveProfilesSource source;
        const char *how;
    } cases[] = {{LIVE_FROM_ENVIRONMENT, "env-two-files"}, {LIVE_FROM_URL, "url-two-files"}};
    for (const auto &c : cases) {
        ASSERT_EQ(load(c.source, std::vector<std::string>{"site.xml", "app.xml"}), DDS_RETCODE_OK) << c.how;
        createEntities(nullptr, nullptr, topics);
        expectToolMatchesLive({"-qosFile", "site.xml;app.xml"}, topics, c.how);
        deleteEntities();
    }
}

/*
 * Which profile is the default one: of two marked, the last; a profile of another library with the same name,
 * built on the marked one but not marked itself, is not. The tool and the entities agree, on the marked one.
 */
TEST_F(ProfilesLiveEntities, TheMarkedProfileThatLastLoadedIsTheDefaultForBoth)
{
    const struct {
        const char *how;
        std::string text;
        DDS_Long writerDepth;
    } cases[] = {
        {"two-marked",
         "<dds><qos_library name=\"L\"><qos_profile name=\"A\" is_default_qos=\"true\"><datawriter_qos><history>"
         "<depth>3</depth></history></datawriter_qos></qos_profile><qos_profile name=\"B\" is_default_qos=\"true\">"
         "<datawriter_qos><history><depth>4</depth></history></datawriter_qos></qos_profile></qos_library></dds>\n",
         4},
        {"same-name-unmarked",
         "<dds><qos_library name=\"L\"><qos_profile name=\"A\" is_default_qos=\"true\"><datawriter_qos><history>"
         "<depth>3</depth></history></datawriter_qos></qos_profile></qos_library><qos_library name=\"M\">"
         "<qos_profile name=\"A\" base_name=\"L::A\"><datawriter_qos><history><depth>6</depth></history>"
         "</datawriter_qos></qos_profile></qos_library></dds>\n",
         3},
    };
    for (const auto &c : cases) {
        writeProfiles("app_profiles.xml", c.text);
        ASSERT_EQ(load(LIVE_FROM_URL, "app_profiles.xml"), DDS_RETCODE_OK) << c.how;
        createEntities(nullptr, nullptr, {"Squares"});
        expectToolMatchesLive({"-qosFile", "app_profiles.xml"}, {"Squares"}, c.how);
        DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(live_.publisher, &writer, "Squares"),
                  DDS_RETCODE_OK);
        EXPECT_EQ(writer.history.depth, c.writerDepth) << c.how;
        DDS_DataWriterQos_finalize(&writer);
        deleteEntities();
    }
}

} // namespace
