/*
 * Supplies tests with service managers that talk to a simulator instead of the system's service
 * control manager. A test prepares services and failures in the shared simulator, obtains a
 * manager from the fixture, and afterwards inspects what the simulator recorded.
 */
#pragma once
// A manager over a fresh simulated service control manager.

#include "Generics/ServiceManager/TServiceManager.h"
#include "SimulatedServiceControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The display name is derived, "Svc" giving "Svc display", so a test can tell which of the two
// names it got back.
inline svcsim::SimulatedService Service(const std::string& name, std::uint32_t state = svcctl::kServiceStopped,
                                        std::uint32_t accepts = svcctl::kAcceptStop) {
    svcsim::SimulatedService service;
    service.name = name;
    service.displayName = name + " display";
    service.state = state;
    service.accepts = accepts;
    return service;
}

class ServiceFixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no simulated state carries over. A test
    // may also replace it midway; managers made afterwards use the new one.
    std::shared_ptr<svcsim::SimulatedServiceControl> sim = std::make_shared<svcsim::SimulatedServiceControl>();

    std::unique_ptr<TServiceManager> NewManager() {
        return std::make_unique<TServiceManager>(svcsim::SimulatedServiceControl::Backend(sim));
    }
    // An active manager over the services added so far.
    std::unique_ptr<TServiceManager> ActiveManager(bool allowLocking = false) {
        auto manager = NewManager();
        manager->SetAllowLocking(allowLocking);
        manager->SetActive(true);
        return manager;
    }
};

// Compares the whole message, not a part of it. An exception of another type isn't caught here and
// leaves the macro. The do-while makes it one statement, so it can stand in an if/else without
// braces.
#define EXPECT_RAISES(statement, message)                                                                   \
    do {                                                                                                    \
        try {                                                                                               \
            statement;                                                                                      \
            ADD_FAILURE() << "no exception; expected \"" << (message) << "\"";                              \
        } catch (const Exception& e) {                                                                      \
            EXPECT_EQ(std::string(e.what()), std::string(message));                                         \
        }                                                                                                   \
    } while (0)
