#include "bs2_api/TUser.h"

#include <iterator>
#include <new>
#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "platform/base/Text.h"

namespace {

// The members of a user object that Load reads.
enum class TUserKey : std::uint8_t {
    Other,
    UserId,
    Name,
    Disabled,
    CardCount,
    FaceCount,
    VisualFaceCount,
    FingerprintTemplateCount,
    LastModified,
    Email,
    Phone,
    PasswordExists,
    PhotoExists,
    Photo,
    PinExists,
    Status,
    StartDatetime,
    ExpiryDatetime,
    Expired,
    UserTitle,
    UserGroupId,
    UserCustomFields,
    Cards,
};

// Exact, case-sensitive match; the length picks the few candidates, so a key costs one or two
// compares of a known size.
TUserKey UserKeyOf(std::string_view key) {
    switch (key.size()) {
        case 4:
            if (key == "name") return TUserKey::Name;
            break;
        case 5:
            if (key == "email") return TUserKey::Email;
            if (key == "phone") return TUserKey::Phone;
            if (key == "photo") return TUserKey::Photo;
            if (key == "cards") return TUserKey::Cards;
            break;
        case 6:
            if (key == "status") return TUserKey::Status;
            break;
        case 7:
            if (key == "user_id") return TUserKey::UserId;
            if (key == "expired") return TUserKey::Expired;
            break;
        case 8:
            if (key == "disabled") return TUserKey::Disabled;
            break;
        case 10:
            if (key == "card_count") return TUserKey::CardCount;
            if (key == "face_count") return TUserKey::FaceCount;
            if (key == "user_title") return TUserKey::UserTitle;
            if (key == "pin_exists") return TUserKey::PinExists;
            break;
        case 12:
            if (key == "photo_exists") return TUserKey::PhotoExists;
            break;
        case 13:
            if (key == "last_modified") return TUserKey::LastModified;
            if (key == "user_group_id") return TUserKey::UserGroupId;
            break;
        case 14:
            if (key == "start_datetime") return TUserKey::StartDatetime;
            break;
        case 15:
            if (key == "password_exists") return TUserKey::PasswordExists;
            if (key == "expiry_datetime") return TUserKey::ExpiryDatetime;
            break;
        case 17:
            if (key == "visual_face_count") return TUserKey::VisualFaceCount;
            break;
        case 18:
            if (key == "user_custom_fields") return TUserKey::UserCustomFields;
            break;
        case 26:
            if (key == "fingerprint_template_count") return TUserKey::FingerprintTemplateCount;
            break;
        default:
            break;
    }
    return TUserKey::Other;
}

// The buffers of freed users, emptied and kept per thread for the next ones made: the text fields'
// and both lists'. A buffer above kMaxKeptText bytes (a photo) or kMaxKeptEntries entries is
// released instead, and a thread keeps at most kMaxKept users' buffers, side by side in one array
// (a list is freed and read in order, so they are used in order too).
struct TUserBuffers {
    static constexpr std::size_t kTexts = 11;  // TUser::kTextFields
    std::string texts[kTexts];
    std::vector<std::unique_ptr<TIdName>> customFields;
    std::vector<std::unique_ptr<TCard>> cards;
};

// What a std::string holds without a buffer of its own.
const std::size_t kLocalCapacity = std::string().capacity();

class TKeptUserBuffers {
public:
    static constexpr std::size_t kMaxKeptText = 256;
    static constexpr std::size_t kMaxKeptEntries = 16;
    static constexpr std::size_t kMaxKept = 1u << 17;

