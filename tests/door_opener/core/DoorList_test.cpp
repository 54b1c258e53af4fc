#include "door_opener/DoorList.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

class DoorListTest : public ::testing::Test {
protected:
    void SetUp() override { SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x"); }
    TempHive hive_;
};

TEST_F(DoorListTest, ValueNamesUseTheDecimalIndex) {
    EXPECT_EQ(DoorIpValueName(0), "App_Ormel_IP_0");
    EXPECT_EQ(DoorNameValueName(10), "App_Ormel_NAME_10");
    EXPECT_EQ(DoorRelayValueName(7), "App_Ormel_RELAY_7");
    EXPECT_EQ(DoorOpenTimeValueName(123), "App_Ormel_OPEN_TIME_123");
}

TEST_F(DoorListTest, TheFirstMissingOrEmptyIpEndsTheList) {
    {
        TAPIRegistry reg(registry_folder, true);
        EXPECT_EQ(ReadDoorCount(reg), 0) << "no values stored";
    }
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(0), "10.0.0.1");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(1), "10.0.0.2");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(2), "");
    TAPIRegistry::SetString(registry_folder, DoorIpValueName(3), "10.0.0.4");  // ignored after the gap
    {
        TAPIRegistry reg(registry_folder, true);
        EXPECT_EQ(ReadDoorCount(reg), 2);
    }
    TAPIRegistry::DelValue(registry_folder, DoorIpValueName(2));
    TAPIRegistry reg(registry_folder, true);
    EXPECT_EQ(ReadDoorCount(reg), 2) << "a missing IP ends the list like an empty one";
}
