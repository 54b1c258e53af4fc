/*
 * Fills a user group from one JSON value, writing only what the reply provides and making a group
 * with a depth but no parent id its own parent.
 */
#include "bs2_api/T2UserGroup.h"

void T2UserGroup::Load(const TJSONValue& JV) {
    if (const TJSONValue* id = JV.Find("id")) SetId(id->Value());
    if (const TJSONValue* name = JV.Find("name")) SetName(name->Value());
    const TJSONValue* depth = JV.Find("depth");
    if (!depth) return;
    SetDepth(depth->AsInteger());
    if (const TJSONValue* parentId = JV.FindPath("parent_id.id")) {
        SetParentId(parentId->Value());
        const TJSONValue* parentName = JV.FindPath("parent_id.name");
        SetParentName(parentName ? parentName->Value() : std::string());
    } else {
        SetParentId(Id());
    }
}
