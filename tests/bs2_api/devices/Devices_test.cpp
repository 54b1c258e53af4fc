// Device calls and the device record, against the stand-in server.

#include <gtest/gtest.h>

#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using DeviceCalls = LoggedInClient;

// One row shared by many tests. Numbers come as quoted text, and the three keys give "enabled" as
// a text, a number and a capitalized text, with members in varying order and an extra "key", so
// loading it covers several spellings at once.
const char* const kDevice = R"({"id": "541", "name": "Main entrance", "status": "1",)"
                            R"( "device_group_id": {"id": "1", "name": "All Devices", "x": 0},)"
                            R"( "device_type_id": {"id": "10", "name": "BioStation 2"},)"
                            R"( "tna": {"mode": "1", "fixed_code": "2", "required": true,)"
                            R"( "tna_keys": [{"enabled": "true", "label": "In"}, {"label": "Out", "enabled": 0},)"
                            R"( {"enabled": "FALSE", "label": "", "key": "99"}]}})";

TEST_F(DeviceCalls, ResourceOfTheListAndOfOneDevice) {
    server.SetDefaultReply(OkReply(""));
    // Each pair is an id and the path it must give. An empty id asks for the list, any other for
    // that device's configuration. The id is escaped into a single path segment, dots included, so
    // "../users" cannot lead to another resource.
    const std::pair<const char*, const char*> cases[] = {
        {"", "/api/devices"},
        {"12", "/api/devices/12/config"},
        {"../users", "/api/devices/%2E%2E%2Fusers/config"},
        {"5?x=1#", "/api/devices/5%3Fx%3D1%23/config"},
    };
    for (const auto& [id, target] : cases) {
        // Drops the request of the pass before, so that the checks see only the one sent here.
        server.ClearRequests();
        api.getDevices(response, id);
        const TRecordedRequest sent = OnlyRequest();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, target);
        EXPECT_EQ(sent.body, "");
        EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    }
}

TEST_F(DeviceCalls, ListLoadsEveryRowWhenTheTotalIsAboveZero) {
    server.Reply("GET", "/api/devices", OkReply(std::string(R"("DeviceCollection": {"total": "2", "rows": [)") + kDevice +
                                                R"(, {"id": "542", "name": "Back"}]})"));
    TDevices devices;
    const TJSONObject& reply = api.getDevicesList(response, devices);
    EXPECT_TRUE(response.ok);
    EXPECT_NE(reply.Find("DeviceCollection"), nullptr);
    ASSERT_EQ(devices.device.size(), 2u);
    const TDevice& d = *devices.device[0];
    EXPECT_EQ(d.Id(), "541");
    EXPECT_EQ(d.Name(), "Main entrance");
    // Status and the fixed code are turned into integers, while ids and the mode stay text.
    EXPECT_EQ(d.Status(), 1);
    EXPECT_EQ(d.DeviceGroup.Id(), "1");
    EXPECT_EQ(d.DeviceGroup.Name(), "All Devices");
    EXPECT_EQ(d.DeviceType.Id(), "10");
    EXPECT_EQ(d.DeviceType.Name(), "BioStation 2");
    EXPECT_EQ(d.TnaMode(), "1");
    EXPECT_EQ(d.TnaFixedCode(), 2);
    EXPECT_TRUE(d.TnaRequired());
    // Numbered by position, whatever the keys hold.
    ASSERT_EQ(d.tnaKeys.size(), 3u);
    // The third key carries "key": "99" in the reply but still has to get number 3, and its
    // "FALSE" must read as false.
    const std::tuple<std::int32_t, bool, const char*> keys[] = {{1, true, "In"}, {2, false, "Out"}, {3, false, ""}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.tnaKeys[i]->Key(), std::get<0>(keys[i]));
        EXPECT_EQ(d.tnaKeys[i]->Enabled(), std::get<1>(keys[i]));
        EXPECT_EQ(d.tnaKeys[i]->Name(), std::get<2>(keys[i]));
    }
    // Without "tna".
    const TDevice& back = *devices.device[1];
    // The second row has only an id and a name, so the fields of "tna" keep their defaults and
    // nothing fails.
    EXPECT_EQ(back.TnaMode(), "");
    EXPECT_EQ(back.TnaFixedCode(), 0);
    EXPECT_FALSE(back.TnaRequired());
    EXPECT_TRUE(back.tnaKeys.empty());
}

