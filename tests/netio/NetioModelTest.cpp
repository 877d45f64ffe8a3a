#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "netio/ConfiguratorI.h"
#include "netio/ReceiverI.h"
#include "netio/Sender.h"

/*
 * A seeded random run of the network layer beside a reference model: two fake
 * plug-ins installed and taken away, routes added and removed, destinations and
 * entry ports added and removed by many users, sends to one and to many, the
 * receive threads' turns, and the plug-ins' interfaces changing. After every step
 * what the fakes were asked and what the sender and receiver report is compared
 * with the model; at the end every resource is gone and every lent buffer back.
 */

namespace {

using Address = std::array<uint8_t, 16>;

Address v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    Address out{};
    out[12] = a;
    out[13] = b;
    out[14] = c;
    out[15] = d;
    return out;
}

Address v6multicast()
{
    Address out{};
    out[0] = 0xFF;
    out[1] = 0x02;
    out[15] = 1;
    return out;
}

struct Loc {
    int32_t kind;
    Address address;
    uint32_t port;
    int32_t priority;
    std::string aliases;
    bool operator<(const Loc &o) const
    {
        return std::tie(kind, address, port, priority, aliases) <
               std::tie(o.kind, o.address, o.port, o.priority, o.aliases);
    }
    QELNetioLocatorInfo info() const
    {
        QELNetioLocatorInfo out;
        memset(&out, 0, sizeof(out));
        out.locator.kind = kind;
        memcpy(out.locator.address, address.data(), 16);
        out.locator.port = port;
        out.transport_priority = priority;
        snprintf(out.aliasList.text, sizeof(out.aliasList.text), "%s", aliases.c_str());
        return out;
    }
    std::string text() const
    {
        std::ostringstream s;
        s << kind << ":" << (int)address[0] << "." << (int)address[12] << "." << (int)address[13] << "."
          << (int)address[14] << "." << (int)address[15] << ":" << port << "/p" << priority << "/" << aliases;
        return s.str();
    }
};

/* An address range as a prefix of the 128 address bits. */
struct Range {
    Address address;
    int bits;
};

const Range kRanges[] = {
    {Address{}, 96},         /* every IPv4 address: the default of a 32-bit plug-in without network address */
    {v4(10, 0, 0, 0), 104},  /* 10/8 */
    {v4(224, 0, 0, 0), 100}, /* IPv4 multicast */
    {v6multicast(), 8},      /* IPv6 multicast, ff00::/8 */
};
const int kRangeCount = 4;

bool rangeHolds(int range, const Address &a)
{
    const Range &r = kRanges[range];
    for (int bit = 0; bit < r.bits; ++bit) {
        int octet = bit / 8;
        int shift = 7 - bit % 8;
        if (((a[octet] >> shift) & 1) != ((r.address[octet] >> shift) & 1))
            return false;
    }
    return true;
}

HUVA_Transport_AddressMask_t rangeMask(int range)
{
    HUVA_Transport_AddressMask_t out;
    memset(&out, 0, sizeof(out));
    const Range &r = kRanges[range];
    for (int bit = 0; bit < r.bits; ++bit)
        out.mask[bit / 8] |= (uint8_t)(0x80 >> (bit % 8));
    for (int i = 0; i < 16; ++i)
        out.address[i] = r.address[i] & out.mask[i];
    return out;
}

std::vector<std::string> split(const std::string &list)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream s(list);
    while (std::getline(s, item, ','))
        out.push_back(item);
    return out;
}

struct Config {
    const char *name;
    uint32_t receivePolicy;
    bool lend;
    /* The destination group's node pool holds two nodes. */
    bool smallTables;
    /* The receiver's service counter starts just below its wrap. */
    bool serviceWrap;
};

struct Param {
    uint32_t seed;
    Config config;
};

void PrintTo(const Param &param, std::ostream *os)
{
    *os << param.config.name << " seed " << param.seed;
}

const Config kConfigs[] = {
    {"firstFree", 2u, false, false, false},     {"firstFreeLending", 2u, true, false, false},
    {"leastRecent", 3u, false, false, false},   {"leastRecentLendingSmall", 3u, true, true, false},
    {"firstFreeSmall", 2u, false, true, false}, {"leastRecentWrapping", 3u, false, false, true},
};

std::vector<Param> params()
{
    std::vector<Param> out;
    for (const Config &c : kConfigs) {
        for (uint32_t seed : {1u, 7u, 23u, 101u})
            out.push_back({seed, c});
    }
    return out;
}

constexpr int kPlugins = 2;
constexpr int kSmallGroupNodes = 2;

