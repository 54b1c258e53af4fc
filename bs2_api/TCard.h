#pragma once
// One card of the BioStar 2 server. Filled by the card lookup (getCard) and by a user's "cards"
// (TUser::Load), which convert the flags differently; see there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "bs2_api/RecordPool.h"

class TCard {
public:
    // Lists hold many of these: their memory is kept per thread for the next list (RecordPool.h).
    static void* operator new(std::size_t size) { return TRecordPool<TCard>::Allocate(size); }
    static void operator delete(void* pointer, std::size_t size) noexcept { TRecordPool<TCard>::Release(pointer, size); }

    const std::string& Id() const { return FId; }  // the server's id of the card
    void SetId(std::string value) { FId = std::move(value); }
    const std::string& CardId() const { return FCardId; }  // the card number
    void SetCardId(std::string value) { FCardId = std::move(value); }
    const std::string& DisplayCardId() const { return FDisplayCardId; }
    void SetDisplayCardId(std::string value) { FDisplayCardId = std::move(value); }
    std::int32_t Status() const { return FStatus; }
    void SetStatus(std::int32_t value) { FStatus = value; }
    bool IsBlocked() const { return FIsBlocked; }
    void SetIsBlocked(bool value) { FIsBlocked = value; }
    bool IsAssigned() const { return FIsAssigned; }
    void SetIsAssigned(bool value) { FIsAssigned = value; }
    bool MobileCard() const { return FMobileCard; }
    void SetMobileCard(bool value) { FMobileCard = value; }
    // Owner of the card; only the card lookup fills these.
    const std::string& UserId() const { return FUserId; }
    void SetUserId(std::string value) { FUserId = std::move(value); }
    const std::string& UserName() const { return FUserName; }
    void SetUserName(std::string value) { FUserName = std::move(value); }

private:
    friend class TUser;  // fills its records' texts in place (TUser::Load)
    std::string FId;
    std::string FCardId;
    std::string FDisplayCardId;
    std::int32_t FStatus = 0;
    bool FIsBlocked = false;
    bool FIsAssigned = false;
    bool FMobileCard = false;
    std::string FUserId;
    std::string FUserName;
};
