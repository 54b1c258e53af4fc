#pragma once
// Application identity: process-wide values set once by SetAppIdentity, first thing in the main
// window's creation handler, and only read afterwards (so no lock is needed).

#include "platform/registry/Registry.h"

#include <string>

extern std::string app_key;              // "OrmelDoorOpener"
extern std::string app_name;             // "Ormel Door Opener"
extern std::string app_version;          // "V.1.0.0"
extern std::string app_access_caption;   // text of the frame's navigation button
extern std::string registry_folder;      // "BS2_" + app_key: the settings folder
extern std::string service_name;         // "BS2_" + app_key + "_Service"
extern std::string service_display_name; // "KORVIX-BS2 - " + app_name
extern HKEY registry_root;               // the current user's hive
extern bool service_panel_enabled;       // whether the frame shows the service panel

// Stores the four texts and derives the rest. Nothing checks the texts.
void SetAppIdentity(const std::string& key, const std::string& name, const std::string& version,
                    const std::string& access_caption);
