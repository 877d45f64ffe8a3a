#ifndef QEL_DDS_FACTORY_EXTERNALSERVICES_H
#define QEL_DDS_FACTORY_EXTERNALSERVICES_H

/*
 * Services of layers above and beside the factory (logger configuration,
 * TypeCode factory, participant and entity layers, proxy type supports)
 * that a build may not contain. They are weak references: the factory calls
 * one only when the program links it, and otherwise takes the documented
 * fallback at the call site.
 */
#include "dds/infrastructure/Types.h"
#include "osapi/Clock.h"
#include "osapi/Types.h"
#include "reda/Worker.h"

#define QEL_FACTORY_WEAK_SERVICE __attribute__((weak))

struct HUVA_Config_Logger;
struct DDS_LoggingQosPolicy;
struct DDS_RtpsAppIdGenerator;

/* The thread-specific storage operations the logger reaches workers through. */
typedef void *(*HUVA_Config_LoggerTssGetFunction)(void *userData);
typedef DDS_ReturnCode_t (*HUVA_Config_LoggerTssSetFunction)(void *userData, REDAWorker *worker);

const char *HUVA_Config_Version_to_string(void) QEL_FACTORY_WEAK_SERVICE;
HUVA_Config_Logger *HUVA_Config_Logger_get_instance(void) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean HUVA_Config_Logger_set_logging_qosI(HUVA_Config_Logger *self, const DDS_LoggingQosPolicy *policy)
    QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean HUVA_Config_Logger_startI(REDAWorkerFactory *workerFactory, HUVA_Config_LoggerTssGetFunction tssGet,
                                      HUVA_Config_LoggerTssSetFunction tssSet, void *tssUserData, QELClock *clock,
                                      void *storageFactory, const char *methodName) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean HUVA_Config_Logger_stopI(REDAWorker *worker) QEL_FACTORY_WEAK_SERVICE;

DDS_Boolean DDS_TypeCodeFactory_is_initialized(void) QEL_FACTORY_WEAK_SERVICE;
void DDS_TypeCodeFactory_finalize_instance(void) QEL_FACTORY_WEAK_SERVICE;

DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void) QEL_FACTORY_WEAK_SERVICE;
void DDS_RtpsAppIdGenerator_deleteI(DDS_RtpsAppIdGenerator *self) QEL_FACTORY_WEAK_SERVICE;

#endif
