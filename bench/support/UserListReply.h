#pragma once
// A BioStar 2 user-list reply of `users` users, shaped like a real server's (every member a user
// row carries, a nested group, custom fields and a card), about 730 bytes per user. Held as the
// HTTP client holds a body it received: with THttpReply::kBodySpareRoom of spare capacity.

#include <string>

#include "platform/http/HttpClient.h"

namespace bench {

inline std::string UserListReply(int users) {
    std::string text = R"({"UserCollection": {"total": ")" + std::to_string(users) + R"(", "rows": [)";
    text.reserve(static_cast<std::size_t>(users) * 760 + 128);
    for (int i = 1; i <= users; ++i) {
        const std::string id = std::to_string(i);
        if (i > 1) text += ",";
        text += R"({"user_id":")" + id + R"(","name":"User number )" + id +
                R"(","gender":"0","photo_exists":"false","pin_exists":"false","password_exists":"false",)"
                R"("login_id":"login)" + id + R"(","last_modified":")" + id +
                R"(","start_datetime":"2001-01-01T00:00:00.00Z","expiry_datetime":"2030-12-31T23:59:00.00Z",)"
                R"("security_level":"0","email":"user)" + id +
                R"(@example.com","department":"Operations","user_title":"Technician","phone":"+34 600 000 )" + id +
                R"(","user_group_id": {"id":"1","name":"All Users"},"disabled":"false","expired":"false",)"
                R"("card_count":"1","face_count":"0","fingerprint_template_count":"2",)"
                R"("user_custom_fields":[{"item":"Blue","custom_field":{"id":"1","name":"Colour"}}],)"
                R"("cards":[{"id":")" + id + R"(","card_id":"10)" + id +
                R"(","display_card_id":"10)" + id + R"(","status":"1","is_blocked":"false"}]})";
    }
    text += R"(]},"Response": {"code":"0","message":"Success"}})";
    text.reserve(text.size() + THttpReply::kBodySpareRoom);
    return text;
}

}  // namespace bench
