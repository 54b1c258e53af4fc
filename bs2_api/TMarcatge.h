#pragma once
// One event of the BioStar 2 server's log, with the rules that give its time at the device that
// produced it and the comparisons a poller uses to keep track of the newest event read.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bs2_api/TEventType.h"
#include "bs2_api/TIdName.h"
#include "platform/json/Json.h"

class TMarcatge {
public:
    std::int32_t Id() const { return FId; }
    void SetId(std::int32_t value) { FId = value; }
    std::int32_t Index() const { return FIndex; }  // never filled by Load
    void SetIndex(std::int32_t value) { FIndex = value; }
    // The server's texts as received (UTC, ISO 8601).
    const std::string& Datetime() const { return FDatetime; }
    void SetDatetime(std::string value) { FDatetime = std::move(value); }
    // Wall-clock time at the device (see GetDatetimeZone).
    const std::string& DatetimeZone() const { return FDatetimeZone; }
    void SetDatetimeZone(std::string value) { FDatetimeZone = std::move(value); }
    const std::string& ServerDatetime() const { return FServerDatetime; }
    void SetServerDatetime(std::string value) { FServerDatetime = std::move(value); }
    const std::string& TType() const { return FType; }  // never filled by Load
    void SetTType(std::string value) { FType = std::move(value); }
    const std::string& Level() const { return FLevel; }  // never filled by Load
    void SetLevel(std::string value) { FLevel = std::move(value); }
    std::int32_t TnaKey() const { return FTnaKey; }
    void SetTnaKey(std::int32_t value) { FTnaKey = value; }
    // The server's position of the event in its log: a decimal number of any length.
    const std::string& Hint() const { return FHint; }
    void SetHint(std::string value) { FHint = std::move(value); }

    TIdName Device;
    TIdName Door;           // never filled by Load
    TEventType EventType;   // never filled by Load
    TIdName User;
    TIdName UserGroup;

    // Fills the record from one event, in this order: "id" (integer), "server_datetime",
    // "datetime", DatetimeZone, "tna_key" (0 when absent or no integer), "hint", then the
    // "user_id" object (its own "user_id" and "name"), "user_group_id" and "device_id" ("id" and
    // "name"), each when present (a null counts as absent). "id", "server_datetime",
    // "datetime", "hint" and the inner id of each present object are required: raises
    // Exception for a missing one or a failed conversion, keeping what was set before.
    void Load(const TJSONValue& JV);

    // The event's time at its device: "datetime" (UTC) plus the device's zone offset, written
    // as yyyy-mm-ddThh:nn:ss.zzzZ although it is wall-clock time. Offset in minutes:
    // "timezone.hour" * 60 + "timezone.half" * 30, negated when "timezone.negative" is "1",
    // then + "is_dst" * 60. When any of that is missing or no integer, the offset lies beyond
    // +-14 h, the device name holds "[OLD]" (the server fixed the time already) or the sum
    // leaves the calendar, gives instead "datetime" in this computer's local zone with that
    // zone's offset in place of the "Z". Raises Exception only when that fallback fails too.
    static std::string GetDatetimeZone(const TJSONValue& JV);

    // Whether Hint is numerically greater than `t_hint`, both non-negative decimal numbers of
    // any length (a longer one is greater). Raises Exception when a compared part is not made
    // of digits or does not fit 64 bits.
    bool HintBigger(const std::string& t_hint) const;
    // The later of Datetime and `t_datetime`, one of the two texts unchanged: Datetime when
    // `t_datetime` is empty or either text is not ISO 8601, or when Datetime is strictly
    // later; `t_datetime` otherwise (also for the same instant).
    std::string DatetimeBigger(const std::string& t_datetime) const;

private:
    std::int32_t FId = 0;
    std::int32_t FIndex = 0;
    std::string FDatetime;
    std::string FDatetimeZone;
    std::string FServerDatetime;
    std::string FType;
    std::string FLevel;
    std::int32_t FTnaKey = 0;
    std::string FHint;
};

// The owning list that the event searches append to.
using TMarcatges = std::vector<std::unique_ptr<TMarcatge>>;
