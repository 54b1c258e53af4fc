#pragma once
// One event type of the BioStar 2 server (an event's kind: "Door opened", ...).

#include <cstdint>
#include <string>

#include "platform/json/Json.h"

class TEventType {
public:
    std::int32_t Code() const { return FCode; }
    void SetCode(std::int32_t value) { FCode = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    const std::string& Description() const { return FDescription; }
    void SetDescription(const std::string& value) { FDescription = value; }
    bool Alterable() const { return FAlterable; }
    void SetAlterable(bool value) { FAlterable = value; }
    bool EnableAlert() const { return FEnableAlert; }
    void SetEnableAlert(bool value) { FEnableAlert = value; }
    const std::string& MessageKey() const { return FMessageKey; }  // never filled by Load
    void SetMessageKey(const std::string& value) { FMessageKey = value; }

    // Walks the pairs of `JV` in order: "code" (integer), "name", "description", "alterable" and
    // "enable_alert" (Booleans); other keys are ignored and a later duplicate overwrites. Raises
    // Exception for a value that does not convert (what was set before stays).
    void Load(const TJSONValue& JV);

private:
    std::int32_t FCode = 0;
    std::string FName;
    std::string FDescription;
    bool FAlterable = false;
    bool FEnableAlert = false;
    std::string FMessageKey;
};
