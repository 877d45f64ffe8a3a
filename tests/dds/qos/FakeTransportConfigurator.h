#ifndef QEL_TESTS_DDS_QOS_FAKETRANSPORTCONFIGURATOR_H
#define QEL_TESTS_DDS_QOS_FAKETRANSPORTCONFIGURATOR_H

#include <string.h>

#include <string>
#include <vector>

#include "dds/qos/NetioLocator.h"

/*
 * Installed transports for tests: each has an alias, a class id, an
 * address bit count, a network address and the interface addresses it
 * receives on. An alias list admits a transport when it is empty or names
 * its alias; multicast locators come from the one address given.
 */
struct FakeTransport {
    std::string alias;
    HUVA_Transport_Property property;
    HUVA_Transport_Plugin plugin;
    DDS_Octet network[16];
    std::vector<DDS_Octet> interfaceLastOctets;
};

struct FakeTransportConfigurator {
    QELNetioConfigurator base;
    std::vector<FakeTransport> transports;
    std::vector<std::string> calls;
    bool failAll = false;

    FakeTransportConfigurator() : base{&operations(), this} {}

    FakeTransport &add(const char *alias, DDS_Long classId, DDS_Long bitCount, std::vector<DDS_Octet> interfaces)
    {
        FakeTransport transport;
        transport.alias = alias;
        transport.property = {classId, bitCount};
        memset(transport.network, 0, sizeof(transport.network));
        transport.network[0] = (DDS_Octet)classId;
        transport.interfaceLastOctets = interfaces;
        transports.push_back(transport);
        for (FakeTransport &t : transports) {
            t.plugin.property = &t.property;
        }
        return transports.back();
    }

    static bool admits(const char *list, const std::string &alias)
    {
        if (list == nullptr || list[0] == '\0') {
            return true;
        }
        std::string text = std::string(",") + list + ",";
        return text.find("," + alias + ",") != std::string::npos;
    }

    static FakeTransportConfigurator *self(QELNetioConfigurator *c) { return (FakeTransportConfigurator *)c->userData; }

    static bool append(QELBool *tooMany, DDS_Long *count, QELNetioLocator *locators, DDS_Long capacity,
                       const QELNetioLocator &locator)
    {
        if (*count >= capacity) {
            *tooMany = QEL_TRUE;
            return false;
        }
        locators[(*count)++] = locator;
        return true;
    }

    static QELBool populateUnicast(QELNetioConfigurator *c, QELBool *tooMany, DDS_Long *count,
                                   QELNetioLocator *locators, DDS_Long capacity, const char *transports,
                                   DDS_Long port, const char *enabled, REDAWorker *)
    {
        FakeTransportConfigurator *me = self(c);
        me->calls.push_back(std::string("unicast:") + transports + "|" + enabled + "|" + std::to_string(port));
        if (me->failAll) {
            return QEL_FALSE;
        }
        for (const FakeTransport &t : me->transports) {
            if (!admits(enabled, t.alias) || !admits(transports, t.alias)) {
                continue;
            }
            for (DDS_Octet last : t.interfaceLastOctets) {
                QELNetioLocator locator;
                memset(&locator, 0, sizeof(locator));
                locator.kind = t.property.classid;
                memcpy(locator.address, t.network, 16);
                locator.address[15] = last;
                locator.port = (DDS_UnsignedLong)port;
                if (!append(tooMany, count, locators, capacity, locator)) {
                    return QEL_TRUE;
                }
            }
        }
        return QEL_TRUE;
    }

    static QELBool populateFromAddress(QELNetioConfigurator *c, QELBool *tooMany, DDS_Long *count,
                                       QELNetioLocator *locators, DDS_Long capacity, const char *address,
                                       DDS_Long port, const char *transports, const char *enabled, QELBool,
                                       QELBool, QELBool, REDAWorker *)
    {
        FakeTransportConfigurator *me = self(c);
        me->calls.push_back(std::string("multicast:") + address + "|" + transports + "|" + enabled + "|" +
                            std::to_string(port));
        if (me->failAll || address == nullptr || address[0] == '\0') {
            return QEL_FALSE;
        }
        for (const FakeTransport &t : me->transports) {
            if (!admits(enabled, t.alias) || !admits(transports, t.alias)) {
                continue;
            }
            QELNetioLocator locator;
            memset(&locator, 0, sizeof(locator));
            locator.kind = t.property.classid;
            memcpy(locator.address, t.network, 16);
            locator.address[12] = 239;
            locator.port = (DDS_UnsignedLong)port;
            if (!append(tooMany, count, locators, capacity, locator)) {
                return QEL_TRUE;
            }
        }
        return QEL_TRUE;
    }

    static HUVA_Transport_Plugin *pluginFromAlias(QELNetioConfigurator *c, DDS_Octet network[16], const char *alias,
                                                  REDAWorker *)
    {
        for (FakeTransport &t : self(c)->transports) {
            if (t.alias == alias) {
                memcpy(network, t.network, 16);
                return &t.plugin;
            }
        }
        return nullptr;
    }

    static const QELNetioConfiguratorOperations &operations()
    {
        static const QELNetioConfiguratorOperations table = {populateUnicast, populateFromAddress, pluginFromAlias};
        return table;
    }
};

/* A worker the derivations only pass through. */
inline REDAWorker *fakeWorker()
{
    static char storage;
    return (REDAWorker *)&storage;
}

#endif
