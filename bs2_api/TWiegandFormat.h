#pragma once
// One Wiegand card format of the BioStar 2 server (how a card reader's bits make a card number).

#include <cstdint>
#include <string>

#include "platform/json/Json.h"

class TWiegandFormat {
public:
    const std::string& Id() const { return FId; }
    void SetId(const std::string& value) { FId = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    const std::string& Description() const { return FDescription; }
    void SetDescription(const std::string& value) { FDescription = value; }
    std::int32_t Length() const { return FLength; }  // in bits
    void SetLength(std::int32_t value) { FLength = value; }

    // Sets each of "id", "name", "description" and "length" (integer) that `JV` holds; absent
    // keys leave their fields as they were. Raises Exception for a "length" that is no integer.
    void Load(const TJSONValue& JV);

private:
    std::string FId;
    std::string FName;
    std::string FDescription;
    std::int32_t FLength = 0;
};
