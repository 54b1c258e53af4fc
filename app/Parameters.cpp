/*
 * Holds the application's identity in globals and fills them in one call, building the service and
 * registry names from the key.
 */
#include "app/Parameters.h"

std::string app_key;
std::string app_name;
std::string app_version;
std::string app_access_caption;
std::string registry_folder;
std::string service_name;
std::string service_display_name;
HKEY registry_root = HKEY_CURRENT_USER;
bool service_panel_enabled = false;

void SetAppIdentity(const std::string& key, const std::string& name, const std::string& version,
                    const std::string& access_caption) {
    app_key = key;
    app_name = name;
    app_version = version;
    app_access_caption = access_caption;
    // Key "OrmelDoorOpener" gives "BS2_OrmelDoorOpener_Service"; the folder name below is the same
    // without the suffix.
    service_name = "BS2_" + key + "_Service";
    service_display_name = "KORVIX-BS2 - " + name;
    registry_folder = "BS2_" + key;
    registry_root = HKEY_CURRENT_USER;
    service_panel_enabled = false;
}
