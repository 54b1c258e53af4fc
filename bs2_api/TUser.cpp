#include "bs2_api/TUser.h"

#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "platform/base/Text.h"

void TUser::SetName(const std::string& value) { FName = LeftUtf16(value, kNameLength); }

void TUser::Load(const TJSONValue& jv, bool load_photo) {
    for (const TJSONPair& pair : PairsOf(jv, "user")) {
        const std::string_view key = pair.Key();
        const TJSONValue& value = pair.Value();
        if (key == "user_id") SetUserId(value.Value());
        else if (key == "name") SetName(value.Value());
        else if (key == "disabled") SetDisabled(value.Value());
        else if (key == "card_count") SetCardCount(value.AsInteger());
        else if (key == "face_count") SetFaceCount(value.AsInteger());
        else if (key == "visual_face_count") SetVisualFaceCount(value.AsInteger());
        else if (key == "fingerprint_template_count") SetFingerprintTemplateCount(value.AsInteger());
        else if (key == "last_modified") SetLastModified(value.AsInteger());
        else if (key == "email") SetEmail(value.Value());
        else if (key == "phone") SetPhoneNumber(value.Value());
        else if (key == "password_exists") SetPasswordExist(value.Value());
        else if (key == "photo_exists") SetPhotoExist(value.Value());
        else if (key == "photo") { if (load_photo) SetPhoto(value.Value()); }
        else if (key == "pin_exists") SetPinExist(value.Value());
        else if (key == "status") SetStatus(value.Value());
        else if (key == "start_datetime") SetStartDatetime(value.AsISO8601());
        else if (key == "expiry_datetime") SetExpiryDatetime(value.AsISO8601());
        else if (key == "expired") SetExpired(value.AsBoolean());
        else if (key == "user_title") SetUserTitle(value.Value());
        else if (key == "user_group_id") {
            for (const TJSONPair& group : PairsOf(value, "user_group_id")) {
                if (group.Key() == "id") UserGroup.SetId(group.Value().Value());
                else if (group.Key() == "name") UserGroup.SetName(group.Value().Value());
            }
        }
        else if (key == "user_custom_fields") LoadCustomFields(value);
        else if (key == "cards") LoadCards(value);
    }
}

void TUser::LoadCustomFields(const TJSONValue& fields) {
    for (const TJSONValue& element : ElementsOf(fields, "user_custom_fields")) {
        std::string fieldId;
        std::string fieldName;
        std::string item;
        for (const TJSONPair& pair : PairsOf(element, "user_custom_fields[]")) {
            if (pair.Key() == "item") {
                item = pair.Value().Value();
            } else if (pair.Key() == "custom_field") {
                for (const TJSONPair& field : PairsOf(pair.Value(), "custom_field")) {
                    if (field.Key() == "id") fieldId = field.Value().Value();
                    else if (field.Key() == "name") fieldName = field.Value().Value();
                }
            }
        }
        if (fieldName.empty()) continue;
        auto entry = std::make_unique<TIdName>();
        entry->SetIdId(fieldId);
        entry->SetId(fieldName);
        entry->SetName(item);
        CampsAfegits.push_back(std::move(entry));
    }
}

void TUser::LoadCards(const TJSONValue& cards) {
    // A user's card flags are true only for the exact text "true", unlike the card lookup.
    const auto flag = [](const TJSONValue& value) { return value.Text() == "true"; };
    for (const TJSONValue& element : ElementsOf(cards, "cards")) {
        const TJSONValue* id = element.Find("id");
        if (!id) continue;
        auto card = std::make_unique<TCard>();
        card->SetId(id->Value());
        if (const TJSONValue* v = element.Find("card_id")) card->SetCardId(v->Value());
        if (const TJSONValue* v = element.Find("display_card_id")) card->SetDisplayCardId(v->Value());
        if (const TJSONValue* v = element.Find("status")) card->SetStatus(v->AsInteger());
        if (const TJSONValue* v = element.Find("is_blocked")) card->SetIsBlocked(flag(*v));
        if (const TJSONValue* v = element.Find("is_assigned")) card->SetIsAssigned(flag(*v));
        if (const TJSONValue* v = element.Find("mobile_card")) card->SetMobileCard(flag(*v));
        Cards.push_back(std::move(card));
    }
}
