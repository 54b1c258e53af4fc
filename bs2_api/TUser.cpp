#include "bs2_api/TUser.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "platform/base/Text.h"
#include "platform/base/ThreadExit.h"

namespace {

// Replaces `to`'s text with `from`, which must not point into `to` (it points into a reply).
// Appending to the emptied text is the cheaper path when the buffer already holds it (no overlap
// to allow for, nothing after the text to move); one that must grow keeps assign's guarantee
// that a failure leaves the old text.
inline void AssignText(std::string& to, std::string_view from) {
    if (from.size() > to.capacity()) {
        to.assign(from);
        return;
    }
    to.clear();
    to.append(from.data(), from.size());
}

// The last date-time text read for one field on this thread, and its value. Users of a list mostly
// share their validity dates (the server's defaults), so a repeat costs one compare instead of a
// read. Only texts that read are kept: a failing one raises as before, every time.
class TDateMemo {
public:
    TDateTime Read(const TJSONValue& value) {
        const std::string_view text = value.Text();
        if (text.size() == FLength && FLength != kNone && std::memcmp(text.data(), FText, FLength) == 0) return FValue;
        const TDateTime read = value.AsISO8601();
        if (text.size() <= sizeof FText) {
            std::memcpy(FText, text.data(), text.size());
            FLength = text.size();
            FValue = read;
        }
        return read;
    }

private:
    char FText[40] = {};
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);  // no text has been read
    std::size_t FLength = kNone;
    TDateTime FValue;
};

thread_local TDateMemo startDates;
thread_local TDateMemo expiryDates;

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

// Exact, case-sensitive match. The length and one byte that tells the keys of that length apart
// pick the only candidate, so a key costs one compare of a known size.
TUserKey UserKeyOf(std::string_view key) {
    const auto is = [key](std::string_view name, TUserKey found) { return key == name ? found : TUserKey::Other; };
    switch (key.size()) {
        case 4: return is("name", TUserKey::Name);
        case 5:
            switch (key[3]) {
                case 'i': return is("email", TUserKey::Email);
                case 'n': return is("phone", TUserKey::Phone);
                case 't': return is("photo", TUserKey::Photo);
                case 'd': return is("cards", TUserKey::Cards);
                default: return TUserKey::Other;
            }
        case 6: return is("status", TUserKey::Status);
        case 7:
            switch (key[0]) {
                case 'u': return is("user_id", TUserKey::UserId);
                case 'e': return is("expired", TUserKey::Expired);
                default: return TUserKey::Other;
            }
        case 8: return is("disabled", TUserKey::Disabled);
        case 10:
            switch (key[0]) {
                case 'c': return is("card_count", TUserKey::CardCount);
                case 'f': return is("face_count", TUserKey::FaceCount);
                case 'u': return is("user_title", TUserKey::UserTitle);
                case 'p': return is("pin_exists", TUserKey::PinExists);
                default: return TUserKey::Other;
            }
        case 12: return is("photo_exists", TUserKey::PhotoExists);
        case 13:
            switch (key[0]) {
                case 'l': return is("last_modified", TUserKey::LastModified);
                case 'u': return is("user_group_id", TUserKey::UserGroupId);
                default: return TUserKey::Other;
            }
        case 14: return is("start_datetime", TUserKey::StartDatetime);
        case 15:
            switch (key[0]) {
                case 'p': return is("password_exists", TUserKey::PasswordExists);
                case 'e': return is("expiry_datetime", TUserKey::ExpiryDatetime);
                default: return TUserKey::Other;
            }
        case 17: return is("visual_face_count", TUserKey::VisualFaceCount);
        case 18: return is("user_custom_fields", TUserKey::UserCustomFields);
        case 26: return is("fingerprint_template_count", TUserKey::FingerprintTemplateCount);
        default: return TUserKey::Other;
    }
}

// What a std::string holds without a buffer of its own.
const std::size_t kLocalCapacity = std::string().capacity();

constexpr std::size_t kTextFieldCount = 11;  // TUser::kTextFields
using TCustomFieldList = decltype(TUser::CampsAfegits);
using TCardList = decltype(TUser::Cards);

// The buffers of freed users, emptied and kept per thread for the next users made there: their
// text fields' own buffers and both lists'. A text buffer above kMaxKeptText bytes (a photo) or a
// list above kMaxKeptEntries entries is released instead, and a thread keeps the buffers of at
// most kMaxKept users. Kept as queues, densely: a freed user pushes only the buffers it really
// owned, then one mark saying which fields they came from; the next user made takes the oldest
// mark and exactly those buffers. First freed, first taken: a list freed in order hands its
// buffers to the next list in the same order, so every list lies in memory as the first did and
// a user touches only the few bytes of its own buffers, in sequence.
class TKeptUserBuffers {
public:
    static constexpr std::size_t kMaxKeptText = 256;
    static constexpr std::size_t kMaxKeptEntries = 16;
    static constexpr std::size_t kMaxKept = 1u << 17;
    static constexpr std::size_t kTexts = kTextFieldCount;
    // The bits of a mark: one per text field (TUser::kTextFields' order), then the two lists.
    using Mark = std::uint16_t;
    static constexpr Mark kCustomFieldsBit = Mark{1} << kTexts;
    static constexpr Mark kCardsBit = Mark{1} << (kTexts + 1);
    static_assert(kTexts + 2 <= 16);

