#pragma once
// Collections of user groups filled by the group calls, which only append to them. Each owns its
// entries; an entry is in the list from the moment it is created, also when loading it fails.

#include <memory>
#include <string>
#include <vector>

#include "bs2_api/T2UserGroup.h"
#include "bs2_api/TIdName.h"

// Groups as id and name (getUserGroups).
class TUserGroups {
public:
    std::vector<std::unique_ptr<TIdName>> userGroup;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call

    // Id of the first entry whose Name is exactly `t_name` (case counts), else empty.
    std::string FindId(const std::string& t_name) const;
};

// Groups with their tree place (BS2_getUserGroups).
class T2UserGroups {
public:
    std::vector<std::unique_ptr<T2UserGroup>> userGroup;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call

    // Id of the first group whose Name is exactly `t_name` (case counts), else empty.
    std::string FindId(const std::string& t_name) const;
};
