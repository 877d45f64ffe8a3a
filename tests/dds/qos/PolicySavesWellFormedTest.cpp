#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/AllocationSettings.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StandardPolicies.h"
#include "support/CommandOutput.h"

namespace {

/* Every policy of this folder's standard families saved at once, as one writer-like element. */
void saveAll(QELXMLSaveContext *c)
{
    static const DDS_ReliabilityQosPolicy reliability = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    static const DDS_DurabilityQosPolicy durability = DDS_DURABILITY_QOS_POLICY_DEFAULT;
    static const DDS_DurabilityServiceQosPolicy durabilityService = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
    static const DDS_DeadlineQosPolicy deadline = {DDS_DURATION_INFINITE};
    static const DDS_LivelinessQosPolicy liveliness = DDS_LIVELINESS_QOS_POLICY_DEFAULT;
    static const DDS_HistoryQosPolicy history = DDS_HISTORY_QOS_POLICY_DEFAULT;
    static const DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    static const DDS_PresentationQosPolicy presentation = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    static const DDS_WriterDataLifecycleQosPolicy lifecycle = {1, DDS_DURATION_INFINITE, {1, 0u}};
    static const DDS_DataWriterResourceLimitsQosPolicy writerLimits = DDS_DATA_WRITER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    static const DDS_DataReaderResourceLimitsQosPolicy readerLimits = DDS_DATA_READER_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
    static const DDS_DataWriterProtocolQosPolicy writerProtocol = DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT;
    static const DDS_DataReaderProtocolQosPolicy readerProtocol = DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT;
    char name[] = "a<b&c\"d'e>";
    const DDS_EntityNameQosPolicy entityName = {name, name};
    DDS_PartitionQosPolicy partition = DDS_PARTITION_QOS_POLICY_DEFAULT;
    DDS_StringSeq_set_length(&partition.name, 1);
    DDS_String_replace(DDS_StringSeq_get_reference(&partition.name, 0), "x&y");
    DDS_UserDataQosPolicy userData = DDS_USER_DATA_QOS_POLICY_DEFAULT;
    const DDS_Octet octets[] = {0, 128, 255};
    DDS_OctetSeq_from_array(&userData.value, octets, 3);
    DDS_DataRepresentationQosPolicy representation = DDS_DATA_REPRESENTATION_QOS_POLICY_DEFAULT;
    DDS_DataRepresentationQosPolicy_set_auto_onlyI(&representation);

    DDS_XMLHelper_save_tag("datawriter_qos", DDS_XML_TAG_OPEN_ELEMENT, c);
    DDS_DurabilityQosPolicy_save(&durability, nullptr, c);
    DDS_DurabilityServiceQosPolicy_save(&durabilityService, nullptr, c);
    DDS_DeadlineQosPolicy_save(&deadline, nullptr, c);
    DDS_LivelinessQosPolicy_save(&liveliness, nullptr, c);
    DDS_ReliabilityQosPolicy_save(&reliability, nullptr, c);
    DDS_HistoryQosPolicy_save(&history, nullptr, c);
    DDS_ResourceLimitsQosPolicy_save(&limits, nullptr, c);
    DDS_PresentationQosPolicy_save(&presentation, nullptr, c);
    DDS_WriterDataLifecycleQosPolicy_save("writer_data_lifecycle", &lifecycle, nullptr, c);
    DDS_UserDataQosPolicy_save(&userData, nullptr, c);
    DDS_PartitionQosPolicy_save(&partition, nullptr, c);
    DDS_DataRepresentationQosPolicy_save(&representation, nullptr, c);
    DDS_DataWriterResourceLimitsQosPolicy_save(&writerLimits, nullptr, c);
    DDS_DataReaderResourceLimitsQosPolicy_save(&readerLimits, nullptr, c);
    DDS_DataWriterProtocolQosPolicy_save(&writerProtocol, nullptr, c);
    DDS_DataReaderProtocolQosPolicy_save(&readerProtocol, nullptr, c);
    DDS_EntityNameQosPolicy_save("publication_name", &entityName, nullptr, c);
    DDS_XMLHelper_save_tag("datawriter_qos", DDS_XML_TAG_CLOSE_ELEMENT, c);

    DDS_PartitionQosPolicy_finalize(&partition);
    DDS_UserDataQosPolicy_finalize(&userData);
    DDS_DataRepresentationQosPolicy_finalize(&representation);
}

} // namespace

TEST(PolicySavesWellFormed, EverySaveTogetherIsWellFormedXml)
{
    SavedText saved = saveAllWays(saveAll);
    ASSERT_TRUE(saved.consistent);
    ASSERT_EQ(0, saved.error);

    char path[] = "/tmp/qelPolicySavesXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *file = fdopen(fd, "w");
    ASSERT_NE(nullptr, file);
    fputs(saved.text.c_str(), file);
    fclose(file);
    const std::string command = std::string("xmllint --noout ") + path + " 2>&1";
    const CommandResult lint = runCommand(command);
    remove(path);
    ASSERT_TRUE(lint.started);
    EXPECT_EQ(0, lint.status) << lint.output << saved.text;
    EXPECT_EQ("", lint.output);
}