    // Whether a freed user's buffers can be kept now (the thread keeps fewer than kMaxKept users'
    // buffers). Push... may still refuse one when memory runs out.
    static bool Open() {
        const Kept* kept = Buffers::Get();
        return kept && kept->marks.Size() < kMaxKept;
    }
    // After an Open that said yes: each moves the buffer in when kept (leaving `value` empty) and
    // says whether it did.
    static bool PushText(std::string& value) { return Own().texts.Push(value); }
    static bool PushCustomFields(TCustomFieldList& value) { return Own().customFields.Push(value); }
    static bool PushCards(TCardList& value) { return Own().cards.Push(value); }
    // Ends a freed user's pushes; a user that kept nothing leaves no mark.
    static void EndUser(Mark mark) {
        if (mark && !Own().marks.Push(mark)) Discard(mark);
    }

    // The mark of the user freed first of those with buffers kept, or 0; the taker must pop
    // exactly the buffers it names, the texts from the first field on.
    static Mark TakeMark() {
        Mark mark = 0;
        Kept* kept = Buffers::Find();
        if (kept && kept->marks.Size()) kept->marks.Pop(mark);
        return mark;
    }
    static void PopText(std::string& into) { Own().texts.Pop(into); }
    static void PopCustomFields(TCustomFieldList& into) { Own().customFields.Pop(into); }
    static void PopCards(TCardList& into) { Own().cards.Pop(into); }

private:
    // A kept buffer is poisoned (RecordPool.h) while it waits: a text or list used after its user
    // was freed is still caught under AddressSanitizer.
    static void Hide(std::string& text) { PoisonKept(text.data(), text.capacity() + 1); }
    static void Show(std::string& text) { UnpoisonKept(text.data(), text.capacity() + 1); }
    template <class E>
    static void Hide(std::vector<E>& list) { PoisonKept(list.data(), list.capacity() * sizeof(E)); }
    template <class E>
    static void Show(std::vector<E>& list) { UnpoisonKept(list.data(), list.capacity() * sizeof(E)); }
    static void Hide(Mark) {}
    static void Show(Mark) {}

    // A growable queue, freed by its owner. Items [head, count) are queued, the oldest at head.
    template <class T>
    struct Queue {
        T* items;
        std::size_t head;
        std::size_t count;
        std::size_t capacity;

        std::size_t Size() const { return count - head; }
        bool Push(T& value) {
            if (count == capacity && !MakeRoom()) return false;
            items[count] = std::move(value);
            Hide(items[count++]);
            return true;
        }
        void Pop(T& into) {
            Show(items[head]);
            into = std::move(items[head++]);
            if (head == count) head = count = 0;
        }
        void Drop() {  // the newest
            Show(items[count - 1]);
            items[--count] = T();
        }
        // Moves the queue to the front when half of the array or more lies unused before it; grows
        // the array otherwise.
        bool MakeRoom() {
            if (head > 0 && head >= capacity / 2) {
                for (std::size_t i = head; i < count; ++i) items[i - head] = std::move(items[i]);
                count -= head;
                head = 0;
                return true;
            }
            const std::size_t grown = capacity ? capacity * 2 : 1024;
            T* moved = new (std::nothrow) T[grown];
            if (!moved) return false;
            for (std::size_t i = head; i < count; ++i) moved[i - head] = std::move(items[i]);
            delete[] items;
            items = moved;
            count -= head;
            head = 0;
            capacity = grown;
            return true;
        }
        void Free() {
            for (std::size_t i = head; i < count; ++i) Show(items[i]);
            delete[] items;
            *this = Queue{nullptr, 0, 0, 0};
        }
    };
    // The buffers a user pushed before its mark could not be kept go again.
    static void Discard(Mark mark) {
        Kept& kept = Own();
        if (mark & kCardsBit) kept.cards.Drop();
        if (mark & kCustomFieldsBit) kept.customFields.Drop();
        for (std::size_t i = 0; i < kTexts; ++i)
            if (mark & (Mark{1} << i)) kept.texts.Drop();
    }
    // A thread's kept buffers, freed when the thread ends.
    struct Kept {
        Queue<std::string> texts;
        Queue<TCustomFieldList> customFields;
        Queue<TCardList> cards;
        Queue<Mark> marks;
        ~Kept() {
            texts.Free();
            customFields.Free();
            cards.Free();
            marks.Free();
        }
    };
    using Buffers = TThreadState<Kept>;
    // The thread's buffers, which an Open that said yes or a mark taken proves are there.
    static Kept& Own() { return *Buffers::Find(); }
};

}  // namespace