TEST_F(DeviceCalls, ListWithoutDevicesToRead) {
    struct Case {
        const char* name;
        std::string members;
    };
    // The total decides first: at 0 or below, the rows are not read even when they hold a device.
    // Rows that are no array and a missing collection also give an empty list, and none of these
    // cases is an error.
    const Case cases[] = {
        {"total 0 although rows are there", std::string(R"("DeviceCollection": {"total": 0, "rows": [)") + kDevice + "]}"},
        {"total below 0", std::string(R"("DeviceCollection": {"total": "-1", "rows": [)") + kDevice + "]}"},
        {"rows no array", R"("DeviceCollection": {"total": 1, "rows": {"id": "1"}})"},
        {"no DeviceCollection", R"("Other": {"total": 1, "rows": [{"id": "1"}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/devices", OkReply(c.members));
        TDevices devices;
        const TJSONObject& reply = api.getDevicesList(response, devices);
        EXPECT_TRUE(devices.device.empty());
        EXPECT_TRUE(response.ok);
        EXPECT_NE(reply.Find("Response"), nullptr);  // the reply itself
    }
}

TEST_F(DeviceCalls, ListOnARefusalGivesANewEmptyObject) {
    // The HTTP status is 200, and the refusal lies only in the "Response" code "5". The reply
    // still carries a device, which must not be loaded.
    server.Reply("GET", "/api/devices",
                 {200, {}, std::string(R"({"DeviceCollection": {"total": 1, "rows": [)") + kDevice +
                               R"(]}, "Response": {"code": "5", "message": "No"}})", {}});
    TDevices devices;
    const TJSONObject& result = api.getDevicesList(response, devices);
    EXPECT_TRUE(result.IsObject());
    EXPECT_EQ(result.Count(), 0u);
    // The caller must not get the parsed reply, which still holds the refused rows, so the two
    // addresses have to differ.
    EXPECT_NE(&result, &api.RESTResponse().JSONObject());
    EXPECT_TRUE(devices.device.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "5");
}

