/*
 * Both collections find a group's id by name through one linear search, so they keep the same
 * matching rule.
 */
#include "bs2_api/TUserGroups.h"

namespace {

template <typename Entry>
std::string FirstIdNamed(const std::vector<std::unique_ptr<Entry>>& entries, const std::string& name) {
    for (const auto& entry : entries) {
        // Null entries are skipped; among duplicate names the first in list order wins.
        if (entry && entry->Name() == name) return entry->Id();
    }
    return std::string();
}

}  // namespace

std::string TUserGroups::FindId(const std::string& t_name) const { return FirstIdNamed(userGroup, t_name); }

std::string T2UserGroups::FindId(const std::string& t_name) const { return FirstIdNamed(userGroup, t_name); }
