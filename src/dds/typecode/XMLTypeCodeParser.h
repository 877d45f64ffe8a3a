#ifndef QEL_DDS_TYPECODE_XMLTYPECODEPARSER_H
#define QEL_DDS_TYPECODE_XMLTYPECODEPARSER_H

#include <stddef.h>

#include "dds/infrastructure/Types.h"
#include "dds/xml/Object.h"
#include "dds/xml/TypeDefinition.h"
#include "xml/Parser.h"

struct DDS_XMLFileInfoList;

/* The user data of the type-definition classes: the bounds of unbounded strings and sequences. */
struct DDS_XMLTypeBoundDefaults {
    DDS_Long default_string_max_length;
    DDS_Long default_sequence_max_length;
};

/*
 * The user data of <include>: the bound defaults, then what a nested parser
 * needs. The DDS XML parser hands its type classes the same five words.
 */
typedef DDS_XMLTypeDefinitionContext DDS_XMLIncludeInfo;
static_assert(offsetof(DDS_XMLIncludeInfo, unboundedStringMax) ==
                  offsetof(DDS_XMLTypeBoundDefaults, default_string_max_length),
              "the include information begins with the bound defaults");
static_assert(offsetof(DDS_XMLIncludeInfo, unboundedSequenceMax) ==
                  offsetof(DDS_XMLTypeBoundDefaults, default_sequence_max_length),
              "the include information begins with the bound defaults");

/* Classes of the type parser: types, module, enum, bitset, struct, valuetype, sparse_valuetype, union, typedef, const, include. */
#define DDS_XML_TYPECODE_PARSER_CLASS_COUNT 11

/* A parser that knows only the type-definition tags; used for type files and included files. */
struct DDS_XMLTypeCodeParser {
    QELXMLParser base;
    DDS_XMLExtensionClass *extension_classes[DDS_XML_TYPECODE_PARSER_CLASS_COUNT + 1]; /* NULL-terminated */
    DDS_Boolean classes_supplied;
    DDS_XMLTypeBoundDefaults bound_defaults;
    DDS_XMLIncludeInfo include_info;
    DDS_XMLFileInfoList *owned_file_info_list;
};

DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_ex(DDS_Long defaultStringMaxLength, DDS_Long defaultSequenceMaxLength,
                                                    const char *const *includeDirectories,
                                                    DDS_XMLExtensionClass *const *extensionClasses,
                                                    DDS_XMLFileInfoList *fileInfoList);
DDS_Boolean DDS_XMLTypeCodeParser_initialize(DDS_XMLTypeCodeParser *self, DDS_Long defaultStringMaxLength,
                                             DDS_Long defaultSequenceMaxLength, const char *const *includeDirectories,
                                             DDS_XMLExtensionClass *const *extensionClasses,
                                             DDS_XMLFileInfoList *fileInfoList);
DDS_Boolean DDS_XMLTypeCodeParser_register_builtin_extensions(DDS_XMLTypeCodeParser *self,
                                                              DDS_XMLExtensionClass *const *extensionClasses);
void DDS_XMLTypeCodeParser_delete_builtin_extensions(DDS_XMLTypeCodeParser *self);
/* dtdPieceCount 0: the types grammar. symbolList: where symbols made while parsing go. */
DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(DDS_XMLTypeCodeParser *self, const char *const *dtdPieces,
                                                     int dtdPieceCount, const char *fileName, DDS_XMLObject *root,
                                                     void *symbolList);
void DDS_XMLTypeCodeParser_finalize(DDS_XMLTypeCodeParser *self);
void DDS_XMLTypeCodeParser_delete(DDS_XMLTypeCodeParser *self);

/* The handlers of the type tags, as the DDS XML parser takes them. */
const DDS_XMLTypeDefinitionPlugin *DDS_XMLTypeCodeParser_get_plugin(void);
/* Installs them; DDS XML parsers made afterwards know the type tags. */
void DDS_XMLTypeCodeParser_install_plugin(void);

#endif