class NetioModelTest : public NetioFixture, public ::testing::WithParamInterface<Param> {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        const Config &config = GetParam().config;
        QELNetioSenderProperty senderProperty = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
        if (config.smallTables) {
            senderProperty.groupNodeGrowth = {1, kSmallGroupNodes, 1};
        }
        sender = QELNetioSender_new(nullptr, tableArea, database, nullptr, configurator, &senderProperty, worker);
        ASSERT_NE(nullptr, sender);
        group = QELNetioSender_createDestinationGroup(sender);
        ASSERT_NE(nullptr, group);
        QELNetioReceiverProperty receiverProperty = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
        receiverProperty.resourceSelectionPolicy = config.receivePolicy;
        receiver = QELNetioReceiver_new(nullptr, tableArea, database, nullptr, configurator, &receiverProperty, worker);
        ASSERT_NE(nullptr, receiver);
        if (config.serviceWrap) {
            receiver->serviceCounter = INT32_MAX - 5;
            serviceCounter = (uint32_t)(INT32_MAX - 5);
        }
        memset(&cache, 0, sizeof(cache));
        threadWorkers[0] = worker;
        threadWorkers[1] = REDAWorkerFactory_createWorker(factory, "receive2");
        ASSERT_NE(nullptr, threadWorkers[1]);
        for (int p = 0; p < kPlugins; ++p) {
            fakes[p]->journal = &journal;
            fakes[p]->interfaces = &interfaces[p];
            fakes[p]->lend = config.lend;
            interfaces[p] = {v4(127, 0, 0, 1)};
        }
    }
    void TearDown() override
    {
        if (sender != nullptr) {
            if (group != nullptr)
                QELNetioSender_deleteDestinationGroup(sender, group);
            if (!senderShutDown)
                QELNetioSender_shutdown(sender, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioSender_delete(sender, worker);
        }
        if (receiver != nullptr) {
            QELNetioReceiver_preShutdownWakeup(receiver, worker);
            QELNetioReceiver_shutdown(receiver, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioReceiver_delete(receiver, worker);
        }
        for (int p = 0; p < kPlugins; ++p) {
            if (installed[p])
                QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handles[p], worker);
        }
        if (threadWorkers[1] != nullptr)
            REDAWorkerFactory_destroyWorker(factory, threadWorkers[1]);
        NetioFixture::TearDown();
    }

    /* ---- the model ---- */
    struct Route {
        bool destination;
        int32_t classid;
        int range;
        int plugin;
    };
    struct MDestination {
        int refCount;
        std::vector<std::pair<int, int32_t>> resources; /* (plug-in, priority) */
        REDAWeakReference wr;
    };
    struct MEntryport {
        int refCount;
        std::vector<std::pair<int, uint32_t>> resources; /* (plug-in, port) */
        REDAWeakReference wr;
    };
    struct MReceiveResource {
        int refCount;
        int number;
        int32_t stamp;
        bool served;
        bool lent;
        bool unblocked;
        std::deque<std::string> queue;
    };
    struct User {
        Loc loc;
        REDAWeakReference wr;
        bool grouped;
    };
    struct Counters {
        int created = 0, destroyed = 0, shared = 0, unshared = 0;
        int recvCreated = 0, recvDestroyed = 0, recvUnshared = 0, unblocks = 0, released = 0;
    };

    bool installed[kPlugins] = {false, false};
    REDAWeakReference handles[kPlugins] = {REDA_WEAK_REFERENCE_INITIALIZER, REDA_WEAK_REFERENCE_INITIALIZER};
    bool refuse[kPlugins] = {false, false};
    std::vector<Route> routes;
    std::map<Loc, MDestination> destinations;
    std::map<std::pair<int, int32_t>, int> sendResources;
    std::vector<User> senderUsers;
    std::vector<REDAWeakReference> staleDestinations;
    std::vector<std::pair<const void *, int32_t>> groupNodes; /* (manager, slot) front first */
    std::map<std::pair<const void *, int32_t>, int> groupUses;
    std::map<Loc, MEntryport> entryports;
    std::map<std::pair<int, uint32_t>, MReceiveResource> receiveResources;
    std::vector<User> receiverUsers;
    int nextReceiveNumber = 0;
    uint32_t serviceCounter = 1; /* wraps as the stamps do */
    Counters expected[kPlugins];
    int32_t messageSize[kPlugins] = {1400, 9000};
    int32_t gatherCount[kPlugins] = {8, 3};

    /* A receive thread's claim between its receive and its release; two threads, each its own worker. */
    struct Claim {
        bool active = false;
        std::pair<int, uint32_t> resource;
        REDAWeakReference wr;
        QELNetioReceivedMessage message;
    };
    static constexpr int kThreads = 2;
    Claim claims[kThreads];
    REDAWorker *threadWorkers[kThreads] = {nullptr, nullptr};

    /* ---- the real objects ---- */
    FakeTransport alpha{1, "alpha", 1400, 8};
    FakeTransport beta{2, "beta", 9000, 3};
    FakeTransport *fakes[kPlugins] = {&alpha, &beta};
    const char *pluginAliases[kPlugins] = {"alpha", "beta,fast"};
    std::vector<std::array<uint8_t, 16>> interfaces[kPlugins];
    std::vector<FakeTransport::Datagram> journal;
    QELNetioSender *sender = nullptr;
    bool senderShutDown = false;
    QELNetioReceiver *receiver = nullptr;
    QELNetioSenderDestinationGroup *group = nullptr;
    QELNetioSenderDestinationCache cache;
    std::vector<std::string> history;
    std::mt19937 rng;
    std::vector<Loc> locators;

    int pick(int n) { return (int)(rng() % (uint32_t)n); }
    bool coin(int percent) { return pick(100) < percent; }

    static bool same(const REDAWeakReference &a, const REDAWeakReference &b)
    {
        return a.manager == b.manager && a.slot == b.slot && a.epoch == b.epoch;
    }
    static bool isNull(const REDAWeakReference &a) { return a.manager == nullptr && a.slot == -1; }

    std::string where() const
    {
        std::ostringstream s;
        s << "seed " << GetParam().seed << " config " << GetParam().config.name << " after " << history.size()
          << " steps:\n";
        size_t from = history.size() > 40 ? history.size() - 40 : 0;
        for (size_t i = from; i < history.size(); ++i)
            s << "  " << i << ": " << history[i] << "\n";
        return s.str();
    }

    bool aliasesMatch(const Loc &loc, int plugin) const
    {
        if (loc.aliases.empty())
            return true;
        for (const std::string &a : split(loc.aliases)) {
            for (const std::string &b : split(pluginAliases[plugin])) {
                if (a == b)
                    return true;
            }
        }
        return false;
    }
    std::vector<int> matches(const Loc &loc, bool destinationTable) const
    {
        std::vector<int> out;
        for (const Route &r : routes) {
            if (r.destination != destinationTable || r.classid != loc.kind || !rangeHolds(r.range, loc.address) ||
                !aliasesMatch(loc, r.plugin)) {
                continue;
            }
            if (std::find(out.begin(), out.end(), r.plugin) == out.end())
                out.push_back(r.plugin);
        }
        return out;
    }
    int32_t classOf(int plugin) const { return fakes[plugin]->property.classid; }
    /* ---- steps: plug-ins and routes ---- */
    void stepInstall(int p, bool withRoutes)
    {
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        snprintf(aliases.text, sizeof(aliases.text), "%s", pluginAliases[p]);
        history.push_back(std::string("install ") + fakes[p]->className + (withRoutes ? " with default routes" : ""));
        if (withRoutes) {
            ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&handles[p], configurator, &aliases, nullptr,
                                                                      nullptr, &fakes[p]->plugin, worker))
                << where();
            routes.push_back({true, classOf(p), 0, p});
            routes.push_back({false, classOf(p), 0, p});
        } else {
            ASSERT_TRUE(QELNetioConfigurator_installTransportPlugin(configurator, &handles[p], &fakes[p]->plugin,
                                                                    &aliases, nullptr, worker))
                << where();
        }
        installed[p] = true;
    }
    void stepUninstall(int p)
    {
        history.push_back(std::string("uninstall ") + fakes[p]->className);
        ASSERT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handles[p], worker)) << where();
        routes.erase(std::remove_if(routes.begin(), routes.end(), [&](const Route &r) { return r.plugin == p; }),
                     routes.end());
        installed[p] = false;
    }
    void stepAddRoute()
    {
        int p = pick(kPlugins);
        bool destinationTable = coin(50);
        int range = pick(kRangeCount + 1) - 1; /* -1: the plug-in's default */
        HUVA_Transport_AddressMask_t mask = rangeMask(range < 0 ? 0 : range);
        QELBool ok;
        int32_t classid = classOf(p);
        if (destinationTable) {
            bool givenClass = coin(40);
            if (givenClass)
                classid = 1 + pick(2);
            ok = QELNetioConfigurator_addDestinationRoute(configurator, classid, range < 0 ? nullptr : &mask,
                                                          &handles[p], givenClass ? QEL_TRUE : QEL_FALSE, worker);
        } else {
            ok = QELNetioConfigurator_addEntryportRoute(configurator, range < 0 ? nullptr : &mask, &handles[p], worker);
        }
        history.push_back(std::string("add ") + (destinationTable ? "destination" : "entryport") + " route " +
                          fakes[p]->className + " class " + std::to_string(classid) + " range " +
                          std::to_string(range));
        ASSERT_EQ(installed[p], ok != 0) << where();
        if (installed[p])
            routes.push_back({destinationTable, classid, range < 0 ? 0 : range, p});
    }
    void stepRemoveRoutes()
    {
        int p = pick(kPlugins);
        bool destinationTable = coin(50);
        bool all = coin(30);
        int range = pick(kRangeCount + 1) - 1;
        HUVA_Transport_AddressMask_t mask = rangeMask(range < 0 ? 0 : range);
        QELBool ok = destinationTable
                         ? QELNetioConfigurator_removeDestinationRoutes(configurator, &handles[p],
                                                                        range < 0 ? nullptr : &mask, all, worker)
                         : QELNetioConfigurator_removeEntryportRoutesX(configurator, &handles[p],
                                                                       range < 0 ? nullptr : &mask, all, worker);
        history.push_back(std::string("remove ") + (destinationTable ? "destination" : "entryport") + " routes " +
                          fakes[p]->className + (all ? " all" : " range " + std::to_string(range)));
        ASSERT_EQ(installed[p], ok != 0) << where();
        if (!installed[p])
            return;
        int r = range < 0 ? 0 : range;
        routes.erase(std::remove_if(routes.begin(), routes.end(),
                                    [&](const Route &x) {
                                        return x.plugin == p && x.destination == destinationTable &&
                                               (all || x.range == r);
                                    }),
                     routes.end());
    }
    void stepDefaultRoutes()
    {
        bool add = coin(75);
        history.push_back(add ? "add default routes" : "remove default routes");
        ASSERT_TRUE(add ? QELNetioConfigurator_addDefaultRoutes(configurator, worker)
                        : QELNetioConfigurator_removeDefaultRoutes(configurator, worker))
            << where();
        /* The installed plug-ins in their table's order: by class id. */
        for (int p = 0; p < kPlugins; ++p) {
            if (!installed[p])
                continue;
            for (bool table : {true, false}) {
                if (add) {
                    bool has = std::any_of(routes.begin(), routes.end(),
                                           [&](const Route &x) { return x.plugin == p && x.destination == table; });
                    if (!has)
                        routes.push_back({table, classOf(p), 0, p});
                } else {
                    routes.erase(std::remove_if(routes.begin(), routes.end(),
                                                [&](const Route &x) {
                                                    return x.plugin == p && x.destination == table && x.range == 0;
                                                }),
                                 routes.end());
                }
            }
        }
    }

    /* ---- steps: the sender ---- */
    void releaseSendResource(const std::pair<int, int32_t> &key)
    {
        if (--sendResources[key] == 0) {
            sendResources.erase(key);
            ++expected[key.first].destroyed;
        } else {
            ++expected[key.first].unshared;
        }
    }
    void stepAddDestination()
    {
        const Loc &loc = locators[(size_t)pick((int)locators.size())];
        bool grouped = coin(40);
        int32_t capacity = pick(3);
        HUVA_Transport_Plugin *array[kPlugins] = {nullptr, nullptr};
        int32_t count = 0;
        QELBool excess = QEL_FALSE;
        REDAWeakReference wr;
        QELNetioLocatorInfo info = loc.info();
        QELBool ok = QELNetioSender_addDestination(sender, &excess, &count, capacity > 0 ? array : nullptr, capacity,
                                                   &wr, grouped ? group : nullptr, &info, worker);
        history.push_back("add destination " + loc.text() + (grouped ? " grouped" : "") + " capacity " +
                          std::to_string(capacity) + " -> " + std::to_string(ok));
        std::vector<int> matched = matches(loc, true);
        bool expectOk;
        auto existing = destinations.find(loc);
        if (existing != destinations.end()) {
            expectOk = true;
            ++existing->second.refCount;
            if (ok)
                ASSERT_TRUE(same(existing->second.wr, wr)) << "a second add names the same destination\n" << where();
        } else {
            /* The walk as the sender must make it: share, else create. */
            std::vector<std::pair<int, int32_t>> pairs;
            for (int p : matched) {
                std::pair<int, int32_t> key{p, loc.priority};
                if (sendResources.count(key) != 0) {
                    ++expected[p].shared;
                    ++sendResources[key];
                } else if (refuse[p]) {
                    continue;
                } else {
                    ++expected[p].created;
                    sendResources[key] = 1;
                }
                pairs.push_back(key);
            }
            expectOk = !pairs.empty();
            if (expectOk)
                destinations[loc] = MDestination{1, pairs, wr};
        }
        /* A group whose node pool is spent takes no new destination: the addition is undone. */
        if (expectOk && grouped) {
            const MDestination &d = destinations[loc];
            std::pair<const void *, int32_t> node{d.wr.manager, d.wr.slot};
            bool needsNode = existing == destinations.end() || groupUses.count(node) == 0;
            if (needsNode && GetParam().config.smallTables && groupNodes.size() >= (size_t)kSmallGroupNodes) {
                expectOk = false;
                MDestination &undo = destinations[loc];
                if (--undo.refCount == 0) {
                    for (const auto &key : undo.resources)
                        releaseSendResource(key);
                    destinations.erase(loc);
                }
            }
        }
        ASSERT_EQ(expectOk, ok != 0) << where();
        if (!ok) {
            ASSERT_TRUE(isNull(wr)) << where();
            return;
        }
        /* Every plug-in that routes the locator is listed, as far as the array reaches. */
        if (capacity > 0) {
            int32_t want = std::min<int32_t>(capacity, (int32_t)matched.size());
            ASSERT_EQ(want, count) << where();
            ASSERT_EQ((int32_t)matched.size() > capacity, excess != 0) << where();
            for (int32_t i = 0; i < count; ++i) {
                bool listed = false;
                for (int p : matched)
                    listed = listed || array[i] == &fakes[p]->plugin;
                ASSERT_TRUE(listed) << where();
            }
        }
        senderUsers.push_back({loc, wr, grouped});
        if (grouped) {
            std::pair<const void *, int32_t> node{wr.manager, wr.slot};
            if (groupUses[node]++ == 0)
                groupNodes.insert(groupNodes.begin(), node);
        }
    }
    void stepRemoveDestination()
    {
        size_t index = (size_t)pick((int)senderUsers.size());
        User user = senderUsers[index];
        senderUsers.erase(senderUsers.begin() + (long)index);
        history.push_back("remove destination " + user.loc.text() + (user.grouped ? " grouped" : ""));
        QELNetioSender_removeDestination(sender, user.grouped ? group : nullptr, &user.wr, worker);
        if (user.grouped) {
            std::pair<const void *, int32_t> node{user.wr.manager, user.wr.slot};
            if (--groupUses[node] == 0) {
                groupUses.erase(node);
                groupNodes.erase(std::find(groupNodes.begin(), groupNodes.end(), node));
            }
        }
        MDestination &d = destinations[user.loc];
        if (--d.refCount > 0)
            return;
        for (const auto &key : d.resources)
            releaseSendResource(key);
        staleDestinations.push_back(d.wr);
        destinations.erase(user.loc);
    }
    /* The destinations of a send: live ones of the users, sometimes one that is gone. */
    std::vector<REDAWeakReference> chooseDestinations()
    {
        std::vector<REDAWeakReference> out;
        int n = 1 + pick(4);
        for (int i = 0; i < n; ++i) {
            if (!staleDestinations.empty() && coin(15)) {
                out.push_back(staleDestinations[(size_t)pick((int)staleDestinations.size())]);
            } else if (!senderUsers.empty()) {
                out.push_back(senderUsers[(size_t)pick((int)senderUsers.size())].wr);
            }
        }
        return out;
    }
    const MDestination *liveDestination(const REDAWeakReference &wr, Loc *locOut) const
    {
        for (const auto &d : destinations) {
            if (same(d.second.wr, wr)) {
                *locOut = d.first;
                return &d.second;
            }
        }
        return nullptr;
    }
    /* The sends expected for the destinations in order; within one destination its resources in any order. */
    void checkSends(const std::vector<REDAWeakReference> &targets, const std::string &message)
    {
        size_t at = 0;
        for (const REDAWeakReference &wr : targets) {
            Loc loc;
            const MDestination *d = liveDestination(wr, &loc);
            if (d == nullptr)
                continue;
            std::multiset<std::string> want;
            for (const auto &key : d->resources)
                want.insert(fakes[key.first]->className);
            std::multiset<std::string> got;
            for (size_t i = 0; i < d->resources.size(); ++i, ++at) {
                ASSERT_LT(at, journal.size()) << "missing send to " << loc.text() << "\n" << where();
                const FakeTransport::Datagram &g = journal[at];
                ASSERT_EQ(message, g.message) << where();
                ASSERT_EQ(0, memcmp(g.address.data(), loc.address.data(), 16)) << loc.text() << "\n" << where();
                ASSERT_EQ((int32_t)loc.port, g.port) << where();
                ASSERT_EQ(loc.priority, g.resourcePriority) << "the resource of another destination\n" << where();
                got.insert(g.plugin);
            }
            ASSERT_EQ(want, got) << loc.text() << "\n" << where();
        }
        ASSERT_EQ(at, journal.size()) << "sends nobody asked for\n" << where();
        journal.clear();
    }
    std::pair<int32_t, int32_t> leastCapability(const std::vector<REDAWeakReference> &targets) const
    {
        std::pair<int32_t, int32_t> least{QEL_NETIO_SENDER_CAPABILITY_UNLIMITED, QEL_NETIO_SENDER_CAPABILITY_UNLIMITED};
        for (const REDAWeakReference &wr : targets) {
            Loc loc;
            const MDestination *d = liveDestination(wr, &loc);
            if (d == nullptr)
                continue;
            for (const auto &key : d->resources) {
                least.first = std::min(least.first, messageSize[key.first]);
                least.second = std::min(least.second, gatherCount[key.first]);
            }
        }
        return least;
    }
    void stepSend(int step)
    {
        bool viaGroup = coin(20);
        std::vector<REDAWeakReference> targets;
        if (viaGroup) {
            for (const auto &node : groupNodes) {
                for (const auto &d : destinations) {
                    if (d.second.wr.manager == node.first && d.second.wr.slot == node.second)
                        targets.push_back(d.second.wr);
                }
            }
        } else {
            targets = chooseDestinations();
            if (targets.empty())
                return;
        }
        std::string message = "m" + std::to_string(step);
        HUVA_Transport_Buffer parts[2] = {{1, &message[0]}, {(int32_t)message.size() - 1, &message[1]}};
        int32_t transportPriority = pick(2) * 5;
        history.push_back(std::string(viaGroup ? "send to the group of " : "send to ") +
                          std::to_string(targets.size()) + " destinations");
        QELBool sent = viaGroup ? QELNetioSender_send(sender, group, nullptr, 0, parts, 2, transportPriority, worker)
                                : QELNetioSender_send(sender, nullptr, targets.data(), (int32_t)targets.size(), parts,
                                                      2, transportPriority, worker);
        ASSERT_TRUE(sent) << where();
        for (const FakeTransport::Datagram &g : journal)
            ASSERT_EQ(transportPriority, g.priority) << where();
        checkSends(targets, message);
        int32_t size = 0;
        int32_t gather = 0;
        QELBool queried =
            viaGroup ? QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, group, nullptr, 0, worker)
                     : QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, nullptr, targets.data(),
                                                                 (int32_t)targets.size(), worker);
        ASSERT_TRUE(queried) << where();
        std::pair<int32_t, int32_t> least = leastCapability(targets);
        ASSERT_EQ(least.first, size) << where();
        ASSERT_EQ(least.second, gather) << where();
    }
    /* A worker's cached destinations: the query fills the cache, the send may use it. */
    void stepSendCached(int step)
    {
        std::vector<REDAWeakReference> targets = chooseDestinations();
        if (targets.empty())
            return;
        history.push_back("cached query and send to " + std::to_string(targets.size()) + " destinations");
        int32_t size = 0;
        int32_t gather = 0;
        ASSERT_TRUE(QELNetioSender_queryLeastCommonCapabilityCached(sender, &cache, &size, &gather, targets.data(),
                                                                    (int32_t)targets.size(), worker))
            << where();
        std::pair<int32_t, int32_t> least = leastCapability(targets);
        ASSERT_EQ(least.first, size) << where();
        ASSERT_EQ(least.second, gather) << where();
        for (int round = 0; round < 2; ++round) {
            std::string message = "c" + std::to_string(step) + "." + std::to_string(round);
            HUVA_Transport_Buffer part = {(int32_t)message.size(), &message[0]};
            ASSERT_TRUE(
                QELNetioSender_sendCached(sender, &cache, targets.data(), (int32_t)targets.size(), &part, 1, 0, worker))
                << where();
            checkSends(targets, message);
        }
    }
    void stepChangeLimits()
    {
        int p = pick(kPlugins);
        messageSize[p] = messageSize[p] == 1400 || messageSize[p] == 9000 ? 600 + pick(200) : (p == 0 ? 1400 : 9000);
        fakes[p]->property.message_size_max = messageSize[p];
        history.push_back(std::string("limits of ") + fakes[p]->className + " now " + std::to_string(messageSize[p]));
    }

    /* ---- steps: the receiver ---- */
    void destroyReceiveResource(const std::pair<int, uint32_t> &key)
    {
        receiveResources.erase(key);
        ++expected[key.first].recvDestroyed;
    }
    void releaseReceiveResource(const std::pair<int, uint32_t> &key)
    {
        MReceiveResource &r = receiveResources[key];
        if (--r.refCount > 0) {
            ++expected[key.first].recvUnshared;
            return;
        }
        if ((GetParam().config.receivePolicy & QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED) == 0) {
            ++expected[key.first].unblocks;
            r.unblocked = true;
        }
        if (!r.served && !r.lent)
            destroyReceiveResource(key);
    }
    void stepAddEntryport()
    {
        const Loc &loc = locators[(size_t)pick((int)locators.size())];
        REDAWeakReference wr;
        QELNetioLocatorInfo info = loc.info();
        QELBool ok = QELNetioReceiver_addEntryport(receiver, &wr, &info, worker);
        history.push_back("add entryport " + loc.text() + " -> " + std::to_string(ok));
        bool expectOk = true;
        auto existing = entryports.find(loc);
        if (existing != entryports.end()) {
            ++existing->second.refCount;
            ASSERT_TRUE(same(existing->second.wr, wr)) << where();
        } else {
            std::vector<std::pair<int, uint32_t>> pairs;
            for (int p : matches(loc, false)) {
                std::pair<int, uint32_t> key{p, loc.port};
                auto found = receiveResources.find(key);
                if (found != receiveResources.end()) {
                    ++found->second.refCount;
                } else if (refuse[p]) {
                    expectOk = false;
                    break;
                } else {
                    ++expected[p].recvCreated;
                    receiveResources[key] = MReceiveResource{1, nextReceiveNumber++, 0, false, false, false, {}};
                }
                pairs.push_back(key);
            }
            if (!expectOk) {
                for (const auto &key : pairs)
                    releaseReceiveResource(key);
            } else {
                entryports[loc] = MEntryport{1, pairs, wr};
            }
        }
        ASSERT_EQ(expectOk, ok != 0) << where();
        if (!ok) {
            ASSERT_TRUE(isNull(wr)) << where();
            return;
        }
        receiverUsers.push_back({loc, wr, false});
    }
    void stepRemoveEntryport()
    {
        size_t index = (size_t)pick((int)receiverUsers.size());
        User user = receiverUsers[index];
        receiverUsers.erase(receiverUsers.begin() + (long)index);
        history.push_back("remove entryport " + user.loc.text());
        ASSERT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &user.wr, worker)) << where();
        MEntryport &e = entryports[user.loc];
        if (--e.refCount > 0)
            return;
        for (const auto &key : e.resources)
            releaseReceiveResource(key);
        entryports.erase(user.loc);
    }
    FakeTransport::Resource *fakeReceiveResource(const std::pair<int, uint32_t> &key)
    {
        for (FakeTransport::Resource *r : fakes[key.first]->liveRecv) {
            if ((uint32_t)r->port == key.second)
                return r;
        }
        return nullptr;
    }
    void stepDeliver(int step)
    {
        if (receiveResources.empty())
            return;
        auto it = receiveResources.begin();
        std::advance(it, pick((int)receiveResources.size()));
        std::string text = "d" + std::to_string(step);
        FakeTransport::Resource *r = fakeReceiveResource(it->first);
        history.push_back(std::string("deliver to ") + fakes[it->first.first]->className + " port " +
                          std::to_string(it->first.second));
        ASSERT_NE(nullptr, r) << "no such receive resource at the plug-in\n" << where();
        r->queue.push_back(text);
        it->second.queue.push_back(text);
    }
    void stepReceive()
    {
        int thread = pick(kThreads);
        if (claims[thread].active)
            return;
        Claim &claim = claims[thread];
        const bool leastRecent =
            (GetParam().config.receivePolicy & QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED) != 0;
        std::vector<std::pair<int, uint32_t>> free;
        for (const auto &r : receiveResources) {
            if (r.second.refCount > 0 && !r.second.served)
                free.push_back(r.first);
        }
        std::sort(free.begin(), free.end(), [&](const auto &a, const auto &b) {
            return receiveResources[a].number < receiveResources[b].number;
        });
        /* The first-free policy naps when nothing is free: not asked of it here. */
        if (free.empty() && !leastRecent)
            return;
        QELNetioReceivedMessage message;
        memset(&message, 0, sizeof(message));
        REDAWeakReference wr;
        char storage[64];
        HUVA_Transport_Buffer buffer = {(int32_t)sizeof(storage), storage};
        int32_t result = QELNetioReceiver_receiveFast(receiver, &message, &wr, &buffer, threadWorkers[thread]);
        history.push_back("thread " + std::to_string(thread) + " receive -> " + std::to_string(result));
        if (free.empty()) {
            ASSERT_EQ(0, result) << where();
            return;
        }
        std::pair<int, uint32_t> chosen = free.front();
        if (leastRecent) {
            int32_t oldest = receiveResources[free.front()].stamp;
            for (const auto &key : free) {
                int32_t stamp = receiveResources[key].stamp;
                if ((uint32_t)stamp - (uint32_t)oldest > 0x7FFFFFFFu)
                    oldest = stamp;
            }
            for (const auto &key : free) {
                if (receiveResources[key].stamp == oldest) {
                    chosen = key;
                    break;
                }
            }
            receiveResources[chosen].stamp = (int32_t)++serviceCounter;
        }
        MReceiveResource &r = receiveResources[chosen];
        if (r.unblocked) {
            r.unblocked = false;
            ASSERT_EQ(-1, result) << where();
            ASSERT_TRUE(isNull(wr)) << where();
            return;
        }
        ASSERT_EQ(1, result) << where();
        if (r.queue.empty()) {
            ASSERT_TRUE(isNull(wr)) << where();
            ASSERT_EQ(0, message.message.buffer.length) << where();
            return;
        }
        std::string want = r.queue.front();
        r.queue.pop_front();
        ASSERT_EQ(want, std::string(message.message.buffer.pointer, (size_t)message.message.buffer.length))
            << "received from " << fakes[chosen.first]->className << " port " << chosen.second << "\n"
            << where();
        ASSERT_FALSE(isNull(wr)) << where();
        r.served = true;
        r.lent = GetParam().config.lend;
        claim.active = true;
        claim.resource = chosen;
        claim.wr = wr;
        claim.message = message;
    }
    void stepRelease(int thread)
    {
        Claim &claim = claims[thread];
        REDAWorker *threadWorker = threadWorkers[thread];
        if (!claim.active)
            return;
        bool loanFirst = coin(70);
        history.push_back("thread " + std::to_string(thread) +
                          (loanFirst ? " return loan, disown" : " disown, return loan"));
        for (int i = 0; i < 2; ++i) {
            bool loan = (i == 0) == loanFirst;
            auto found = receiveResources.find(claim.resource);
            ASSERT_NE(found, receiveResources.end()) << "a served resource went away\n" << where();
            MReceiveResource &r = found->second;
            if (loan) {
                QELNetioReceiver_returnLoan(receiver, &claim.wr, &claim.message, threadWorker);
                if (claim.message.message.loanToken == HUVA_TRANSPORT_LOAN_TOKEN_NONE)
                    continue;
                ++expected[claim.resource.first].released;
                r.lent = false;
                if (r.refCount <= 0 && !r.served)
                    destroyReceiveResource(claim.resource);
            } else {
                QELNetioReceiver_disownResource(receiver, &claim.wr, threadWorker);
                r.served = false;
                if (r.refCount <= 0 && !r.lent)
                    destroyReceiveResource(claim.resource);
            }
            if (receiveResources.count(claim.resource) == 0)
                break;
        }
        claim.active = false;
    }
    /* What a population appends: in table order, no duplicates, up to the capacity. */
    void checkPopulated(const std::vector<std::tuple<int32_t, Address, uint32_t>> &candidates,
                        const QELNetioLocator *found, int32_t prefilled, int32_t count, int32_t capacity,
                        QELBool excess)
    {
        std::vector<std::tuple<int32_t, Address, uint32_t>> want;
        if (prefilled > 0) {
            Address a;
            memcpy(a.data(), found[0].address, 16);
            want.push_back({found[0].kind, a, found[0].port});
        }
        bool dropped = false;
        for (const auto &c : candidates) {
            if (std::find(want.begin(), want.end(), c) != want.end())
                continue;
            if ((int32_t)want.size() == capacity) {
                dropped = true;
                break;
            }
            want.push_back(c);
        }
        std::vector<std::tuple<int32_t, Address, uint32_t>> got;
        for (int32_t i = 0; i < count; ++i) {
            Address a;
            memcpy(a.data(), found[i].address, 16);
            got.push_back({found[i].kind, a, found[i].port});
            ASSERT_EQ(0, found[i].encapsulationCount) << where();
        }
        ASSERT_TRUE(want == got) << "populated " << got.size() << " of " << want.size() << "\n" << where();
        ASSERT_EQ(dropped, excess != 0) << where();
    }
    void stepPopulate()
    {
        static const Address kInterfaces[] = {v4(10, 0, 0, 1), v4(192, 168, 1, 5), v4(127, 0, 0, 1), v4(10, 9, 8, 7)};
        uint32_t port = 7400 + (uint32_t)pick(3);
        int32_t capacity = 1 + pick(6);
        QELNetioLocator found[8];
        memset(found, 0, sizeof(found));
        int32_t count = 0;
        int32_t prefilled = 0;
        if (coin(30)) {
            /* The caller's array already holds one: a locator equal to it is not appended again. */
            found[0].kind = 1;
            memcpy(found[0].address, kInterfaces[pick(4)].data(), 16);
            found[0].port = port;
            count = prefilled = 1;
        }
        QELBool excess = QEL_TRUE;
        std::vector<std::tuple<int32_t, Address, uint32_t>> candidates;
        if (coin(50)) {
            int p = pick(kPlugins);
            interfaces[p].clear();
            for (const Address &a : kInterfaces) {
                if (coin(50))
                    interfaces[p].push_back(a);
            }
            history.push_back(std::string("interfaces of ") + fakes[p]->className + " now " +
                              std::to_string(interfaces[p].size()) + ", populate unicast port " + std::to_string(port) +
                              " capacity " + std::to_string(capacity));
            ASSERT_TRUE(QELNetioConfigurator_populateUnicastLocators(configurator, &excess, &count, found, capacity,
                                                                     nullptr, port, nullptr, worker))
                << where();
            for (int q = 0; q < kPlugins; ++q) {
                if (!installed[q])
                    continue;
                for (const Address &a : interfaces[q]) {
                    bool routed = std::any_of(routes.begin(), routes.end(), [&](const Route &r) {
                        return !r.destination && r.plugin == q && rangeHolds(r.range, a);
                    });
                    if (routed)
                        candidates.push_back({classOf(q), a, port});
                }
            }
        } else {
            static const char *const kTexts[] = {"10.0.0.1", "239.255.0.1", "192.168.1.5", "ff02::1"};
            int which = pick(4);
            Address a{};
            HUVA_Transport_Address_from_string(a.data(), kTexts[which]);
            bool entry = coin(50);
            bool destination = coin(50);
            bool multicastOnly = coin(30);
            history.push_back(std::string("populate ") + kTexts[which] + (entry ? " entry" : "") +
                              (destination ? " destination" : "") + (multicastOnly ? " multicast" : "") + " capacity " +
                              std::to_string(capacity));
            ASSERT_TRUE(QELNetioConfigurator_populateLocatorsFromAddressString(
                configurator, &excess, &count, found, capacity, kTexts[which], port, nullptr, nullptr,
                entry ? QEL_TRUE : QEL_FALSE, destination ? QEL_TRUE : QEL_FALSE, multicastOnly ? QEL_TRUE : QEL_FALSE,
                worker))
                << where();
            /* Class 2 is IPv6 to this test: an IPv4 multicast address is no multicast address there. */
            auto multicastFor = [&](int32_t kind) {
                if (kind == 2 || a[0] != 0)
                    return a[0] == 0xFF;
                for (int i = 1; i < 12; ++i) {
                    if (a[i] != 0)
                        return false;
                }
                return (a[12] & 0xF0) == 0xE0;
            };
            for (int q = 0; q < kPlugins; ++q) {
                if (!installed[q])
                    continue;
                auto routed = [&](bool table) {
                    return std::any_of(routes.begin(), routes.end(), [&](const Route &r) {
                        return r.destination == table && r.plugin == q && rangeHolds(r.range, a);
                    });
                };
                if (entry && !routed(false))
                    continue;
                if (destination && !routed(true))
                    continue;
                if (multicastOnly && !multicastFor(classOf(q)))
                    continue;
                candidates.push_back({classOf(q), a, port});
            }
        }
        checkPopulated(candidates, found, prefilled, count, capacity, excess);
    }

    /* ---- comparison after every step ---- */
    bool aliasAccepts(int plugin, const std::string &filter) const
    {
        Loc probe{};
        probe.aliases = filter;
        return aliasesMatch(probe, plugin);
    }
    void compareConfigurator()
    {
        /* The installed plug-ins in their table's order: by class id (alpha 1, beta 2). */
        std::vector<int> order;
        for (int p = 0; p < kPlugins; ++p) {
            if (installed[p])
                order.push_back(p);
        }
        int32_t count = -1;
        ASSERT_TRUE(QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker)) << where();
        ASSERT_EQ((int32_t)order.size(), count) << where();
        HUVA_Transport_Plugin *listed[kPlugins + 1] = {};
        int32_t length = kPlugins + 1;
        ASSERT_TRUE(QELNetioConfigurator_getInstalledTransportPlugins(configurator, listed, &length, worker))
            << where();
        for (size_t i = 0; i < order.size(); ++i)
            ASSERT_EQ(&fakes[order[i]]->plugin, listed[i]) << where();
        for (int32_t classid : {1, 2, 7}) {
            HUVA_Transport_Plugin *want = nullptr;
            for (int p : order) {
                if (want == nullptr && classOf(p) == classid)
                    want = &fakes[p]->plugin;
            }
            ASSERT_EQ(want, QELNetioConfigurator_getTransportPluginByClass(configurator, classid, worker)) << where();
        }
        for (const char *alias : {"", "alpha", "fast", "gamma", "gamma,beta"}) {
            HUVA_Transport_Plugin *want = nullptr;
            for (int p : order) {
                if (want == nullptr && aliasAccepts(p, alias))
                    want = &fakes[p]->plugin;
            }
            ASSERT_EQ(want, QELNetioConfigurator_getTransportPluginFromAlias(configurator, nullptr, alias, worker))
                << alias << "\n"
                << where();
            ASSERT_EQ(want == nullptr ? -1 : want->property->classid,
                      QELNetioConfigurator_getClassIdFromAlias(configurator, alias, worker))
                << where();
            int32_t least = 0;
            for (int p : order) {
                if (aliasAccepts(p, alias) && (least == 0 || messageSize[p] < least))
                    least = messageSize[p];
            }
            QELNetioAliasList filter;
            memset(&filter, 0, sizeof(filter));
            snprintf(filter.text, sizeof(filter.text), "%s", alias);
            int32_t size = -1;
            ASSERT_TRUE(QELNetioConfigurator_getMinMaxMessageSize(configurator, &filter, &size, worker)) << where();
            ASSERT_EQ(least, size) << alias << "\n" << where();
        }
        int32_t largest = 0;
        for (int p : order)
            largest = std::max(largest, messageSize[p]);
        int32_t size = -1;
        ASSERT_TRUE(QELNetioConfigurator_getMaxMaxMessageSize(configurator, &size, worker)) << where();
        ASSERT_EQ(largest, size) << where();
        QELNetioTransportInfo infos[kPlugins];
        count = -1;
        ASSERT_TRUE(QELNetioConfigurator_getTransportInfo(configurator, infos, &count, kPlugins, worker)) << where();
        ASSERT_EQ((int32_t)order.size(), count) << where();
        for (size_t i = 0; i < order.size(); ++i) {
            ASSERT_EQ(classOf(order[i]), infos[i].classid) << where();
            ASSERT_EQ(messageSize[order[i]], infos[i].message_size_max) << where();
        }
    }
    void compare()
    {
        for (int p = 0; p < kPlugins; ++p) {
            const FakeTransport &f = *fakes[p];
            const Counters &e = expected[p];
            ASSERT_EQ(e.created, f.created) << f.className << " send resources created\n" << where();
            ASSERT_EQ(e.destroyed, f.destroyed) << f.className << " send resources destroyed\n" << where();
            ASSERT_EQ(e.shared, f.shared) << f.className << " send resources shared\n" << where();
            ASSERT_EQ(e.unshared, f.unshared) << f.className << " send resources unshared\n" << where();
            ASSERT_EQ(e.recvCreated, f.recvCreated) << f.className << " receive resources created\n" << where();
            ASSERT_EQ(e.recvDestroyed, f.recvDestroyed) << f.className << " receive resources destroyed\n" << where();
            ASSERT_EQ(e.recvUnshared, f.recvUnshared) << f.className << " receive resources unshared\n" << where();
            ASSERT_EQ(e.unblocks, f.unblocks) << f.className << " unblocks\n" << where();
            ASSERT_EQ(e.released, f.released) << f.className << " loans returned\n" << where();
            std::multiset<int32_t> wantSend, gotSend;
            for (const auto &r : sendResources) {
                if (r.first.first == p)
                    wantSend.insert(r.first.second);
            }
            for (const FakeTransport::Resource *r : f.liveSend)
                gotSend.insert(r->priority);
            ASSERT_EQ(wantSend, gotSend) << f.className << " live send resources\n" << where();
            std::multiset<int32_t> wantRecv, gotRecv;
            for (const auto &r : receiveResources) {
                if (r.first.first == p)
                    wantRecv.insert((int32_t)r.first.second);
            }
            for (const FakeTransport::Resource *r : f.liveRecv)
                gotRecv.insert(r->port);
            ASSERT_EQ(wantRecv, gotRecv) << f.className << " live receive resources\n" << where();
        }
        ASSERT_EQ((int32_t)receiveResources.size(), QELNetioReceiver_getEntryportCount(receiver, worker)) << where();
        for (int p = -1; p < kPlugins; ++p) {
            QELBool present = QEL_TRUE;
            ASSERT_TRUE(QELNetioReceiver_checkEntryports(receiver, &present, p < 0 ? nullptr : &handles[p], worker))
                << where();
            bool want = false;
            for (const auto &r : receiveResources)
                want = want || p < 0 || (r.first.first == p && installed[p]);
            ASSERT_EQ(want, present != 0) << "plug-in " << p << "\n" << where();
        }
        compareConfigurator();
        if (HasFatalFailure())
            return;
        for (const User &u : senderUsers) {
            QELNetioLocator locator;
            ASSERT_TRUE(QELNetioSender_getLocatorFromWR(sender, &locator, &u.wr, worker)) << where();
            ASSERT_EQ(u.loc.kind, locator.kind) << where();
            ASSERT_EQ(0, memcmp(u.loc.address.data(), locator.address, 16)) << where();
            ASSERT_EQ(u.loc.port, locator.port) << where();
        }
    }

    void makeLocators()
    {
        const Address addresses[] = {v4(10, 0, 0, 1), v4(10, 0, 0, 2), v4(192, 168, 1, 5), v4(239, 255, 0, 1),
                                     v6multicast()};
        const char *aliases[] = {"", "", "", "", "", "alpha", "beta", "fast", "gamma", "gamma,alpha"};
        locators.clear();
        for (int i = 0; i < 10; ++i) {
            Loc loc;
            loc.kind = coin(75) ? 1 : 2;
            loc.address = addresses[pick(5)];
            loc.port = 7400 + (uint32_t)pick(3);
            loc.priority = coin(70) ? 0 : 5;
            loc.aliases = aliases[pick(10)];
            locators.push_back(loc);
        }
    }

    void run()
    {
        rng.seed(GetParam().seed);
        makeLocators();
        for (int p = 0; p < kPlugins; ++p) {
            stepInstall(p, true);
            if (HasFatalFailure())
                return;
        }
        /* Half of the runs let the second plug-in serve the first one's locators too. */
        if (coin(50)) {
            ASSERT_TRUE(
                QELNetioConfigurator_addDestinationRoute(configurator, 1, nullptr, &handles[1], QEL_TRUE, worker));
            ASSERT_TRUE(QELNetioConfigurator_addEntryportRoute(configurator, nullptr, &handles[1], worker));
            routes.push_back({true, 1, 0, 1});
            routes.push_back({false, classOf(1), 0, 1});
            history.push_back("beta serves class 1 too");
        }
        const int kSteps = 400;
        for (int step = 0; step < kSteps; ++step) {
            int op = pick(100);
            /* A refusing plug-in soon creates resources again. */
            for (int p = 0; p < kPlugins; ++p) {
                if (refuse[p] && coin(15)) {
                    refuse[p] = false;
                    fakes[p]->refuseCreate = false;
                    history.push_back(std::string(fakes[p]->className) + " creates resources");
                }
            }
            if (op < 3) {
                int p = pick(kPlugins);
                if (installed[p] && coin(50)) {
                    stepUninstall(p);
                } else if (!installed[p]) {
                    stepInstall(p, coin(75));
                }
            } else if (op < 10) {
                stepAddRoute();
            } else if (op < 13) {
                stepRemoveRoutes();
            } else if (op < 17) {
                stepDefaultRoutes();
            } else if (op < 19) {
                int p = pick(kPlugins);
                refuse[p] = true;
                fakes[p]->refuseCreate = true;
                history.push_back(std::string(fakes[p]->className) + " refuses resources");
            } else if (op < 31) {
                stepAddDestination();
            } else if (op < 39) {
                if (!senderUsers.empty())
                    stepRemoveDestination();
            } else if (op < 49) {
                stepSend(step);
            } else if (op < 54) {
                stepSendCached(step);
            } else if (op < 56) {
                stepChangeLimits();
            } else if (op < 66) {
                stepAddEntryport();
            } else if (op < 73) {
                if (!receiverUsers.empty())
                    stepRemoveEntryport();
            } else if (op < 81) {
                stepDeliver(step);
            } else if (op < 90) {
                stepReceive();
            } else if (op < 97) {
                stepRelease(pick(kThreads));
            } else {
                stepPopulate();
            }
            if (HasFatalFailure())
                return;
            compare();
            if (HasFatalFailure())
                return;
        }
        /* Everything undone: every resource destroyed and every lent buffer back. */
        if (coin(50)) {
            /* The receiver's wake-up removes the entry ports left, a claimed resource going with its thread. */
            history.push_back("receiver wake-up for shutdown");
            ASSERT_TRUE(QELNetioReceiver_preShutdownWakeup(receiver, worker)) << where();
            for (auto &e : entryports) {
                for (const auto &key : e.second.resources)
                    releaseReceiveResource(key);
            }
            entryports.clear();
            receiverUsers.clear();
            compare();
            if (HasFatalFailure())
                return;
        }
        for (int thread = 0; thread < kThreads; ++thread)
            stepRelease(thread);
        if (coin(50)) {
            /* A sender shut down with its destinations destroys every send resource. */
            history.push_back("sender shutdown");
            if (group != nullptr)
                QELNetioSender_deleteDestinationGroup(sender, group);
            group = nullptr;
            ASSERT_TRUE(QELNetioSender_shutdown(sender, worker)) << where();
            senderShutDown = true;
            for (const auto &r : sendResources)
                ++expected[r.first.first].destroyed;
            sendResources.clear();
            destinations.clear();
            senderUsers.clear();
            groupNodes.clear();
        }
        while (!senderUsers.empty() && !HasFatalFailure())
            stepRemoveDestination();
        while (!receiverUsers.empty() && !HasFatalFailure())
            stepRemoveEntryport();
        if (HasFatalFailure())
            return;
        compare();
        if (HasFatalFailure())
            return;
        for (int p = 0; p < kPlugins; ++p) {
            EXPECT_EQ(fakes[p]->created, fakes[p]->destroyed) << where();
            EXPECT_EQ(fakes[p]->recvCreated, fakes[p]->recvDestroyed) << where();
            EXPECT_TRUE(fakes[p]->liveSend.empty()) << where();
            EXPECT_TRUE(fakes[p]->liveRecv.empty()) << where();
        }
        EXPECT_TRUE(destinations.empty());
        EXPECT_TRUE(groupNodes.empty());
    }
};

