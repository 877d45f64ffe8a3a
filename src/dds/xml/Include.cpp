/* <include>: reads the type definitions of another file into the enclosing element. */

#include <stdio.h>
#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/SaveContext.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/FileInfoList.h"
#include "dds/xml/Helper.h"
#include "dds/xml/Include.h"
#include "dds/xml/TypeDefinition.h"
#include "osapi/File.h"
#include "osapi/Utility.h"
#include "xml/Dtd.h"
#include "xml/Helper.h"
#include "xml/Parser.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/*
 * The first include directory in which the file exists, joined as
 * "<directory>/<file>"; otherwise the name as written. False when a joined
 * name would be too long.
 */
static QELBool DDS_XMLInclude_resolvePath(char *path, const char **chosen, const char *fileName,
                                          const char *const *directories)
{
    *chosen = fileName;
    if (directories == nullptr) {
        return QEL_TRUE;
    }
    for (const char *const *directory = directories; *directory != nullptr; ++directory) {
        if (strlen(*directory) + strlen(fileName) + 1 >= DDS_XML_INCLUDE_PATH_MAX ||
            QELOsapiUtility_snprintf(path, DDS_XML_INCLUDE_PATH_MAX + 1, "%s/%s", *directory, fileName) < 0) {
            return QEL_FALSE;
        }
        /* Something that is there but no regular file is chosen too, so that reading it is refused aloud. */
        QELOsapiFileOpenResult opened;
        FILE *file = QELOsapiFile_openRegular(path, &opened);
        if (file != nullptr || opened == QEL_OSAPI_FILE_NOT_REGULAR) {
            QELOsapiFile_close(file);
            *chosen = path;
            return QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

enum DDS_XMLIncludeParseResult {
    DDS_XML_INCLUDE_PARSED,
    DDS_XML_INCLUDE_NO_TYPE_PARSER,
    DDS_XML_INCLUDE_TOO_DEEP,
    DDS_XML_INCLUDE_PARSE_FAILED
};

/*
 * Nested parses under way on this thread. Distinct files that include one
 * another ever deeper would otherwise run the thread out of stack; the
 * digests only stop a chain that comes back to bytes already read.
 */
static thread_local int DDS_XMLInclude_g_nesting = 0;

/* Parses the file below the parent with a nested type parser that shares this parse's file list. */
static DDS_XMLIncludeParseResult DDS_XMLInclude_parseFile(DDS_XMLInclude *self,
                                                          const DDS_XMLTypeDefinitionContext *typeContext,
                                                          DDS_XMLObject *parent, QELXMLContext *context)
{
    if (DDS_XMLInclude_g_nesting >= DDS_XML_INCLUDE_NESTING_MAX) {
        return DDS_XML_INCLUDE_TOO_DEEP;
    }
    const DDS_XMLTypeDefinitionPlugin *plugin = DDS_XMLTypeDefinitionPlugin_get();
    DDS_XMLTypeCodeParser *typeParser = nullptr;
    if (plugin != nullptr && plugin->newParser != nullptr) {
        typeParser = plugin->newParser(typeContext->unboundedStringMax, typeContext->unboundedSequenceMax,
                                       typeContext->includeDirectories, typeContext->classes,
                                       typeContext->fileInfoList);
    }
    if (typeParser == nullptr) {
        return DDS_XML_INCLUDE_NO_TYPE_PARSER;
    }
    /* Everything the nested parse creates is marked as read from an included document. */
    ((QELXMLParser *)typeParser)->included = QEL_TRUE;

    /*
     * The nested parse continues the parent as its own root: keep it off the
     * outer stack meanwhile, and give it back as the outer parse knew it. A
     * parent the outer parse created must still go with that parse when it
     * fails, though the nested one marked it as continued.
     */
    REDAInlineListNode savedStackLink = parent->stackLink;
    QELBool savedReopened = parent->reopened;
    parent->stackLink.list = nullptr;
    parent->stackLink.next = nullptr;
    parent->stackLink.prev = nullptr;
    ++DDS_XMLInclude_g_nesting;
    DDS_XMLObject *root = plugin->parseFromFile(typeParser, QELXMLDtd_g_typesPieces, QELXMLDtd_TYPES_PIECE_COUNT,
                                                self->fileName, parent, context->userData);
    --DDS_XMLInclude_g_nesting;
    parent->stackLink = savedStackLink;
    parent->reopened = savedReopened;
    plugin->deleteParser(typeParser);
    return root != nullptr ? DDS_XML_INCLUDE_PARSED : DDS_XML_INCLUDE_PARSE_FAILED;
}

/* Every failure after the generic initialize fails the parse and releases what was built. */
static DDS_Boolean DDS_XMLInclude_abandon(DDS_XMLInclude *self, QELXMLContext *context)
{
    context->error = 1;
    DDS_XMLInclude_finalize(self);
    return DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_XMLInclude_initialize(DDS_XMLInclude *self, DDS_XMLExtensionClass *extensionClass,
                                      DDS_XMLObject *parent, const char **attributes, QELXMLContext *context)
{
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    const char *name = QELXMLHelper_getAttributeValue(attributes, "name");
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name != nullptr ? name : "", nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML include object");
        return DDS_BOOLEAN_FALSE;
    }

    const char *file = QELXMLHelper_getAttributeValue(attributes, "file");
    if (file == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_ATTRIBUTE_REQUIRED_ds, DDS_XMLContext_get_current_line_number(context),
                "file");
        return DDS_XMLInclude_abandon(self, context);
    }
    self->fileName = DDS_String_dup(file);
    if (self->fileName == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRING_ALLOCATION_FAILURE_d, (int)strlen(file));
        return DDS_XMLInclude_abandon(self, context);
    }
    const DDS_XMLTypeDefinitionContext *typeContext =
        (const DDS_XMLTypeDefinitionContext *)DDS_XMLExtensionClass_get_user_data(extensionClass);
    if (typeContext == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "type definition context");
        return DDS_XMLInclude_abandon(self, context);
    }

    char joined[DDS_XML_INCLUDE_PATH_MAX + 1];
    const char *path = nullptr;
    if (!DDS_XMLInclude_resolvePath(joined, &path, self->fileName, typeContext->includeDirectories)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "filename too long");
        return DDS_XMLInclude_abandon(self, context);
    }
    DDS_Boolean alreadyListed = DDS_BOOLEAN_FALSE;
    if (typeContext->fileInfoList == nullptr ||
        !DDS_XMLFileInfoList_assertFile(typeContext->fileInfoList, &alreadyListed, path)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "file info");
        return DDS_XMLInclude_abandon(self, context);
    }
    /* The same bytes were read already in this top-level parse: the include stays, nothing is read. */
    if (alreadyListed) {
        return DDS_BOOLEAN_TRUE;
    }

    switch (DDS_XMLInclude_parseFile(self, typeContext, parent, context)) {
    case DDS_XML_INCLUDE_PARSED:
        return DDS_BOOLEAN_TRUE;
    case DDS_XML_INCLUDE_NO_TYPE_PARSER:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "XML type definition parser");
        return DDS_XMLInclude_abandon(self, context);
    case DDS_XML_INCLUDE_TOO_DEEP:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "includes nested too deep");
        return DDS_XMLInclude_abandon(self, context);
    case DDS_XML_INCLUDE_PARSE_FAILED:
        break;
    }
    char message[DDS_XML_INCLUDE_PATH_MAX + 32];
    if (strlen(self->fileName) < DDS_XML_INCLUDE_PATH_MAX) {
        snprintf(message, sizeof(message), "error parsing '%s'", self->fileName);
    } else {
        snprintf(message, sizeof(message), "error parsing included file");
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_XML_PARSE_ERROR_ds, DDS_XMLContext_get_current_line_number(context), message);
    return DDS_XMLInclude_abandon(self, context);
}

DDS_XMLObject *DDS_XMLInclude_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char **attributes, QELXMLContext *context)
{
    DDS_XMLInclude *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLInclude);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLInclude));
        context->error = 1;
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLInclude_initialize(self, extensionClass, parent, attributes, context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML include object", __func__);
}

void DDS_XMLInclude_finalize(DDS_XMLInclude *self)
{
    if (self->base.alive != QEL_XML_ALIVE) {
        return;
    }
    DDS_String_free(self->fileName);
    self->fileName = nullptr;
    QELXMLObject_finalize(&self->base);
}

void DDS_XMLInclude_delete(DDS_XMLObject *object)
{
    DDS_XMLInclude *self = (DDS_XMLInclude *)object;
    DDS_XMLInclude_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

void DDS_XMLInclude_save(DDS_XMLObject *object, QELXMLSaveContext *context)
{
    DDS_XMLInclude *self = (DDS_XMLInclude *)object;
    if (context->error || self->base.included) {
        return;
    }
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<%s", "include");
    DDS_XMLObject_saveAttribute(context, "file", self->fileName != nullptr ? self->fileName : "");
    DDS_XMLHelper_save_printf(context, "/>\n");
}
