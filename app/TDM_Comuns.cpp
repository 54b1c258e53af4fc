/*
 * Resets the shared format record to its defaults, then sets its date and time parts, already
 * during construction.
 */
#include "app/TDM_Comuns.h"

TDM_Comuns* DM_Comuns = nullptr;

TDM_Comuns::TDM_Comuns() { DataModuleCreate(this); }

void TDM_Comuns::DataModuleCreate(void* /*Sender*/) {
    format_dt_hhnnss = TFormatSettings{};
    format_dt_hhnnss.DateSeparator = '-';
    format_dt_hhnnss.ShortDateFormat = "yyyy-mm-dd";
    format_dt_hhnnss.TimeSeparator = ':';
    format_dt_hhnnss.LongTimeFormat = "hh:nn:ss";
}
