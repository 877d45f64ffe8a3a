#include "StandInPlugins.h"

#include <string.h>

#include "dds/xml/Dds.h"
#include "dds/xml/Object.h"
#include "osapi/Heap.h"
#include "xml/Helper.h"
#include "xml/Parser.h"

namespace {

QELXMLObject *newProfile(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                         QELXMLContext *context)
{
    (void)context;
    QELXMLObject *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, QELXMLObject);
    if (!DDS_XMLObject_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                  QELXMLHelper_getAttributeValue(attributes, "base_name"))) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    /* What the profile engine does with the mark: the root remembers the last one. */
    const char *mark = QELXMLHelper_getAttributeValue(attributes, "is_default_qos");
    QELXMLObject *root = QELXMLObject_getRoot(self);
    if (mark != nullptr && strcmp(mark, "true") == 0 && strcmp(QELXMLObject_getTagName(root), "dds") == 0) {
        ((DDS_XMLDds *)root)->defaultQosProfile = self;
    }
    return self;
}

QELXMLObject *newQosElement(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                            QELXMLContext *context)
{
    const char *topic = (const char *)context->userData;
    StandInQosProfile::qosElementsSeen().push_back(std::string(extensionClass->tag) + ":" +
                                                   (topic != nullptr ? topic : "(none)"));
    QELXMLObject *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, QELXMLObject);
    if (!DDS_XMLObject_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                  nullptr)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

const DDS_XMLQosProfilePlugin profilePlugin = {
    {nullptr, nullptr, newQosElement, DDS_XMLObject_delete, nullptr},
    {nullptr, nullptr, newProfile, DDS_XMLObject_delete, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

struct FakeTypeParser {
    QELXMLParser base;
};

DDS_XMLTypeCodeParser *newTypeParser(DDS_Long, DDS_Long, const char *const *, DDS_XMLExtensionClass *const *,
                                     DDS_XMLFileInfoList *)
{
    FakeTypeParser *parser = new FakeTypeParser();
    memset(&parser->base, 0, sizeof(parser->base));
    return (DDS_XMLTypeCodeParser *)parser;
}

DDS_XMLObject *parseTypeFile(DDS_XMLTypeCodeParser *parser, const char *const *, int, const char *fileName,
                             DDS_XMLObject *root, void *)
{
    if (!((QELXMLParser *)parser)->included) {
        return nullptr;
    }
    StandInTypeDefinitions::filesParsed().push_back(fileName);
    return StandInTypeDefinitions::failNestedParse() ? nullptr : root;
}

void deleteTypeParser(DDS_XMLTypeCodeParser *parser)
{
    delete (FakeTypeParser *)parser;
}

/* <types> as a plain object: enough to be a document's root. */
QELXMLObject *newTypes(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                       QELXMLContext *)
{
    QELXMLObject *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, QELXMLObject);
    if (!DDS_XMLObject_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                  nullptr)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_XMLTypeDefinitionPlugin makeTypePlugin()
{
    DDS_XMLTypeDefinitionPlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    plugin.elements[DDS_XML_TYPE_TAG_TYPES].newObject = newTypes;
    plugin.elements[DDS_XML_TYPE_TAG_TYPES].deleteObject = DDS_XMLObject_delete;
    plugin.newParser = newTypeParser;
    plugin.parseFromFile = parseTypeFile;
    plugin.deleteParser = deleteTypeParser;
    return plugin;
}

const DDS_XMLTypeDefinitionPlugin typePlugin = makeTypePlugin();

} // namespace

std::vector<std::string> &StandInQosProfile::qosElementsSeen()
{
    static std::vector<std::string> seen;
    return seen;
}

StandInQosProfile::StandInQosProfile()
{
    qosElementsSeen().clear();
    DDS_XMLQosProfilePlugin_install(&profilePlugin);
}

StandInQosProfile::~StandInQosProfile()
{
    DDS_XMLQosProfilePlugin_install(nullptr);
}

StandInTypeDefinitions::StandInTypeDefinitions()
{
    filesParsed().clear();
    failNestedParse() = false;
    DDS_XMLTypeDefinitionPlugin_install(&typePlugin);
}

StandInTypeDefinitions::~StandInTypeDefinitions()
{
    DDS_XMLTypeDefinitionPlugin_install(nullptr);
}

std::vector<std::string> &StandInTypeDefinitions::filesParsed()
{
    static std::vector<std::string> files;
    return files;
}

bool &StandInTypeDefinitions::failNestedParse()
{
    static bool fail = false;
    return fail;
}
