/*
 * The built-in profiles hold the longest elements and chains there are:
 * resolving them straight over their own fields must print every element
 * as the full replay through a scratch copy does.
 */
#include <gtest/gtest.h>

#include "dds/factory/QosProvider.h"
#include "dds/xml/Parser.h"
#include "dds/xml_qos/ModificationCopy.h"
#include "dds/xml_qos/ProfileEngine.h"
#include "support/QosValueText.h"

namespace {

DDS_XMLObject *loadBuiltins(DDS_XMLParser *parser, bool shortcut)
{
    DDS_XMLQos_setReplayShortcut(shortcut ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    DDS_XMLObject *root = nullptr;
    DDS_ReturnCode_t result = DDS_QosProvider_load_builtin_profilesI(parser, &root);
    DDS_XMLQos_setReplayShortcut(DDS_BOOLEAN_TRUE);
    EXPECT_EQ(DDS_RETCODE_OK, result);
    return root;
}

TEST(BuiltinProfilesReplay, EveryElementPrintsAsTheFullReplayGivesIt)
{
    DDS_XMLQosProfileEngine_install();
    DDS_XMLParser *fullParser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    DDS_XMLParser *shortParser = DDS_XMLParser_new(DDS_BOOLEAN_FALSE);
    ASSERT_NE(nullptr, fullParser);
    ASSERT_NE(nullptr, shortParser);
    uint64_t takenBefore = DDS_XMLQos_replayShortcutsTaken();
    DDS_XMLObject *full = loadBuiltins(fullParser, false);
    EXPECT_EQ(takenBefore, DDS_XMLQos_replayShortcutsTaken());
    DDS_XMLObject *shortened = loadBuiltins(shortParser, true);
    EXPECT_GT(DDS_XMLQos_replayShortcutsTaken(), takenBefore);
    ASSERT_NE(nullptr, full);
    ASSERT_NE(nullptr, shortened);
    EXPECT_GT(QosValueText_compareTrees(full, shortened), 50);
    DDS_XMLParser_freeDOM(fullParser, full);
    DDS_XMLParser_freeDOM(shortParser, shortened);
    DDS_XMLParser_delete(fullParser);
    DDS_XMLParser_delete(shortParser);
}

} // namespace
