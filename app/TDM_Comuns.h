#pragma once
// The shared data module: the program's common date and time format. Created before the main
// window and owned by the application object (global instance DM_Comuns).

#include <array>
#include <string>

// Date and time format settings, member for member as the original run time's record; members
// not set by the module keep their zero value.
struct TFormatSettings {
    std::string CurrencyString;
    unsigned char CurrencyFormat = 0;
    unsigned char CurrencyDecimals = 0;
    char DateSeparator = '\0';
    char TimeSeparator = '\0';
    char ListSeparator = '\0';
    std::string ShortDateFormat;
    std::string LongDateFormat;
    std::string TimeAMString;
    std::string TimePMString;
    std::string ShortTimeFormat;
    std::string LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;
    std::array<std::string, 7> LongDayNames;
    char ThousandSeparator = '\0';
    char DecimalSeparator = '\0';
    unsigned short TwoDigitYearCenturyWindow = 0;
    unsigned char NegCurrFormat = 0;
};

class TDM_Comuns {
public:
    TDM_Comuns();  // runs DataModuleCreate
    void DataModuleCreate(void* Sender);

    TFormatSettings format_dt_hhnnss;  // "yyyy-mm-dd" with "-", "hh:nn:ss" with ":"
};

extern TDM_Comuns* DM_Comuns;
