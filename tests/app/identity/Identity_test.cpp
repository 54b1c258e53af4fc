/*
 * Checks that SetAppIdentity fills the global identity variables from its four arguments, and that
 * a new TDM_Comuns sets only some of its format settings.
 */
#include "app/Parameters.h"
#include "app/TDM_Comuns.h"

#include <gtest/gtest.h>

// key and name are the inputs, the other three the expected results. The folder is "BS2_" plus the
// key, the service adds "_Service" to that, and the display text is built from the name alone.
struct IdentityCase {
    const char* key;
    const char* name;
    const char* folder;
    const char* service;
    const char* display;
};

class SetAppIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(SetAppIdentityTest, DerivesFolderAndServiceNames) {
    const IdentityCase& c = GetParam();
    service_panel_enabled = true;  // whatever came before, the call fixes it
    SetAppIdentity(c.key, c.name, "V.1.0.0", ">> caption >>");
    EXPECT_EQ(app_key, c.key);
    EXPECT_EQ(app_name, c.name);
    EXPECT_EQ(app_version, "V.1.0.0");
    EXPECT_EQ(app_access_caption, ">> caption >>");
    EXPECT_EQ(registry_folder, c.folder);
    EXPECT_EQ(service_name, c.service);
    EXPECT_EQ(service_display_name, c.display);
    EXPECT_FALSE(service_panel_enabled);
    EXPECT_EQ(registry_root, HKEY_CURRENT_USER);
}

// The empty case shows that the fixed parts are joined without a check: "BS2_" and "_Service" meet
// in a double underscore.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetAppIdentityTest,
    ::testing::Values(IdentityCase{"OrmelDoorOpener", "Ormel Door Opener", "BS2_OrmelDoorOpener",
                                   "BS2_OrmelDoorOpener_Service", "KORVIX-BS2 - Ormel Door Opener"},
                      IdentityCase{"", "", "BS2_", "BS2__Service", "KORVIX-BS2 - "}));

TEST(TDM_ComunsTest, FormatSettingsHoldOnlyTheDateAndTimeFormat) {
    TDM_Comuns dm;
    const TFormatSettings& f = dm.format_dt_hhnnss;
    EXPECT_EQ(f.DateSeparator, '-');
    EXPECT_EQ(f.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(f.TimeSeparator, ':');
    EXPECT_EQ(f.LongTimeFormat, "hh:nn:ss");
    // The fields from here on are expected to stay unset, so code that formats with them gets no
    // separator or month name.
    EXPECT_EQ(f.DecimalSeparator, '\0');
    EXPECT_TRUE(f.ShortTimeFormat.empty());
    EXPECT_TRUE(f.LongMonthNames[0].empty());
}
