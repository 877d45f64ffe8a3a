#ifndef QEL_DDS_CONFIG_CONFIGLOGGERI_H
#define QEL_DDS_CONFIG_CONFIGLOGGERI_H

#include "dds/config/ConfigLogger.h"
#include "dds/infrastructure/DDSLogMessages.h"

#define HUVA_CONFIG_DEMUX_ENTRY_COUNT 2

struct HUVA_Config_DemuxLoggerDeviceEntry {
    HUVA_Config_LoggerDevice *device;
    int32_t key; /* the slot the device was given */
};

struct HUVA_Config_DemuxLoggerDevice {
    HUVA_Config_LoggerDevice base;
    HUVA_Config_DemuxLoggerDeviceEntry entries[HUVA_CONFIG_DEMUX_ENTRY_COUNT];
};

HUVA_Config_DemuxLoggerDevice *HUVA_Config_DemuxLoggerDevice_new(void);
/* Closes every held device and frees the record. */
void HUVA_Config_DemuxLoggerDevice_close(HUVA_Config_LoggerDevice *device);

/* Closes the output file with writers blocked; false when they could not be blocked. */
DDS_Boolean HUVA_Config_Logger_closeOutputFileI(HUVA_Config_Logger *self);
/* Closes and frees the demultiplexing device with writers blocked. */
DDS_Boolean HUVA_Config_Logger_deleteDemuxDeviceI(HUVA_Config_Logger *self);

#endif
