#include <stdio.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/QosProvider.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Object.h"
#include "log/Log.h"
#include "tool/Driver.h"
#include "tool/QosRetrieval.h"

/* The factory, and the factory QoS that carries the user's profile files. */
struct QosToolFactoryState {
    DDS_DomainParticipantFactory *factory;
    DDS_DomainParticipantFactoryQos factoryQos;
};

static QosToolFactoryState QosTool_g_factoryState = {nullptr, DDS_DomainParticipantFactoryQos_INITIALIZER};

static QosToolFactoryState *QosTool_factoryState(void *self)
{
    return static_cast<QosToolFactoryState *>(self);
}

/*
 * The factory, with its QoS provider and XML parser, is made when profiles
 * are first loaded: a run that stops at its command line (help, a usage
 * error) never needs it, and making it is most of such a run.
 */
static void QosTool_factoryStart(void *) {}

static DDS_DomainParticipantFactory *QosTool_factory(QosToolFactoryState *state)
{
    if (state->factory == nullptr) {
        state->factory = DDS_DomainParticipantFactory_get_instance();
    }
    return state->factory;
}

static void QosTool_printLoadFailure(void)
{
    printf("Failed to load the XML configuration files \n");
}

static DDS_Boolean QosTool_factoryLoadProfiles(void *self, const DDS_StringSeq *urls)
{
    QosToolFactoryState *state = QosTool_factoryState(self);
    DDS_DomainParticipantFactory *factory = QosTool_factory(state);
    if (urls != nullptr) {
        if (!DDS_StringSeq_copy(&state->factoryQos.profile.url_list, urls)) {
            QosTool_printLoadFailure();
            return DDS_BOOLEAN_FALSE;
        }
        /* Going on without the user's files would print QoS that ignores them. */
        if (DDS_DomainParticipantFactory_set_qos(factory, &state->factoryQos) != DDS_RETCODE_OK) {
            QosTool_printLoadFailure();
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (DDS_DomainParticipantFactory_load_profiles(factory) != DDS_RETCODE_OK) {
        QosTool_printLoadFailure();
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean QosTool_factorySelectDefaultProfile(void *self, QosToolArguments *arguments)
{
    QosToolFactoryState *state = QosTool_factoryState(self);
    DDS_QosProvider *provider = DDS_DomainParticipantFactory_get_qos_providerI(state->factory);
    /* The root is the <dds> object, whichever of its two views the provider hands out. */
    void *root = provider != nullptr ? (void *)DDS_QosProvider_get_root(provider) : nullptr;
    if (root == nullptr) {
        printf("No QoS Profiles found! \n");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObject *profile = DDS_XMLDds_get_default_qos_profile(static_cast<DDS_XMLDds *>(root));
    if (profile == nullptr) {
        printf("There is no <qos_profile> marked with is_default_qos=\"true\", getting the default QoS values for "
               "<%s> now! \n",
               arguments->qosTag);
        return DDS_BOOLEAN_TRUE;
    }
    DDS_String_free(arguments->libraryName);
    DDS_String_free(arguments->profileName);
    arguments->libraryName = DDS_String_dup(DDS_XMLObject_get_name(DDS_XMLObject_get_parent(profile)));
    arguments->profileName = DDS_String_dup(DDS_XMLObject_get_name(profile));
    if (arguments->libraryName == nullptr || arguments->profileName == nullptr) {
        printf("Buffer allocation for '%s' field failed! \n", QosTool_g_options[QOS_TOOL_OPTION_PROFILE_PATH].option);
        return DDS_BOOLEAN_FALSE;
    }
    printf("The default <qos_profile> detected was '%s::%s'! \n", arguments->libraryName, arguments->profileName);
    return DDS_BOOLEAN_TRUE;
}

/* Errors logged while the tool's own lookup runs; the hook it displaced still hears every level. */
static int QosTool_g_lookupErrors = 0;
static QELLogLevelHook QosTool_g_displacedHook = nullptr;

static void QosTool_countLookupLevel(uint32_t level)
{
    if ((level & QEL_LOG_LEVEL_ERROR) != 0) {
        ++QosTool_g_lookupErrors;
    }
    if (QosTool_g_displacedHook != nullptr) {
        QosTool_g_displacedHook(level);
    }
}

/*
 * A lookup that logged an error may still hand back the library defaults:
 * printed, they would pass for the profile's QoS, so such a run fails.
 */
static char *QosTool_factoryWriteQosText(void *, const QosToolArguments *arguments)
{
    char *xmlText = nullptr;
    QosTool_g_lookupErrors = 0;
    QosTool_g_displacedHook = QELLog_g_levelHook;
    QELLog_setLevelHook(QosTool_countLookupLevel);
    DDS_Boolean written = writeQosForTag(arguments, &xmlText);
    QELLog_setLevelHook(QosTool_g_displacedHook);
    if (written && QosTool_g_lookupErrors > 0) {
        printf("Failed to fetch <%s> values: the lookup reported errors! \n", arguments->qosTag);
        written = DDS_BOOLEAN_FALSE;
    }
    if (!written) {
        DDS_String_free(xmlText);
        return nullptr;
    }
    return xmlText;
}

static DDS_Boolean QosTool_factoryLoadsFile(void *self, const char *path)
{
    DDS_QosProvider *provider = DDS_DomainParticipantFactory_get_qos_providerI(QosTool_factoryState(self)->factory);
    return DDS_QosProvider_is_loaded_fileI(provider, path);
}

/* Everything loaded is let go before the program ends, so a leak checker can watch the whole tool. */
static void QosTool_factoryFinish(void *self)
{
    QosToolFactoryState *state = QosTool_factoryState(self);
    DDS_DomainParticipantFactoryQos_finalize(&state->factoryQos);
    if (state->factory != nullptr) {
        (void)DDS_DomainParticipantFactory_finalize_instance();
        state->factory = nullptr;
    }
}

static const QosToolBackend QOS_TOOL_FACTORY_BACKEND = {
    &QosTool_g_factoryState,           QosTool_factoryStart,        QosTool_factoryLoadProfiles,
    QosTool_factorySelectDefaultProfile, QosTool_factoryWriteQosText, QosTool_factoryFinish,
    QosTool_factoryLoadsFile,
};

const QosToolBackend *QosTool_getFactoryBackend(void)
{
    return &QOS_TOOL_FACTORY_BACKEND;
}
