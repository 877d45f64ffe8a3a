#ifndef QEL_TESTS_DDS_QOS_FAKETRANSPORTCONFIGURATOR_H
#define QEL_TESTS_DDS_QOS_FAKETRANSPORTCONFIGURATOR_H

#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "dds/qos/NetioLocator.h"
#include "reda/Database.h"
#include "support/WorkerDatabase.h"

/* One worker factory and worker for the whole test program, as a participant's thread would hold; each
 * configurator makes its own database over them. */
struct FakeTransportWorld : WorkerDatabase {
    FakeTransportWorld() { openWorker(8, "qos"); }
    ~FakeTransportWorld() { closeWorkerDatabase(); }
    static FakeTransportWorld &get()
    {
        static FakeTransportWorld world;
        return world;
    }
};

inline REDAWorker *fakeWorker()
{
    return FakeTransportWorld::get().worker;
}

/*
 * An installed transport for tests: a plug-in with a class id and address
 * bit count whose network address starts with the class id and whose
 * interfaces end with the octets given; it records the alias of every
 * interface query and address parse.
 */
struct FakeTransport {
    HUVA_Transport_Plugin plugin;
    HUVA_Transport_Property_t property;
    std::string alias;
    uint8_t network[16];
    std::vector<uint8_t> interfaceLastOctets;
    std::vector<std::string> *calls;
    REDAWeakReference handle;

    static FakeTransport *of(HUVA_Transport_Plugin *p) { return (FakeTransport *)p; }

    static QELBool getInterfaces(HUVA_Transport_Plugin *p, int32_t *more, int32_t *count,
                                 HUVA_Transport_Interface *entries, int32_t capacity)
    {
        FakeTransport *me = of(p);
        me->calls->push_back("interfaces:" + me->alias);
        *more = 0;
        *count = 0;
        for (uint8_t last : me->interfaceLastOctets) {
            if (*count >= capacity) {
                *more = 1;
                break;
            }
            HUVA_Transport_Interface *entry = &entries[(*count)++];
            memset(entry, 0, sizeof(*entry));
            entry->transportClassId = me->property.classid;
            entry->address[15] = last;
        }
        return QEL_TRUE;
    }
    static QELBool stringToAddress(HUVA_Transport_Plugin *p, uint8_t *address, const char *text)
    {
        of(p)->calls->push_back("address:" + of(p)->alias + ":" + text);
        return HUVA_Transport_Address_from_string(address, text);
    }
    static const char *className(HUVA_Transport_Plugin *p) { return of(p)->alias.c_str(); }
};

/* A configurator over its own database with the fake transports installed, each admitting every address. */
struct FakeTransportConfigurator {
    REDAExclusiveArea *databaseArea = nullptr;
    REDADatabase *database = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    QELNetioConfigurator *base = nullptr;
    std::deque<FakeTransport> transports;
    std::vector<std::string> calls;

    FakeTransportConfigurator()
    {
        FakeTransportWorld &world = FakeTransportWorld::get();
        databaseArea = REDAWorkerFactory_createExclusiveArea(world.factory, 100);
        database = REDADatabase_new(world.factory, databaseArea, nullptr, world.worker);
        tableArea = REDADatabase_createExclusiveArea(database, 10, world.worker);
        base = QELNetioConfigurator_new(nullptr, database, tableArea, nullptr, world.worker);
        EXPECT_NE(nullptr, base);
    }
    ~FakeTransportConfigurator()
    {
        REDAWorker *worker = fakeWorker();
        clear();
        QELNetioConfigurator_shutdown(base, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(base, worker);
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        REDADatabase_delete(database, worker);
        REDAWorkerFactory_destroyExclusiveArea(FakeTransportWorld::get().factory, databaseArea);
    }

    FakeTransport &add(const char *alias, DDS_Long classId, DDS_Long bitCount, std::vector<uint8_t> interfaces)
    {
        transports.emplace_back();
        FakeTransport &t = transports.back();
        memset(&t.plugin, 0, sizeof(t.plugin));
        memset(&t.property, 0, sizeof(t.property));
        t.property.classid = classId;
        t.property.address_bit_count = bitCount;
        t.property.message_size_max = 65536;
        t.property.gather_send_buffer_count_max = 16;
        t.plugin.property = &t.property;
        t.plugin.get_receive_interfaces = FakeTransport::getInterfaces;
        t.plugin.string_to_address = FakeTransport::stringToAddress;
        t.plugin.get_class_name = FakeTransport::className;
        t.alias = alias;
        memset(t.network, 0, sizeof(t.network));
        t.network[0] = (uint8_t)classId;
        t.interfaceLastOctets = interfaces;
        t.calls = &calls;
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        QELNetioAliasList_append(&aliases, alias);
        HUVA_Transport_AddressMask_t everything;
        memset(&everything, 0, sizeof(everything));
        EXPECT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&t.handle, base, &aliases, t.network, &everything,
                                                                 &t.plugin, fakeWorker()));
        return t;
    }

    /* Shuts the configurator down: every later population fails. */
    void failAll()
    {
        clear();
        QELNetioConfigurator_shutdown(base, fakeWorker());
    }

    /* Uninstalls every transport. */
    void clear()
    {
        for (FakeTransport &t : transports) {
            QELNetioConfiguratorUtil_cleanupTransportPlugin(base, &t.handle, fakeWorker());
        }
        transports.clear();
    }
};

#endif