TEST_F(DeviceCalls, ListFailures) {
    struct Case {
        const char* name;
        std::string members;
        const char* message;
        // How many devices the list holds after the failure. The total is read before any row, so
        // an error there leaves 0, while an error inside a row leaves the device already added.
        std::size_t appended;
    };
    const Case cases[] = {
        {"no total", R"("DeviceCollection": {"rows": []})", "The reply's 'DeviceCollection' holds no 'total'", 0},
        {"total no integer", R"("DeviceCollection": {"total": "many", "rows": []})", "'many' is not a valid integer value",
         0},
        {"tna without mode", R"("DeviceCollection": {"total": 1, "rows": [{"id": "7", "tna": {"fixed_code": 1, "required": true}}]})",
         "'tna' in the reply holds no 'mode'", 1},
        {"key without label", R"("DeviceCollection": {"total": 1, "rows": [{"id": "7", "tna": {"mode": "1", "fixed_code": 1,)"
                              R"( "required": "true", "tna_keys": [{"enabled": true}]}}]})",
         "'tna.tna_keys[]' in the reply holds no 'label'", 1},
        {"status no integer", R"("DeviceCollection": {"total": 1, "rows": [{"id": "7", "status": "on"}]})",
         "'on' is not a valid integer value", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/devices", OkReply(c.members));
        TDevices devices;
        EXPECT_EQ(MessageOf([&] { api.getDevicesList(response, devices); }), c.message);
        // ASSERT, because the next step reads the first entry and needs it to exist.
        ASSERT_EQ(devices.device.size(), c.appended);
        if (c.appended) {
            // The id was read before the member that failed, so it is already in place.
            EXPECT_EQ(devices.device[0]->Id(), "7");  // partly filled, still listed
        }
    }
}

TEST(DeviceRecord, RequiredIsTrueOnlyForTheExactText) {
    // The first member is pasted into the JSON as it stands, so true is a JSON boolean and
    // "\"true\"" a text. Both count, but another spelling or the number 1 does not.
    const std::pair<const char*, bool> cases[] = {
        {"true", true}, {"\"true\"", true}, {"\"True\"", false}, {"\"TRUE\"", false}, {"1", false}, {"false", false},
    };
    for (const auto& [required, expected] : cases) {
        SCOPED_TRACE(required);
        const TJSONDocument doc = TJSONDocument::Parse(
            std::string(R"({"tna": {"mode": "0", "fixed_code": "0", "required": )") + required + "}}");
        TDevice device;
        device.Load(doc.Root());
        EXPECT_EQ(device.TnaRequired(), expected);
    }
}

TEST(DeviceRecord, ReferencesThatAreNoObjectsAreSkipped) {
    // The group is a text, the type and "tna" are null, and the keys sit outside "tna", where they
    // are not looked for. The name comes after these members and must still be read.
    const TJSONDocument doc = TJSONDocument::Parse(
        R"({"device_group_id": "1", "device_type_id": null, "tna": null, "name": "N", "tna_keys": [{}]})");
    TDevice device;
    device.Load(doc.Root());
    EXPECT_EQ(device.Name(), "N");
    EXPECT_EQ(device.DeviceGroup.Id(), "");
    EXPECT_EQ(device.DeviceType.Id(), "");
    EXPECT_TRUE(device.tnaKeys.empty());
}

TEST_F(DeviceCalls, OneDeviceLoadsItsDeviceMember) {
    server.Reply("GET", "/api/devices/541/config", OkReply(std::string(R"("Device": )") + kDevice));
    TDevice device;
    const TJSONObject& reply = api.getDevice(response, device, "541");
    EXPECT_TRUE(response.ok);
    EXPECT_NE(reply.Find("Device"), nullptr);
    EXPECT_EQ(device.Name(), "Main entrance");
    EXPECT_EQ(device.tnaKeys.size(), 3u);
}

TEST_F(DeviceCalls, OneDeviceOnARefusalOrWithoutADevice) {
    server.Reply("GET", "/api/devices/541/config",
                 {200, {}, std::string(R"({"Device": )") + kDevice + R"(, "Response": {"code": "9"}})", {}});
    TDevice device;
    const TJSONObject& refused = api.getDevice(response, device, "541");
    // The reply held a full device, but a refusal gives an empty object and leaves the caller's
    // record untouched.
    EXPECT_EQ(refused.Count(), 0u);
    EXPECT_NE(&refused, &api.RESTResponse().JSONObject());
    EXPECT_EQ(device.Id(), "");
    EXPECT_EQ(response.code, "9");

    // An empty id reads the list, which holds no "Device".
    server.Reply("GET", "/api/devices", OkReply(std::string(R"("DeviceCollection": {"total": 1, "rows": [)") + kDevice + "]}"));
    // The same record is passed again. The list holds a row with id "541", but without a "Device"
    // member nothing is loaded, and the call still counts as successful.
    const TJSONObject& list = api.getDevice(response, device, "");
    EXPECT_TRUE(response.ok);
    EXPECT_NE(list.Find("DeviceCollection"), nullptr);
    EXPECT_EQ(device.Id(), "");
}

TEST_F(DeviceCalls, PutSendsTheCallersBodyAsItStands) {
    server.SetDefaultReply(OkReply(""));
    // The text after the object makes this invalid JSON, so it can arrive unchanged only if it is
    // never parsed or rewritten.
    const std::string body = R"({"Device": {"name": "Renamed"}} not even JSON)";
    api.putDevice(response, "541", body);
    api.putDevice(response, "5/4 1", "");
    const auto sent = server.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "PUT");
    // Unlike the read of one device, the write goes to the device itself, without "/config".
    EXPECT_EQ(sent[0].target, "/api/devices/541");
    EXPECT_EQ(sent[0].body, body);
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].Header("bs-session-id"), "S1");
    // The slash and the space are escaped, so "5/4 1" stays one path segment.
    EXPECT_EQ(sent[1].target, "/api/devices/5%2F4%201");
    // An empty body is still sent with an explicit length of 0.
    EXPECT_EQ(sent[1].Header("Content-Length"), "0");
}

}  // namespace
