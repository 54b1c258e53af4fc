#pragma once
// Id and name of a thing a BioStar 2 record refers to (a user's group, a custom field, ...).

#include <cstddef>
#include <string>
#include <utility>

#include "bs2_api/RecordPool.h"
#include "platform/json/Json.h"

class TIdName {
public:
    // Lists hold many of these: their memory is kept per thread for the next list (RecordPool.h).
    static void* operator new(std::size_t size) { return TRecordPool<TIdName>::Allocate(size); }
    static void operator delete(void* pointer, std::size_t size) noexcept { TRecordPool<TIdName>::Release(pointer, size); }

    // A second id; only a user's custom-field entries fill it (the custom field's own id).
    const std::string& IdId() const { return FIdId; }
    void SetIdId(std::string value) { FIdId = std::move(value); }
    const std::string& Id() const { return FId; }
    void SetId(std::string value) { FId = std::move(value); }
    const std::string& Name() const { return FName; }
    void SetName(std::string value) { FName = std::move(value); }

    // Id := text of "id", Name := text of "name", each only when present; IdId untouched.
    // A value that is not an object fills nothing.
    void Load(const TJSONValue& JV);

private:
    friend class TUser;  // fills its records' texts in place (TUser::Load)
    std::string FIdId;
    std::string FId;
    std::string FName;
};
