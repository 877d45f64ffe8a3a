/* The parser of type files and included files: a generic XML parser that knows only the type tags. */

#include <stdio.h>
#include <string.h>

#include "dds/typecode/XMLTypeCodeParserI.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Include.h"
#include "osapi/File.h"
#include "osapi/Heap.h"
#include "xml/Dtd.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Longest joined include path the search accepts. */
#define DDS_XML_TYPECODE_PARSER_PATH_MAX 254

namespace {

/* One row of the class table; a row without a create handler is a tag this build has no objects for. */
struct ClassRow {
    const char *tag;
    int userData; /* 0 none, 1 bound defaults, 2 include information */
    QELBool reopen;
    QELBool root;
    QELXMLExtensionClass_OnStartTag onStartTag;
    QELXMLExtensionClass_OnEndTag onEndTag;
    QELXMLExtensionClass_NewObject newObject;
    QELXMLExtensionClass_DeleteObject deleteObject;
    QELXMLExtensionClass_SaveObject saveObject;
};

const ClassRow CLASS_TABLE[DDS_XML_TYPECODE_PARSER_CLASS_COUNT] = {
    {"types", 1, QEL_TRUE, QEL_TRUE, nullptr, DDS_XMLTypes_on_end_tag, DDS_XMLTypes_new, DDS_XMLTypes_delete,
     DDS_XMLTypes_save},
    {"module", 0, QEL_TRUE, QEL_FALSE, nullptr, nullptr, DDS_XMLModule_new, DDS_XMLObject_delete, DDS_XMLModule_save},
    {"enum", 0, QEL_TRUE, QEL_FALSE, DDS_XMLEnum_on_start_tag, nullptr, DDS_XMLEnum_new, DDS_XMLTypeCode_delete,
     DDS_XMLEnum_save},
    {"bitset", 0, QEL_TRUE, QEL_FALSE, DDS_XMLBitset_on_start_tag, nullptr, DDS_XMLBitset_new, DDS_XMLBitset_delete,
     DDS_XMLBitset_save},
    {"struct", 1, QEL_TRUE, QEL_FALSE, DDS_XMLStruct_on_start_tag, nullptr, DDS_XMLStruct_newObject,
     DDS_XMLTypeCode_delete, DDS_XMLStruct_save},
    {"valuetype", 1, QEL_TRUE, QEL_FALSE, DDS_XMLValueType_on_start_tag, nullptr, DDS_XMLValueType_new,
     DDS_XMLTypeCode_delete, DDS_XMLValueType_save},
    {"sparse_valuetype", 1, QEL_TRUE, QEL_FALSE, DDS_XMLValueType_on_start_tag, nullptr, DDS_XMLValueType_new,
     DDS_XMLTypeCode_delete, DDS_XMLValueType_save},
    {"union", 1, QEL_TRUE, QEL_FALSE, DDS_XMLUnion_on_start_tag, nullptr, DDS_XMLUnion_new, DDS_XMLUnion_delete,
     DDS_XMLUnion_save},
    {"typedef", 1, QEL_TRUE, QEL_FALSE, nullptr, nullptr, DDS_XMLTypedef_new, DDS_XMLTypeCode_delete,
     DDS_XMLTypedef_save},
    {"const", 0, QEL_TRUE, QEL_FALSE, nullptr, nullptr, DDS_XMLConst_new, DDS_XMLConst_delete, DDS_XMLConst_save},
    {"include", 2, QEL_FALSE, QEL_FALSE, nullptr, nullptr, DDS_XMLInclude_new, DDS_XMLInclude_delete,
     DDS_XMLInclude_save},
};

/* The handlers the DDS XML parser registers under the type tags, with their save handlers. */
const DDS_XMLTypeDefinitionPlugin PLUGIN = {
    {
        /* types */
        {nullptr, DDS_XMLTypes_on_end_tag, DDS_XMLTypes_new, DDS_XMLTypes_delete, DDS_XMLTypes_save},
        /* type_library */
        {nullptr, DDS_XMLTypes_on_end_tag, DDS_XMLTypes_new, DDS_XMLTypes_delete, DDS_XMLTypes_save},
        /* module */ {nullptr, nullptr, DDS_XMLModule_new, DDS_XMLObject_delete, DDS_XMLModule_save},
        /* enum */ {DDS_XMLEnum_on_start_tag, nullptr, DDS_XMLEnum_new, DDS_XMLTypeCode_delete, DDS_XMLEnum_save},
        /* bitset */
        {DDS_XMLBitset_on_start_tag, nullptr, DDS_XMLBitset_new, DDS_XMLBitset_delete, DDS_XMLBitset_save},
        /* struct */
        {DDS_XMLStruct_on_start_tag, nullptr, DDS_XMLStruct_newObject, DDS_XMLTypeCode_delete, DDS_XMLStruct_save},
        /* valuetype */
        {DDS_XMLValueType_on_start_tag, nullptr, DDS_XMLValueType_new, DDS_XMLTypeCode_delete, DDS_XMLValueType_save},
        /* sparse_valuetype */
        {DDS_XMLValueType_on_start_tag, nullptr, DDS_XMLValueType_new, DDS_XMLTypeCode_delete, DDS_XMLValueType_save},
        /* union */
        {DDS_XMLUnion_on_start_tag, nullptr, DDS_XMLUnion_new, DDS_XMLUnion_delete, DDS_XMLUnion_save},
        /* typedef */ {nullptr, nullptr, DDS_XMLTypedef_new, DDS_XMLTypeCode_delete, DDS_XMLTypedef_save},
        /* const */ {nullptr, nullptr, DDS_XMLConst_new, DDS_XMLConst_delete, DDS_XMLConst_save},
    },
    DDS_XMLTypeCodeParser_new_ex,
    DDS_XMLTypeCodeParser_parse_from_file,
    DDS_XMLTypeCodeParser_delete,
};

void *userDataOf(DDS_XMLTypeCodeParser *self, int kind)
{
    if (kind == 1) {
        return &self->bound_defaults;
    }
    if (kind == 2) {
        return &self->include_info;
    }
    return nullptr;
}

void deleteCreated(DDS_XMLExtensionClass **classes)
{
    for (int i = 0; i < DDS_XML_TYPECODE_PARSER_CLASS_COUNT && classes[i] != nullptr; ++i) {
        QELXMLExtensionClass_delete(classes[i]);
        classes[i] = nullptr;
    }
}

} // namespace

