#ifndef QEL_DDS_INFRASTRUCTURE_SERVICETABLE_H
#define QEL_DDS_INFRASTRUCTURE_SERVICETABLE_H

/*
 * A table of the services a lower layer calls in a higher one, which the
 * higher layer registers when it starts. The lower layer declares the table
 * from one list of its entries:
 *   #define MY_SERVICES(FUNCTION, DATA)                                   \
 *       FUNCTION(DDS_Long, DDS_Thing_get_sizeI, (DDS_Thing *thing))       \
 *       DATA(DDS_ThingSettings, DDS_THING_SETTINGS_DEFAULT)
 *   DDS_SERVICE_TABLE_DECLARE(MyServices, MY_SERVICES)
 * giving struct MyServices (one function pointer per FUNCTION entry, named and
 * typed as the service itself; one const pointer per DATA entry) and
 *   const MyServices *MyServices_get(void);     never null: all entries null until registered
 *   void MyServices_register(const MyServices *services);   null withdraws them; the table is not copied
 *   const char *MyServices_firstMissing(const MyServices *services);   null when every entry is set
 * One source of the lower layer says DDS_SERVICE_TABLE_DEFINE(MyServices, MY_SERVICES)
 * (dds/infrastructure/ServiceTableDefine.h). A caller treats a null entry as the
 * service's layer being absent from the program.
 */

#define DDS_SERVICE_TABLE_FUNCTION_MEMBER(RETURN, NAME, PARAMETERS) RETURN(*NAME) PARAMETERS;
#define DDS_SERVICE_TABLE_DATA_MEMBER(TYPE, NAME) const TYPE *NAME;

#define DDS_SERVICE_TABLE_DECLARE(TABLE, LIST)                                 \
    struct TABLE {                                                             \
        LIST(DDS_SERVICE_TABLE_FUNCTION_MEMBER, DDS_SERVICE_TABLE_DATA_MEMBER) \
    };                                                                         \
    const TABLE *TABLE##_get(void);                                            \
    void TABLE##_register(const TABLE *services);                              \
    const char *TABLE##_firstMissing(const TABLE *services);

#endif
