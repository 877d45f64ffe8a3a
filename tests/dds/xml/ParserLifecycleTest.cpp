#include <gtest/gtest.h>

#include "LogCapture.h"
#include "StandInPlugins.h"
#include "dds/xml/Parser.h"

namespace {

/* The tags every parser knows, whatever is installed. */
const char *const ownTags[] = {"dds", "qos_library", "domain_library", "domain", "register_type", "topic",
                               "domain_participant_library", "participant_library", "application",
                               "domain_participant", "publisher", "subscriber", "data_writer", "data_reader",
                               "include"};

size_t countClasses(DDS_XMLParser *parser, const char *const *tags, size_t count)
{
    size_t found = 0;
    for (size_t i = 0; i < count; ++i) {
        found += QELXMLParser_findExtensionClassI(&parser->base, tags[i]) != nullptr;
    }
    return found;
}

TEST(ParserLifecycle, OwnClassesAreAlwaysRegistered)
{
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(nullptr, parser);
    size_t ownCount = sizeof(ownTags) / sizeof(ownTags[0]);
    EXPECT_EQ(ownCount, countClasses(parser, ownTags, ownCount));
    /* Without the profile engine and the type definitions their tags have no class. */
    EXPECT_EQ(nullptr, QELXMLParser_findExtensionClassI(&parser->base, "qos_profile"));
    EXPECT_EQ(nullptr, QELXMLParser_findExtensionClassI(&parser->base, "types"));
    /* The include is the last entry of the type-definition class list. */
    EXPECT_EQ(QELXMLParser_findExtensionClassI(&parser->base, "include"), parser->typeClasses[10]);
    EXPECT_EQ(nullptr, parser->typeClasses[11]);
    DDS_XMLParser_delete(parser);
}

TEST(ParserLifecycle, PluggedInClassesCarryTheirUserData)
{
    StandInQosProfile profiles;
    StandInTypeDefinitions types;
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(nullptr, parser);
    QELXMLExtensionClass *profile = QELXMLParser_findExtensionClassI(&parser->base, "qos_profile");
    ASSERT_NE(nullptr, profile);
    EXPECT_EQ((void *)parser, DDS_XMLExtensionClass_get_user_data(profile));
    QELXMLExtensionClass *include = QELXMLParser_findExtensionClassI(&parser->base, "include");
    ASSERT_NE(nullptr, include);
    const DDS_XMLTypeDefinitionContext *context =
        (const DDS_XMLTypeDefinitionContext *)DDS_XMLExtensionClass_get_user_data(include);
    EXPECT_EQ(&parser->typeContext, context);
    EXPECT_EQ(2147483647, context->unboundedStringMax);
    EXPECT_EQ(2147483647, context->unboundedSequenceMax);
    EXPECT_EQ(parser->fileInfoList, context->fileInfoList);
    EXPECT_EQ((const char *const *)parser->includeDirectories, context->includeDirectories);
    DDS_XMLParser_delete(parser);
}

TEST(ParserLifecycle, InitializeTwiceChangesNothing)
{
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_TRUE);
    ASSERT_NE(nullptr, parser);
    DDS_XMLFileInfoList *list = parser->fileInfoList;
    EXPECT_TRUE(DDS_XMLParser_initialize(parser, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(list, parser->fileInfoList);
    EXPECT_TRUE(parser->ignoreDefaultMarks);
    /* A second finalize does nothing. */
    DDS_XMLParser_finalize(parser);
    DDS_XMLParser_finalize(parser);
    DDS_XMLParser_delete(parser);
}

TEST(ParserLifecycle, NullParser)
{
    LogCapture log;
    EXPECT_FALSE(DDS_XMLParser_initialize(nullptr, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self\n"));
}

} // namespace