const DDS_XMLTypeDefinitionPlugin *DDS_XMLTypeCodeParser_get_plugin(void)
{
    return &PLUGIN;
}

void DDS_XMLTypeCodeParser_install_plugin(void)
{
    DDS_XMLTypeDefinitionPlugin_install(&PLUGIN);
}

DDS_Boolean DDS_XMLTypeCodeParser_register_builtin_extensions(DDS_XMLTypeCodeParser *self,
                                                              DDS_XMLExtensionClass *const *extensionClasses)
{
    memset(self->extension_classes, 0, sizeof(self->extension_classes));
    if (extensionClasses != nullptr) {
        /*
         * The DDS XML parser's list has a slot per type tag and leaves the
         * slots of tags without objects empty: every slot is read, the empty
         * ones skipped. Both suppliers' lists hold at least that many slots.
         */
        int kept = 0;
        for (int i = 0; i < DDS_XML_TYPECODE_PARSER_CLASS_COUNT; ++i) {
            if (extensionClasses[i] != nullptr) {
                self->extension_classes[kept++] = extensionClasses[i];
            }
        }
        self->classes_supplied = DDS_BOOLEAN_TRUE;
    } else {
        int created = 0;
        for (const ClassRow &row : CLASS_TABLE) {
            /* Tags without objects in this build stay without a class: their elements reach the enclosing one. */
            if (row.newObject == nullptr) {
                continue;
            }
            DDS_XMLExtensionClass *extensionClass =
                QELXMLExtensionClass_new(row.tag, userDataOf(self, row.userData), row.reopen, row.root, row.onStartTag,
                                         row.onEndTag, row.newObject, row.deleteObject, row.saveObject);
            if (extensionClass == nullptr) {
                char description[64];
                snprintf(description, sizeof(description), "XML class extension <%s>", row.tag);
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, description);
                deleteCreated(self->extension_classes);
                return DDS_BOOLEAN_FALSE;
            }
            self->extension_classes[created++] = extensionClass;
        }
        self->classes_supplied = DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < DDS_XML_TYPECODE_PARSER_CLASS_COUNT && self->extension_classes[i] != nullptr; ++i) {
        if (!QELXMLParser_registerExtensionClass(&self->base, self->extension_classes[i])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XML_LOG_REGISTER_EXTENSION_FAILURE_s, self->extension_classes[i]->tag);
            /* Take back the ones the parser holds so that finalizing it does not reach freed classes. */
            for (int j = 0; j < i; ++j) {
                QELXMLParser_unregisterExtensionClass(&self->base, self->extension_classes[j]->tag);
            }
            if (!self->classes_supplied) {
                deleteCreated(self->extension_classes);
            }
            memset(self->extension_classes, 0, sizeof(self->extension_classes));
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLTypeCodeParser_delete_builtin_extensions(DDS_XMLTypeCodeParser *self)
{
    for (int i = 0; i < DDS_XML_TYPECODE_PARSER_CLASS_COUNT && self->extension_classes[i] != nullptr; ++i) {
        QELXMLExtensionClass *registered =
            QELXMLParser_unregisterExtensionClass(&self->base, self->extension_classes[i]->tag);
        if (!self->classes_supplied && registered != nullptr) {
            QELXMLExtensionClass_delete(registered);
        }
        self->extension_classes[i] = nullptr;
    }
}

DDS_Boolean DDS_XMLTypeCodeParser_initialize(DDS_XMLTypeCodeParser *self, DDS_Long defaultStringMaxLength,
                                             DDS_Long defaultSequenceMaxLength, const char *const *includeDirectories,
                                             DDS_XMLExtensionClass *const *extensionClasses,
                                             DDS_XMLFileInfoList *fileInfoList)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    if (!QELXMLParser_initialize(&self->base)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "parser");
        return DDS_BOOLEAN_FALSE;
    }
    self->bound_defaults.default_string_max_length = defaultStringMaxLength;
    self->bound_defaults.default_sequence_max_length = defaultSequenceMaxLength;
    self->include_info.unboundedStringMax = defaultStringMaxLength;
    self->include_info.unboundedSequenceMax = defaultSequenceMaxLength;
    self->include_info.includeDirectories = includeDirectories;
    if (fileInfoList == nullptr) {
        self->owned_file_info_list = DDS_XMLFileInfoList_new();
        if (self->owned_file_info_list == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML include file info list");
            DDS_XMLTypeCodeParser_finalize(self);
            return DDS_BOOLEAN_FALSE;
        }
        fileInfoList = self->owned_file_info_list;
    }
    self->include_info.fileInfoList = fileInfoList;
    if (!DDS_XMLTypeCodeParser_register_builtin_extensions(self, extensionClasses)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error registering builtin XML extensions");
        DDS_XMLTypeCodeParser_finalize(self);
        return DDS_BOOLEAN_FALSE;
    }
    self->include_info.classes = self->extension_classes;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLTypeCodeParser *DDS_XMLTypeCodeParser_new_ex(DDS_Long defaultStringMaxLength, DDS_Long defaultSequenceMaxLength,
                                                    const char *const *includeDirectories,
                                                    DDS_XMLExtensionClass *const *extensionClasses,
                                                    DDS_XMLFileInfoList *fileInfoList)
{
    DDS_XMLTypeCodeParser *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLTypeCodeParser);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(DDS_XMLTypeCodeParser));
        return nullptr;
    }
    if (!DDS_XMLTypeCodeParser_initialize(self, defaultStringMaxLength, defaultSequenceMaxLength, includeDirectories,
                                          extensionClasses, fileInfoList)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_XMLTypeCodeParser_finalize(DDS_XMLTypeCodeParser *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    if (self->owned_file_info_list != nullptr) {
        DDS_XMLFileInfoList_delete(self->owned_file_info_list);
        self->owned_file_info_list = nullptr;
    }
    DDS_XMLTypeCodeParser_delete_builtin_extensions(self);
    QELXMLParser_finalize(&self->base);
}

void DDS_XMLTypeCodeParser_delete(DDS_XMLTypeCodeParser *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_XMLTypeCodeParser_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

DDS_XMLObject *DDS_XMLTypeCodeParser_parse_from_file(DDS_XMLTypeCodeParser *self, const char *const *dtdPieces,
                                                     int dtdPieceCount, const char *fileName, DDS_XMLObject *root,
                                                     void *symbolList)
{
    if (self == nullptr || fileName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    if (dtdPieceCount != 0 && dtdPieces == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dtd_str");
        return nullptr;
    }
    char joined[2 * DDS_XML_TYPECODE_PARSER_PATH_MAX + 2];
    const char *path = fileName;
    const char *const *directories = self->include_info.includeDirectories;
    for (const char *const *directory = directories; directory != nullptr && *directory != nullptr; ++directory) {
        if (strlen(*directory) + strlen(fileName) + 1 > DDS_XML_TYPECODE_PARSER_PATH_MAX) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "filename too long");
            return nullptr;
        }
        snprintf(joined, sizeof(joined), "%s/%s", *directory, fileName);
        FILE *file = fopen(joined, "rb");
        if (file != nullptr) {
            fclose(file);
            path = joined;
            break;
        }
    }
    if (self->owned_file_info_list != nullptr) {
        DDS_Boolean alreadyListed = DDS_BOOLEAN_FALSE;
        DDS_XMLFileInfoList_removeAll(self->owned_file_info_list);
        if (!DDS_XMLFileInfoList_assertFile(self->owned_file_info_list, &alreadyListed, path)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "file info");
            return nullptr;
        }
    }
    if (dtdPieceCount == 0) {
        dtdPieces = QELXMLDtd_g_typesPieces;
        dtdPieceCount = QELXMLDtd_TYPES_PIECE_COUNT;
    }
    QELXMLObject *result = QELXMLParser_parseFromFile(&self->base, dtdPieces, dtdPieceCount, path, root, symbolList);
    if (result == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Error parsing XML");
    }
    return result;
}