TEST_P(NetioModelTest, SenderAndReceiverKeepTheModelsBooks)
{
    run();
}

/* What the model runs found, each shown alone. */
class NetioModelFindingsTest : public NetioFixture {
protected:
    void TearDown() override
    {
        if (receiver != nullptr) {
            QELNetioReceiver_preShutdownWakeup(receiver, worker);
            QELNetioReceiver_shutdown(receiver, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioReceiver_delete(receiver, worker);
        }
        if (installed)
            QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handle, worker);
        NetioFixture::TearDown();
    }
    void install()
    {
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&handle, configurator, &aliases, nullptr, nullptr,
                                                                  &fake.plugin, worker));
        installed = true;
    }
    REDAWeakReference entryport(uint32_t port)
    {
        Loc loc{1, v4(10, 0, 0, 1), port, 0, ""};
        QELNetioLocatorInfo info = loc.info();
        REDAWeakReference wr;
        EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &wr, &info, worker));
        return wr;
    }
    /* One receive and its release; the text received, or "" when none. */
    std::string receiveOne()
    {
        QELNetioReceivedMessage message;
        memset(&message, 0, sizeof(message));
        REDAWeakReference wr;
        char storage[32];
        HUVA_Transport_Buffer buffer = {(int32_t)sizeof(storage), storage};
        if (QELNetioReceiver_receiveFast(receiver, &message, &wr, &buffer, worker) != 1 || wr.manager == nullptr)
            return "";
        std::string text(message.message.buffer.pointer, (size_t)message.message.buffer.length);
        QELNetioReceiver_returnLoan(receiver, &wr, &message, worker);
        QELNetioReceiver_disownResource(receiver, &wr, worker);
        return text;
    }

    FakeTransport fake{1, "alpha", 1400, 8};
    REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
    bool installed = false;
    QELNetioReceiver *receiver = nullptr;
};

