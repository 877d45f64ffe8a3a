/* A default mark carried by an object that a merged document had refused leaves no reference in the root. */

#include <string>
#include <vector>

#include "QosProfileHarness.h"
#include "xml/Dtd.h"

namespace {

/* The compiled-in document type lets only profiles carry the marks; this one adds them to two QoS elements. */
const char ELEMENT_MARKS_DTD[] =
    "<!ATTLIST participant_qos is_default_qos CDATA #IMPLIED>\n"
    "<!ATTLIST participant_factory_qos is_default_participant_factory_profile CDATA #IMPLIED>\n";

typedef DDS_XMLObject *(*DefaultGetter)(DDS_XMLDds *root);

struct RefusedMark {
    const char *what;
    const char *second; /* the content of library L in the merged document */
    DefaultGetter getter;
};

/* Each second document repeats a name of the first (L::P, L::E), now marked as a default. */
const RefusedMark REFUSED_MARKS[] = {
    {"profile marked as default QoS", "<qos_profile name=\"P\" is_default_qos=\"true\"/>\n",
     DDS_XMLDds_get_default_qos_profile},
    {"profile marked as default factory profile",
     "<qos_profile name=\"P\" is_default_participant_factory_profile=\"true\"/>\n",
     DDS_XMLDds_get_default_participant_factory_profile},
    {"QoS element marked as default QoS", "<participant_qos name=\"E\" is_default_qos=\"true\"/>\n",
     DDS_XMLDds_get_default_qos_profile},
    {"factory QoS element marked as default factory profile",
     "<participant_factory_qos name=\"E\" is_default_participant_factory_profile=\"true\"/>\n",
     DDS_XMLDds_get_default_participant_factory_profile},
};

class RefusedMergeDefault : public QosProfileHarness {
protected:
    /* Library L with the given content into the tree, under the document type with the element marks. */
    bool parseMarkedLibrary(const std::string &content)
    {
        std::vector<const char *> dtd(QELXMLDtd_g_qosProfilePieces,
                                      QELXMLDtd_g_qosProfilePieces + QELXMLDtd_QOS_PROFILE_PIECE_COUNT);
        dtd.push_back(ELEMENT_MARKS_DTD);
        std::string text = "<dds>\n<qos_library name=\"L\">\n" + content + "</qos_library>\n</dds>\n";
        const char *pieces[] = {text.c_str()};
        DDS_XMLObject *result =
            DDS_XMLParser_parse_from_string(parser_, dtd.data(), (int)dtd.size(), pieces, 1, root_);
        if (result != nullptr) {
            root_ = result;
        }
        return result != nullptr;
    }
};

TEST_F(RefusedMergeDefault, TheRootNamesNoObjectTheRefusalDeleted)
{
    for (const RefusedMark &row : REFUSED_MARKS) {
        SCOPED_TRACE(row.what);
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
        ASSERT_TRUE(parseMarkedLibrary("<qos_profile name=\"P\"/>\n<participant_qos name=\"E\"/>\n"))
            << log_.text();
        log_.clear();
        EXPECT_FALSE(parseMarkedLibrary(row.second));
        EXPECT_TRUE(log_.contains("already exists")) << log_.text();
        ASSERT_NE(nullptr, find("L::P"));

        DDS_XMLObject *marked = row.getter((DDS_XMLDds *)root_);
        /* Reading the object is what a stale reference would fail on. */
        const char *name = marked != nullptr ? DDS_XMLObject_get_fully_qualified_name(marked) : nullptr;
        EXPECT_EQ(nullptr, marked) << name;
    }
}

TEST_F(RefusedMergeDefault, AMarkOfTheFirstDocumentOnAnotherObjectStays)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"A\" is_default_qos=\"true\"/>\n<qos_profile name=\"P\"/>\n"))
        << log_.text();
    EXPECT_FALSE(parseLibrary("<qos_profile name=\"P\"/>\n"));
    EXPECT_EQ(find("L::A"), DDS_XMLDds_get_default_qos_profile((DDS_XMLDds *)root_));
}

} // namespace
