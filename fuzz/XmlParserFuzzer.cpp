/*
 * Feeds arbitrary bytes to the XML parser as one document, with the QoS
 * profile DTD or without any, through element classes that build a tree the
 * way the DDS objects do (reopenable libraries, a root class, handlers that
 * look at every attribute and text).
 */

#include <stdint.h>
#include <string.h>

#include <string>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "xml/Dtd.h"
#include "xml/ExtensionClass.h"
#include "xml/Helper.h"
#include "xml/Object.h"
#include "xml/Parser.h"
#include "xml/XmlLog.h"

namespace {

struct FuzzObject {
    QELXMLObject base;
    size_t seen;
};

QELXMLObject *newObject(QELXMLExtensionClass *extensionClass, QELXMLObject *parent, const char **attributes,
                        QELXMLContext *context)
{
    (void)context;
    FuzzObject *object = nullptr;
    if (QELOsapiHeap_allocateStructure(&object, FuzzObject) == nullptr) {
        return nullptr;
    }
    const char *name = QELXMLHelper_getAttributeValue(attributes, "name");
    const char *baseName = QELXMLHelper_getAttributeValue(attributes, "base_name");
    if (!QELXMLObject_initialize(&object->base, extensionClass, parent, name != nullptr ? name : "unnamed",
                                 baseName)) {
        QELOsapiHeap_freeStructure(object);
        return nullptr;
    }
    return &object->base;
}

void deleteObject(QELXMLObject *object)
{
    QELXMLObject_finalize(object);
    QELOsapiHeap_freeStructure(object);
}

void onStartTag(QELXMLObject *object, const char *tag, const char **attributes, QELXMLContext *context)
{
    (void)context;
    FuzzObject *self = (FuzzObject *)object;
    self->seen += strlen(tag);
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        self->seen += strlen(attributes[i]) + strlen(attributes[i + 1]);
    }
}

void onEndTag(QELXMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    FuzzObject *self = (FuzzObject *)object;
    self->seen += strlen(tag) + strlen(text);
    if (strcmp(tag, "element") == 0 && QELXMLObject_lookup(object, text) != nullptr) {
        self->seen += 1;
    }
    if (strcmp(text, "fail") == 0) {
        context->error = 1;
    }
}

struct Harness {
    QELXMLParser parser{};
    QELXMLExtensionClass *classes[6] = {};

    Harness()
    {
        QELXMLLog_g_masks.verbosityMask = 0;
        QELXMLParser_initialize(&parser);
        struct {
            const char *tag;
            QELBool reopen;
            QELBool root;
        } const kinds[] = {
            {"dds", QEL_TRUE, QEL_TRUE},          {"qos_library", QEL_TRUE, QEL_FALSE},
            {"qos_profile", QEL_FALSE, QEL_FALSE}, {"datawriter_qos", QEL_FALSE, QEL_FALSE},
            {"types", QEL_TRUE, QEL_FALSE},       {"struct", QEL_FALSE, QEL_FALSE},
        };
        for (int i = 0; i < 6; ++i) {
            classes[i] = QELXMLExtensionClass_new(kinds[i].tag, nullptr, kinds[i].reopen, kinds[i].root, onStartTag,
                                                  onEndTag, newObject, deleteObject, nullptr);
            QELXMLParser_registerExtensionClass(&parser, classes[i]);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Harness harness;
    if (size == 0) {
        return 0;
    }
    /* The first byte chooses the DTD and whether the text arrives in two pieces. */
    uint8_t mode = data[0];
    std::string text((const char *)data + 1, size - 1);
    text = text.c_str(); /* the parser takes NUL-terminated pieces */
    size_t cut = (mode & 2) ? text.size() / 2 : text.size();
    std::string first = text.substr(0, cut);
    std::string second = text.substr(cut);
    const char *pieces[] = {first.c_str(), second.c_str()};

    const char *const *dtd = (mode & 1) ? QELXMLDtd_g_qosProfilePieces : nullptr;
    int dtdCount = (mode & 1) ? QELXMLDtd_QOS_PROFILE_PIECE_COUNT : 0;
    QELXMLObject *root = QELXMLParser_parseFromString_ex(&harness.parser, dtd, dtdCount, (mode & 4) ? QEL_TRUE : QEL_FALSE,
                                                         pieces, 2, nullptr, nullptr);
    if (root != nullptr) {
        /* A second document merged into the first exercises reopening. */
        QELXMLParser_parseFromString_ex(&harness.parser, dtd, dtdCount, QEL_FALSE, pieces, 2, root, nullptr);
        QELXMLParser_freeDOM(&harness.parser, root);
    }
    return 0;
}
