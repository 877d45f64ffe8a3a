#include <gtest/gtest.h>

#include "dds/xml/Parser.h"

namespace {

/* A fresh library default of a kind, compared with the parser's and released. */
template <typename Q>
bool equalsLibraryDefault(const Q &held, DDS_ReturnCode_t (*initialize)(Q *), void (*fill)(Q *),
                          DDS_Boolean (*equals)(const Q *, const Q *), DDS_ReturnCode_t (*finalize)(Q *))
{
    Q fresh;
    EXPECT_EQ(DDS_RETCODE_OK, initialize(&fresh));
    fill(&fresh);
    bool same = equals(&held, &fresh);
    finalize(&fresh);
    return same;
}

template <typename Q>
void fillChecked(Q *qos, DDS_ReturnCode_t (*fill)(Q *))
{
    EXPECT_EQ(DDS_RETCODE_OK, fill(qos));
}

void fillWriter(DDS_DataWriterQos *qos) { fillChecked(qos, DDS_DataWriterQos_get_defaultI); }
void fillReader(DDS_DataReaderQos *qos) { fillChecked(qos, DDS_DataReaderQos_get_defaultI); }
void fillTopic(DDS_TopicQos *qos) { fillChecked(qos, DDS_TopicQos_get_defaultI); }

TEST(ParserDefaultQos, EveryKindHoldsTheLibraryDefaults)
{
    DDS_XMLParser *parser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(nullptr, parser);
    EXPECT_TRUE(parser->defaultFactoryQosInitialized);
    EXPECT_TRUE(parser->defaultParticipantQosInitialized);
    EXPECT_TRUE(parser->defaultTopicQosInitialized);
    EXPECT_TRUE(parser->defaultPublisherQosInitialized);
    EXPECT_TRUE(parser->defaultSubscriberQosInitialized);
    EXPECT_TRUE(parser->defaultDataWriterQosInitialized);
    EXPECT_TRUE(parser->defaultDataReaderQosInitialized);

    EXPECT_TRUE(equalsLibraryDefault(parser->defaultDataWriterQos, DDS_DataWriterQos_initialize, fillWriter,
                                     DDS_DataWriterQos_equals, DDS_DataWriterQos_finalize));
    EXPECT_TRUE(equalsLibraryDefault(parser->defaultDataReaderQos, DDS_DataReaderQos_initialize, fillReader,
                                     DDS_DataReaderQos_equals, DDS_DataReaderQos_finalize));
    EXPECT_TRUE(equalsLibraryDefault(parser->defaultTopicQos, DDS_TopicQos_initialize, fillTopic,
                                     DDS_TopicQos_equals, DDS_TopicQos_finalize));
    EXPECT_TRUE(equalsLibraryDefault(parser->defaultPublisherQos, DDS_PublisherQos_initialize,
                                     DDS_PublisherQos_get_defaultI, DDS_PublisherQos_equals,
                                     DDS_PublisherQos_finalize));
    EXPECT_TRUE(equalsLibraryDefault(parser->defaultSubscriberQos, DDS_SubscriberQos_initialize,
                                     DDS_SubscriberQos_get_defaultI, DDS_SubscriberQos_equals,
                                     DDS_SubscriberQos_finalize));

    /* Finalized once; the flags say so. */
    DDS_XMLParser_finalize(parser);
    EXPECT_FALSE(parser->defaultDataWriterQosInitialized);
    EXPECT_FALSE(parser->defaultParticipantQosInitialized);
    DDS_XMLParser_delete(parser);
}

} // namespace