TUser::TUser() {
    static_assert(std::size(kTextFields) == kTextFieldCount);
    const TKeptUserBuffers::Mark mark = TKeptUserBuffers::TakeMark();
    if (!mark) return;
    if (mark & TKeptUserBuffers::kCardsBit) TKeptUserBuffers::PopCards(Cards);
    if (mark & TKeptUserBuffers::kCustomFieldsBit) TKeptUserBuffers::PopCustomFields(CampsAfegits);
    for (std::size_t i = 0; i < TKeptUserBuffers::kTexts; ++i) {
        if (mark & (TKeptUserBuffers::Mark{1} << i)) TKeptUserBuffers::PopText(this->*kTextFields[i]);
    }
    if (FDisabled.empty()) FDisabled.assign("false");  // it took an emptied buffer
}

TUser::~TUser() {
    if (!TKeptUserBuffers::Open()) return;
    // Only buffers of their own are worth keeping.
    TKeptUserBuffers::Mark mark = 0;
    for (std::size_t i = 0; i < TKeptUserBuffers::kTexts; ++i) {
        std::string& text = this->*kTextFields[i];
        if (text.capacity() <= kLocalCapacity || text.capacity() > TKeptUserBuffers::kMaxKeptText) continue;
        text.clear();
        if (TKeptUserBuffers::PushText(text)) mark = static_cast<TKeptUserBuffers::Mark>(mark | (1u << i));
    }
    const auto keepList = [](auto& list) {
        if (list.capacity() == 0 || list.capacity() > TKeptUserBuffers::kMaxKeptEntries) return false;
        list.clear();
        return true;
    };
    if (keepList(CampsAfegits) && TKeptUserBuffers::PushCustomFields(CampsAfegits)) mark |= TKeptUserBuffers::kCustomFieldsBit;
    if (keepList(Cards) && TKeptUserBuffers::PushCards(Cards)) mark |= TKeptUserBuffers::kCardsBit;
    TKeptUserBuffers::EndUser(mark);
}

void TUser::SetName(const std::string& value) { AssignName(value); }

void TUser::AssignName(std::string_view value) { AssignText(FName, value.substr(0, LeftUtf16Bytes(value, kNameLength))); }

void TUser::Load(const TJSONValue& jv, bool load_photo) {
    for (const TJSONPair& pair : PairsOf(jv, "user")) {
        const TJSONValue& value = pair.Value();
        switch (UserKeyOf(pair.Key())) {
            case TUserKey::UserId: AssignText(FUserId, value.Text()); break;
            case TUserKey::Name: AssignName(value.Text()); break;
            case TUserKey::Disabled: AssignText(FDisabled, value.Text()); break;
            case TUserKey::CardCount: FCardCount = value.AsInteger(); break;
            case TUserKey::FaceCount: FFaceCount = value.AsInteger(); break;
            case TUserKey::VisualFaceCount: FVisualFaceCount = value.AsInteger(); break;
            case TUserKey::FingerprintTemplateCount: FFingerprintTemplateCount = value.AsInteger(); break;
            case TUserKey::LastModified: FLastModified = value.AsInteger(); break;
            case TUserKey::Email: AssignText(FEmail, value.Text()); break;
            case TUserKey::Phone: AssignText(FPhoneNumber, value.Text()); break;
            case TUserKey::PasswordExists: AssignText(FPasswordExist, value.Text()); break;
            case TUserKey::PhotoExists: AssignText(FPhotoExist, value.Text()); break;
            case TUserKey::Photo:
                if (load_photo) AssignText(FPhoto, value.Text());
                break;
            case TUserKey::PinExists: AssignText(FPinExist, value.Text()); break;
            case TUserKey::Status: AssignText(FStatus, value.Text()); break;
            case TUserKey::StartDatetime: FStartDatetime = startDates.Read(value); break;
            case TUserKey::ExpiryDatetime: FExpiryDatetime = expiryDates.Read(value); break;
            case TUserKey::Expired: FExpired = value.AsBoolean(); break;
            case TUserKey::UserTitle: AssignText(FUserTitle, value.Text()); break;
            case TUserKey::UserGroupId:
                for (const TJSONPair& group : PairsOf(value, "user_group_id")) {
                    if (group.Key() == "id") AssignText(UserGroup.FId, group.Value().Text());
                    else if (group.Key() == "name") AssignText(UserGroup.FName, group.Value().Text());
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
        // Default-initialized: its members initialize themselves, nothing to zero first.
        std::unique_ptr<TIdName> entry(new TIdName);
        AssignText(entry->FIdId, fieldId);
        AssignText(entry->FId, fieldName);
        AssignText(entry->FName, item);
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
        std::unique_ptr<TCard> card(new TCard);  // default-initialized, as a custom field's entry
        AssignText(card->FId, id->Text());
        if (cardId) AssignText(card->FCardId, cardId->Text());
        if (displayCardId) AssignText(card->FDisplayCardId, displayCardId->Text());
        if (status) card->SetStatus(status->AsInteger());
        if (isBlocked) card->SetIsBlocked(flag(*isBlocked));
        if (isAssigned) card->SetIsAssigned(flag(*isAssigned));
        if (mobileCard) card->SetMobileCard(flag(*mobileCard));
        Cards.push_back(std::move(card));
    }
}
