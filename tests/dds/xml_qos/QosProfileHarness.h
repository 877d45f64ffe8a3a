#ifndef QEL_TESTS_DDS_XML_QOS_QOSPROFILEHARNESS_H
#define QEL_TESTS_DDS_XML_QOS_QOSPROFILEHARNESS_H

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Parser.h"
#include "dds/xml_qos/ProfileEngine.h"
#include "dds/xml_qos/XMLQos.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosProfile.h"
#include "log/Log.h"

/* Collects every log line of the DDS module, warnings included, while alive. */
class QosLogCapture {
public:
    QosLogCapture()
    {
        text().clear();
        savedMasks_ = DDSLog_g_masks;
        DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_WARNING;
        DDSLog_g_masks.submoduleMask = 0xFFFFFFFFu;
        QELLog_setPrintFunction(&QosLogCapture::print);
        QELLog_setDebugPrintFunction(&QosLogCapture::print);
    }
    ~QosLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELLog_setDebugPrintFunction(nullptr);
        DDSLog_g_masks = savedMasks_;
    }
    static std::string &text()
    {
        static std::string captured;
        return captured;
    }
    bool contains(const std::string &piece) const { return text().find(piece) != std::string::npos; }
    void clear() { text().clear(); }

private:
    static int print(const char *line)
    {
        text() += line;
        return 0;
    }
    QELLogModuleMasks savedMasks_;
};

/* The profile's participant_qos element, or NULL. */
inline DDS_XMLQos *participantOf(DDS_XMLQosProfile *profile)
{
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(&profile->base); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        if (strcmp(QELXMLObject_getTagName(child), "participant_qos") == 0) {
            return DDS_XMLQos_narrow(child);
        }
    }
    return nullptr;
}

/* An element's property list as its value reads, without giving a frozen element its record back. */
inline const DDS_PropertySeq &viewList(DDS_XMLQos *element)
{
    const unsigned char *bytes = DDS_XMLQos_sourceBytes(element);
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(element->qosKind, DDS_PROPERTY_QOS_POLICY_ID);
    return ((const DDS_PropertyQosPolicy *)(const void *)(bytes + place->offset))->value;
}

/* Parses profile documents through the DDS XML parser with the QoS profile engine installed. */
class QosProfileHarness : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDS_XMLQosProfileEngine_install();
        parser_ = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
        ASSERT_NE(nullptr, parser_);
    }

    void TearDown() override
    {
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
        }
        DDS_XMLParser_delete(parser_);
    }

    /* One document into the tree; false when the parse failed (the tree is then dropped). */
    bool parse(const std::string &text)
    {
        const char *pieces[] = {text.c_str()};
        DDS_XMLObject *result = DDS_XMLParser_parse_from_string(parser_, nullptr, 0, pieces, 1, root_);
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }

    /* A document holding one library L with the given content. */
    bool parseLibrary(const std::string &content)
    {
        return parse("<dds>\n<qos_library name=\"L\">\n" + content + "</qos_library>\n</dds>\n");
    }

    DDS_XMLObject *find(const char *scopedName) { return root_ ? DDS_XMLObject_lookup(root_, scopedName) : nullptr; }

    DDS_XMLQos *element(const char *scopedName) { return DDS_XMLQos_narrow(find(scopedName)); }

    DDS_XMLQosProfile *profile(const char *scopedName) { return DDS_XMLQosProfile_narrow(find(scopedName)); }

    const DDS_DataWriterQos *writerQos(const char *profileName, const char *topicName)
    {
        return DDS_XMLQosProfile_get_datawriter_dds_qos_filtered(profile(profileName), nullptr, topicName);
    }

    QosLogCapture log_;
    DDS_XMLParser *parser_ = nullptr;
    DDS_XMLObject *root_ = nullptr;
};

#endif
