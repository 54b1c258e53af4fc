#pragma once
// One user of the BioStar 2 server, with its group, custom fields and cards.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bs2_api/RecordPool.h"
#include "bs2_api/TCard.h"
#include "bs2_api/TIdName.h"
#include "platform/datetime/DateTime.h"
#include "platform/json/Json.h"

class TUser {
public:
    // Lists hold many of these: their memory is kept per thread for the next list (RecordPool.h).
    static void* operator new(std::size_t size) { return TRecordPool<TUser>::Allocate(size); }
    static void operator delete(void* pointer, std::size_t size) noexcept { TRecordPool<TUser>::Release(pointer, size); }

    // Longest name held, in UTF-16 code units (the server's limit).
    static constexpr std::size_t kNameLength = 48;

    // A new user takes the emptied text and list buffers of one freed earlier on its thread, if
    // any (see TUser.cpp), so a list read after another allocates no text of its own.
    TUser();
    ~TUser();
    TUser(TUser&&) noexcept = default;
    TUser& operator=(TUser&&) noexcept = default;
    TUser(const TUser&) = delete;
    TUser& operator=(const TUser&) = delete;

    const std::string& UserId() const { return FUserId; }
    void SetUserId(std::string value) { FUserId = std::move(value); }
    const std::string& Name() const { return FName; }
    // Keeps the first kNameLength UTF-16 units; a character that would be split is dropped whole.
    void SetName(const std::string& value);
    const std::string& Disabled() const { return FDisabled; }  // as text: "false" after creation
    void SetDisabled(std::string value) { FDisabled = std::move(value); }
    std::int32_t CardCount() const { return FCardCount; }
    void SetCardCount(std::int32_t value) { FCardCount = value; }
    std::int32_t FaceCount() const { return FFaceCount; }
    void SetFaceCount(std::int32_t value) { FFaceCount = value; }
    std::int32_t VisualFaceCount() const { return FVisualFaceCount; }
    void SetVisualFaceCount(std::int32_t value) { FVisualFaceCount = value; }
    std::int32_t FingerprintTemplateCount() const { return FFingerprintTemplateCount; }
    void SetFingerprintTemplateCount(std::int32_t value) { FFingerprintTemplateCount = value; }
    std::int32_t LastModified() const { return FLastModified; }
    void SetLastModified(std::int32_t value) { FLastModified = value; }
    const std::string& Email() const { return FEmail; }
    void SetEmail(std::string value) { FEmail = std::move(value); }
    const std::string& PhoneNumber() const { return FPhoneNumber; }
    void SetPhoneNumber(std::string value) { FPhoneNumber = std::move(value); }
    const std::string& PasswordExist() const { return FPasswordExist; }
    void SetPasswordExist(std::string value) { FPasswordExist = std::move(value); }
    const std::string& PhotoExist() const { return FPhotoExist; }
    void SetPhotoExist(std::string value) { FPhotoExist = std::move(value); }
    const std::string& Photo() const { return FPhoto; }
    void SetPhoto(std::string value) { FPhoto = std::move(value); }
    const std::string& PinExist() const { return FPinExist; }
    void SetPinExist(std::string value) { FPinExist = std::move(value); }
    const std::string& Status() const { return FStatus; }
    void SetStatus(std::string value) { FStatus = std::move(value); }
    // UTC as read from the server; the zero date-time (1899-12-30) after creation.
    const TDateTime& StartDatetime() const { return FStartDatetime; }
    void SetStartDatetime(const TDateTime& value) { FStartDatetime = value; }
    const TDateTime& ExpiryDatetime() const { return FExpiryDatetime; }
    void SetExpiryDatetime(const TDateTime& value) { FExpiryDatetime = value; }
    bool Expired() const { return FExpired; }
    void SetExpired(bool value) { FExpired = value; }
    const std::string& UserTitle() const { return FUserTitle; }
    void SetUserTitle(std::string value) { FUserTitle = std::move(value); }

    TIdName UserGroup;
    // Custom fields: IdId the field's id, Id its name, Name the user's value for it.
    std::vector<std::unique_ptr<TIdName>> CampsAfegits;
    std::vector<std::unique_ptr<TCard>> Cards;

    // Walks the pairs of `jv` (a user object) in order and sets what each known key carries;
    // "photo" only when `load_photo`. Never clears: absent keys keep their fields, custom fields
    // and cards are appended to what the lists hold. A card's flags are true only for the exact
    // text "true". Raises Exception for a value that does not convert (what was set before
    // stays; a failing card is not appended) or a member of an unexpected kind.
    void Load(const TJSONValue& jv, bool load_photo);

private:
    void AssignName(std::string_view value);  // SetName's rule
    void LoadCustomFields(const TJSONValue& fields);
    void LoadCards(const TJSONValue& cards);

    std::string FUserId;
    std::string FName;
    std::string FDisabled = "false";
    std::int32_t FCardCount = 0;
    std::int32_t FFaceCount = 0;
    std::int32_t FVisualFaceCount = 0;
    std::int32_t FFingerprintTemplateCount = 0;
    std::int32_t FLastModified = 0;
    std::string FEmail;
    std::string FPhoneNumber;
    std::string FPasswordExist;
    std::string FPhotoExist;
    std::string FPhoto;
    std::string FPinExist;
    std::string FStatus;
    TDateTime FStartDatetime;
    TDateTime FExpiryDatetime;
    bool FExpired = false;
    std::string FUserTitle;

    // The text fields, whose buffers a freed user leaves to the next one made (TUser.cpp).
    static constexpr std::string TUser::*kTextFields[] = {
        &TUser::FUserId,       &TUser::FName,       &TUser::FDisabled, &TUser::FEmail,
        &TUser::FPhoneNumber,  &TUser::FPasswordExist, &TUser::FPhotoExist, &TUser::FPhoto,
        &TUser::FPinExist,     &TUser::FStatus,     &TUser::FUserTitle};
};
