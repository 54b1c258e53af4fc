// Door, device and Wiegand-format calls of the BioStar 2 client.

#include "bs2_api/ReplyShape.h"
#include "bs2_api/RequestText.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

// Builds resource paths and JSON bodies for doors, devices and Wiegand formats, sends them through
// the shared request helpers and copies reply rows into lists the caller owns. The list calls only
// append, so a list used twice keeps its earlier entries. Each returned reference points into the
// client's single reply holder or to an empty object, so rows must be walked before another
// request is made on the same client.
const TJSONObject& TDM_BS2API::DoorList(TResponse& response) {
    return Request(response, "v2/doors/search", TRESTRequestMethod::rmPOST,
                   "{\"limit\": 1000,\"search_text\": \"\",\"door_group_id\": \"1\",\"order_by\": \"name:false\"}");
}

const TJSONObject& TDM_BS2API::DoorList(TResponse& response, std::vector<std::unique_ptr<TIdName>>& doors) {
    try {
        const TJSONObject& reply = DoorList(response);
        // Walking the pairs, rather than looking the name up once, lets a repeated
        // "DoorCollection" member contribute its rows too.
        for (const TJSONPair& collection : reply.Pairs()) {
            if (collection.Key() != "DoorCollection") continue;
            for (const TJSONPair& pair : PairsOf(collection.Value(), "DoorCollection")) {
                if (pair.Key() != "rows") continue;
                // Leaves only this collection's pairs: a later "rows" in it is ignored, while a
                // further "DoorCollection" is still read.
                if (!pair.Value().IsArray()) break;
                for (const TJSONValue& row : pair.Value().Elements()) {
                    // Held locally until its fields are set, so a row that raises adds no
                    // half-filled door; doors from earlier rows stay in the list.
                    auto door = std::make_unique<TIdName>();
                    for (const TJSONPair& field : PairsOf(row, "DoorCollection.rows[]")) {
                        if (field.Key() == "id") door->SetId(field.Value().Value());
                        else if (field.Key() == "name") door->SetName(field.Value().Value());
                    }
                    doors.push_back(std::move(door));
                }
            }
        }
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::DoorOpen(TResponse& response, std::int32_t door_id) {
    // The id is an integer, so it needs no quotes or escaping: door 7 gives {"DoorCollection":
    // {"total": 1,"rows": [{"id":7}]}}.
    const std::string body = "{\"DoorCollection\": {\"total\": 1,\"rows\": [{\"id\":" + IntToStr(door_id) + "}]" +
                             "}" + "}";
    return Request(response, "doors/open", TRESTRequestMethod::rmPOST, body);
}

const TJSONObject& TDM_BS2API::getDevices(TResponse& response, const std::string& dev_id) {
    // Encoding keeps a "/" or "?" in the id from changing the path; "12" gives
    // "devices/12/config".
    const std::string resource = dev_id.empty() ? std::string("devices") : "devices/" + PercentEncode(dev_id) + "/config";
    return Request(response, resource, TRESTRequestMethod::rmGET);
}

const TJSONObject& TDM_BS2API::getDevicesList(TResponse& response, TDevices& devices) {
    try {
        const TJSONObject& reply = getDevices(response, std::string());
        if (!response.ok) return TJSONDocument::EmptyObject();
        if (!reply.Find("DeviceCollection")) return reply;
        const TJSONValue* total = reply.FindPath("DeviceCollection.total");
        if (!total) throw Exception("The reply's 'DeviceCollection' holds no 'total'");
        // The total only decides whether rows are read and is not compared with their number: a
        // total of 5 with two rows appends two devices.
        if (total->AsInteger() <= 0) return reply;
        const TJSONValue* rows = reply.FindPath("DeviceCollection.rows");
        if (rows && rows->IsArray()) {
            for (const TJSONValue& row : rows->Elements()) {
                devices.device.push_back(std::make_unique<TDevice>());
                devices.device.back()->Load(row);
            }
        }
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::getDevice(TResponse& response, TDevice& device, const std::string& dev_id) {
    try {
        const TJSONObject& reply = getDevices(response, dev_id);
        if (!response.ok) return TJSONDocument::EmptyObject();
        // Without "Device" the caller's object keeps its old contents although response.ok is
        // true.
        if (const TJSONValue* found = reply.Find("Device")) device.Load(*found);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::putDevice(TResponse& response, const std::string& t_device_id,
                                         const std::string& body) {
    return Request(response, "devices/" + PercentEncode(t_device_id), TRESTRequestMethod::rmPUT, body);
}

const TJSONObject& TDM_BS2API::getWiegandFormats(TResponse& response, TWiegandFormats& wiegandFormats) {
    try {
        // Uses ExecuteRequest because the status is read only after the walk; if a row raises,
        // `response` still holds what it held before the call.
        const TJSONObject& reply = ExecuteRequest("cards/wiegand_formats", TRESTRequestMethod::rmGET, std::nullopt);
        for (const TJSONPair& collection : reply.Pairs()) {
            if (collection.Key() != "WiegandFormatCollection") continue;
            for (const TJSONPair& pair : PairsOf(collection.Value(), "WiegandFormatCollection")) {
                // Unlike the door walk, a "rows" that is not an array is skipped and the
                // collection's later pairs are still examined.
                if (pair.Key() != "rows" || !pair.Value().IsArray()) continue;
                for (const TJSONValue& row : pair.Value().Elements()) {
                    wiegandFormats.wiegandFormat.push_back(std::make_unique<TWiegandFormat>());
                    wiegandFormats.wiegandFormat.back()->Load(row);
                }
            }
        }
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}