/* The service stamps wrap: the least recently serviced resource is still taken in turn across the wrap. */
TEST_F(NetioModelFindingsTest, LeastRecentlyServicedTurnsSurviveTheServiceCounterWrap)
{
    install();
    QELNetioReceiverProperty property = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
    property.resourceSelectionPolicy = QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED;
    receiver = QELNetioReceiver_new(nullptr, tableArea, database, nullptr, configurator, &property, worker);
    ASSERT_NE(nullptr, receiver);
    entryport(7400);
    entryport(7401);
    ASSERT_EQ(2u, fake.liveRecv.size());
    receiver->serviceCounter = INT32_MAX - 1;
    for (int round = 0; round < 3; ++round) {
        for (FakeTransport::Resource *r : fake.liveRecv)
            r->queue.push_back(std::to_string(r->port));
    }
    std::vector<std::string> served;
    for (int i = 0; i < 6; ++i)
        served.push_back(receiveOne());
    EXPECT_EQ((std::vector<std::string>{"7400", "7401", "7400", "7401", "7400", "7401"}), served);
}

INSTANTIATE_TEST_SUITE_P(Seeds, NetioModelTest, ::testing::ValuesIn(params()),
                         [](const ::testing::TestParamInfo<Param> &info) {
                             return std::string(info.param.config.name) + "_" + std::to_string(info.param.seed);
                         });

} // namespace