    // The buffers a freed user left last, to take from (emptied by the taker), or nullptr.
    static TUserBuffers* Take() { return kept.count ? &kept.slots[--kept.count] : nullptr; }
    // A slot for a freed user's buffers, to fill and then Keep, or nullptr when the thread keeps
    // no more. A slot holds no buffer of its own.
    static TUserBuffers* Slot() {
        if (kept.closed) return nullptr;
        if (kept.count == kept.capacity && !Grow()) return nullptr;
        closer.Arm();
        return &kept.slots[kept.count];
    }
    static void Keep() { ++kept.count; }

private:
    static bool Grow() {
        if (kept.capacity >= kMaxKept) return false;
        const std::size_t capacity = kept.capacity ? kept.capacity * 2 : 1024;
        TUserBuffers* slots = new (std::nothrow) TUserBuffers[capacity];
        if (!slots) return false;
        for (std::size_t i = 0; i < kept.count; ++i) slots[i] = std::move(kept.slots[i]);
        delete[] kept.slots;
        kept.slots = slots;
        kept.capacity = capacity;
        return true;
    }
    // Trivially destructible, so valid until the thread's very end.
    struct Kept {
        TUserBuffers* slots = nullptr;
        std::size_t count = 0;
        std::size_t capacity = 0;
        bool closed = false;  // the thread is ending: keep nothing more
    };
    struct Closer {
        ~Closer() {
            delete[] kept.slots;
            kept = Kept{nullptr, 0, 0, true};
        }
        void Arm() {}
    };
    static thread_local Kept kept;
    static thread_local Closer closer;
};

thread_local TKeptUserBuffers::Kept TKeptUserBuffers::kept;
thread_local TKeptUserBuffers::Closer TKeptUserBuffers::closer;

}  // namespace

TUser::TUser() {
    static_assert(std::size(kTextFields) == TUserBuffers::kTexts);
    if (TUserBuffers* buffers = TKeptUserBuffers::Take()) {
        std::size_t k = 0;
        for (std::string TUser::*text : kTextFields) {
            std::string& kept = buffers->texts[k++];
            if (kept.capacity() > kLocalCapacity) (this->*text).swap(kept);
        }
        CampsAfegits.swap(buffers->customFields);
        Cards.swap(buffers->cards);
        FDisabled.assign("false");
    }
}

TUser::~TUser() {
    TUserBuffers* slot = TKeptUserBuffers::Slot();
    if (!slot) return;
    // Only buffers of their own are worth keeping; the slot's texts hold none (see TUser()).
    const auto keep = [](std::string& text, std::string& into) {
        if (text.capacity() <= kLocalCapacity || text.capacity() > TKeptUserBuffers::kMaxKeptText) return;
        text.clear();
        into.swap(text);
    };
    std::size_t k = 0;
    for (std::string TUser::*text : kTextFields) keep(this->*text, slot->texts[k++]);
    CampsAfegits.clear();
    Cards.clear();
    if (CampsAfegits.capacity() <= TKeptUserBuffers::kMaxKeptEntries) slot->customFields.swap(CampsAfegits);
    if (Cards.capacity() <= TKeptUserBuffers::kMaxKeptEntries) slot->cards.swap(Cards);
    TKeptUserBuffers::Keep();
}

void TUser::SetName(const std::string& value) { AssignName(value); }

void TUser::AssignName(std::string_view value) { FName.assign(value.substr(0, LeftUtf16Bytes(value, kNameLength))); }

void TUser::Load(const TJSONValue& jv, bool load_photo) {
    for (const TJSONPair& pair : PairsOf(jv, "user")) {
        const TJSONValue& value = pair.Value();
        switch (UserKeyOf(pair.Key())) {
            case TUserKey::UserId: FUserId.assign(value.Text()); break;
            case TUserKey::Name: AssignName(value.Text()); break;
            case TUserKey::Disabled: FDisabled.assign(value.Text()); break;
            case TUserKey::CardCount: FCardCount = value.AsInteger(); break;
            case TUserKey::FaceCount: FFaceCount = value.AsInteger(); break;
            case TUserKey::VisualFaceCount: FVisualFaceCount = value.AsInteger(); break;
            case TUserKey::FingerprintTemplateCount: FFingerprintTemplateCount = value.AsInteger(); break;
            case TUserKey::LastModified: FLastModified = value.AsInteger(); break;
            case TUserKey::Email: FEmail.assign(value.Text()); break;
            case TUserKey::Phone: FPhoneNumber.assign(value.Text()); break;
            case TUserKey::PasswordExists: FPasswordExist.assign(value.Text()); break;
            case TUserKey::PhotoExists: FPhotoExist.assign(value.Text()); break;
            case TUserKey::Photo:
                if (load_photo) FPhoto.assign(value.Text());
                break;
            case TUserKey::PinExists: FPinExist.assign(value.Text()); break;
            case TUserKey::Status: FStatus.assign(value.Text()); break;
            case TUserKey::StartDatetime: FStartDatetime = value.AsISO8601(); break;
            case TUserKey::ExpiryDatetime: FExpiryDatetime = value.AsISO8601(); break;
            case TUserKey::Expired: FExpired = value.AsBoolean(); break;
            case TUserKey::UserTitle: FUserTitle.assign(value.Text()); break;
            case TUserKey::UserGroupId:
                for (const TJSONPair& group : PairsOf(value, "user_group_id")) {
                    if (group.Key() == "id") UserGroup.SetId(std::string(group.Value().Text()));
                    else if (group.Key() == "name") UserGroup.SetName(std::string(group.Value().Text()));
                }
                break;
            case TUserKey::UserCustomFields: LoadCustomFields(value); break;
            case TUserKey::Cards: LoadCards(value); break;
            case TUserKey::Other: break;
        }
    }
}

