#pragma once
// One user group with its place in the group tree (as "user_groups" lists them).

#include <cstdint>
#include <string>

#include "platform/json/Json.h"

class T2UserGroup {
public:
    const std::string& Id() const { return FId; }
    void SetId(const std::string& value) { FId = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    // The parent group; the group's own id when it has none, which is how a tree built from the
    // list recognises its top groups.
    const std::string& ParentId() const { return FParentId; }
    void SetParentId(const std::string& value) { FParentId = value; }
    const std::string& ParentName() const { return FParentName; }
    void SetParentName(const std::string& value) { FParentName = value; }
    std::int32_t Depth() const { return FDepth; }
    void SetDepth(std::int32_t value) { FDepth = value; }

    // "id" and "name" when present. Only a group with "depth" gets its tree place: Depth := depth
    // parsed as an integer (raises Exception when it is not one), then the parent from
    // "parent_id.id" and "parent_id.name" (a missing name gives an empty ParentName), or, with no
    // "parent_id.id", ParentId := Id and ParentName unchanged. Without "depth" neither the depth
    // nor the parent fields are touched, even when "parent_id" is there.
    void Load(const TJSONValue& JV);

private:
    std::string FId;
    std::string FName;
    std::string FParentId;
    std::string FParentName;
    std::int32_t FDepth = 0;
};
