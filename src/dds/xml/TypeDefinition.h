#ifndef QEL_DDS_XML_TYPEDEFINITION_H
#define QEL_DDS_XML_TYPEDEFINITION_H

#include "dds/infrastructure/Types.h"
#include "dds/xml/ElementHandlers.h"
#include "dds/xml/Object.h"

struct DDS_XMLFileInfoList;

/*
 * What the type-definition elements share with the DDS XML parser: the
 * user data of <types>, <type_library>, <struct>, <valuetype>,
 * <sparse_valuetype>, <union>, <typedef> and <include>.
 */
struct DDS_XMLTypeDefinitionContext {
    DDS_Long unboundedStringMax;
    DDS_Long unboundedSequenceMax;
    const char *const *includeDirectories; /* NULL-terminated, at most one entry */
    DDS_XMLExtensionClass *const *classes; /* the type-definition classes, NULL-terminated */
    DDS_XMLFileInfoList *fileInfoList;
};

/* The type parser of the type definitions; it begins with a QELXMLParser. */
struct DDS_XMLTypeCodeParser;

/* The type-definition tags in the order of the parser's class list. */
enum DDS_XMLTypeDefinitionTag {
    DDS_XML_TYPE_TAG_TYPES,
    DDS_XML_TYPE_TAG_TYPE_LIBRARY,
    DDS_XML_TYPE_TAG_MODULE,
    DDS_XML_TYPE_TAG_ENUM,
    DDS_XML_TYPE_TAG_BITSET,
    DDS_XML_TYPE_TAG_STRUCT,
    DDS_XML_TYPE_TAG_VALUETYPE,
    DDS_XML_TYPE_TAG_SPARSE_VALUETYPE,
    DDS_XML_TYPE_TAG_UNION,
    DDS_XML_TYPE_TAG_TYPEDEF,
    DDS_XML_TYPE_TAG_CONST,
    DDS_XML_TYPE_TAG_COUNT
};

/*
 * The element handlers and the nested type parser that the type-definition
 * module provides. Installed once per process, before the DDS XML parsers
 * that should know these tags are created.
 */
struct DDS_XMLTypeDefinitionPlugin {
    DDS_XMLElementHandlers elements[DDS_XML_TYPE_TAG_COUNT];
    DDS_XMLTypeCodeParser *(*newParser)(DDS_Long unboundedStringMax, DDS_Long unboundedSequenceMax,
                                        const char *const *includeDirectories,
                                        DDS_XMLExtensionClass *const *classes,
                                        DDS_XMLFileInfoList *fileInfoList);
    DDS_XMLObject *(*parseFromFile)(DDS_XMLTypeCodeParser *parser, const char *const *dtdPieces, int dtdPieceCount,
                                    const char *fileName, DDS_XMLObject *root, void *userData);
    void (*deleteParser)(DDS_XMLTypeCodeParser *parser);
};

/* NULL removes it. The plug-in is referenced, not copied. */
void DDS_XMLTypeDefinitionPlugin_install(const DDS_XMLTypeDefinitionPlugin *plugin);
const DDS_XMLTypeDefinitionPlugin *DDS_XMLTypeDefinitionPlugin_get(void);

#endif