void TUser::LoadCustomFields(const TJSONValue& fields) {
    const std::span<const TJSONValue> elements = ElementsOf(fields, "user_custom_fields");
    CampsAfegits.reserve(CampsAfegits.size() + elements.size());
    for (const TJSONValue& element : elements) {
        std::string_view fieldId;
        std::string_view fieldName;
        std::string_view item;
        for (const TJSONPair& pair : PairsOf(element, "user_custom_fields[]")) {
            if (pair.Key() == "item") {
                item = pair.Value().Text();
            } else if (pair.Key() == "custom_field") {
                for (const TJSONPair& field : PairsOf(pair.Value(), "custom_field")) {
                    if (field.Key() == "id") fieldId = field.Value().Text();
                    else if (field.Key() == "name") fieldName = field.Value().Text();
                }
            }
        }
        if (fieldName.empty()) continue;
        auto entry = std::make_unique<TIdName>();
        entry->SetIdId(std::string(fieldId));
        entry->SetId(std::string(fieldName));
        entry->SetName(std::string(item));
        CampsAfegits.push_back(std::move(entry));
    }
}

void TUser::LoadCards(const TJSONValue& cards) {
    const std::span<const TJSONValue> elements = ElementsOf(cards, "cards");
    Cards.reserve(Cards.size() + elements.size());
    for (const TJSONValue& element : elements) {
        if (!element.IsObject()) continue;  // no "id"
        // The first member of each name counts, as a look-up by name finds it.
        const TJSONValue* id = nullptr;
        const TJSONValue* cardId = nullptr;
        const TJSONValue* displayCardId = nullptr;
        const TJSONValue* status = nullptr;
        const TJSONValue* isBlocked = nullptr;
        const TJSONValue* isAssigned = nullptr;
        const TJSONValue* mobileCard = nullptr;
        for (const TJSONPair& pair : element.Pairs()) {
            const std::string_view key = pair.Key();
            const TJSONValue** slot = nullptr;
            switch (key.size()) {
                case 2: if (key == "id") slot = &id; break;
                case 6: if (key == "status") slot = &status; break;
                case 7: if (key == "card_id") slot = &cardId; break;
                case 10: if (key == "is_blocked") slot = &isBlocked; break;
                case 11:
                    if (key == "is_assigned") slot = &isAssigned;
                    else if (key == "mobile_card") slot = &mobileCard;
                    break;
                case 15: if (key == "display_card_id") slot = &displayCardId; break;
                default: break;
            }
            if (slot && !*slot) *slot = &pair.Value();
        }
        if (!id) continue;
        // A user's card flags are true only for the exact text "true", unlike the card lookup.
        const auto flag = [](const TJSONValue& value) { return value.Text() == "true"; };
        auto card = std::make_unique<TCard>();
        card->SetId(std::string(id->Text()));
        if (cardId) card->SetCardId(std::string(cardId->Text()));
        if (displayCardId) card->SetDisplayCardId(std::string(displayCardId->Text()));
        if (status) card->SetStatus(status->AsInteger());
        if (isBlocked) card->SetIsBlocked(flag(*isBlocked));
        if (isAssigned) card->SetIsAssigned(flag(*isAssigned));
        if (mobileCard) card->SetMobileCard(flag(*mobileCard));
        Cards.push_back(std::move(card));
    }
}
