// A user-list reply read into TUser records from memory, against simdjson's DOM parse of the same
// text (its parser reused, as simdjson is meant to run), alternating round by round, at 10,000 and
// 100,000 users. Goals: parse + TUser::Load at most 2x the simdjson parse at both sizes, and time
// growing linearly: at most 11x for 10x the users (the two sizes read alternately, round by
// round). The parse alone is shown beside its yardstick, and the yardstick's own growth for
// reference.
// Timed on our side is what a caller of getUsersList gets: the reply parsed where the HTTP client
// received it (its tree freed, as the client frees it at its next request) and every user in a
// TUser. The caller freeing its users afterwards is timed apart and shown on its own line.
//
// bs2_json_bench [rounds]   (default 15)

#include "bench/support/PairedRuns.h"
#include "bench/support/ReadUsers.h"
#include "bench/support/UserListReply.h"
#include "platform/json/Json.h"

#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    simdjson::dom::parser parser;
    const auto simdjsonParse = [&parser](const simdjson::padded_string& text) {
        return bench::TimeOnce([&] {
            simdjson::dom::element root;
            if (parser.parse(text).get(root) != simdjson::SUCCESS) throw std::runtime_error("simdjson refused the reply");
        });
    };

    struct Size {
        int users;
        std::string text;
        simdjson::padded_string padded;
        std::vector<double> freeing;  // the caller freeing its users after each read
    };
    Size sizes[2];
    for (int i = 0; i < 2; ++i) {
        sizes[i].users = i == 0 ? 10'000 : 100'000;
        sizes[i].text = bench::UserListReply(sizes[i].users);
        sizes[i].padded = simdjson::padded_string(sizes[i].text);
    }
    // What a caller of getUsersList gets, timed; its freeing of the users after, timed apart.
    const auto readUsers = [](Size& size) {
        auto read = std::make_unique<TUsers>();
        const double seconds = bench::TimeOnce([&] {
            if (bench::ReadUsers(size.text, *read) != static_cast<std::size_t>(size.users))
                throw std::runtime_error("wrong user count");
        });
        size.freeing.push_back(bench::TimeOnce([&] { read.reset(); }));
        return seconds;
    };

    for (Size& size : sizes) {
        const std::string label =
            std::to_string(size.users) + " users (" + std::to_string(size.text.size() / 1'000'000) + " MB)";
        readUsers(size);  // a first read, as every side's first run grows its buffers
        size.freeing.clear();
        const bench::PairedResult load =
            bench::RunPaired(rounds, [&] { return readUsers(size); }, [&] { return simdjsonParse(size.padded); });
        bench::ReportPaired(label + ": parse + TUser::Load vs simdjson DOM", load, 2.0, "ms", 1e3);
        std::printf("%-58s %10.3f ms (not in the ratio)\n", (label + ": the caller freeing the users after").c_str(),
                    bench::Median(size.freeing) * 1e3);

        const bench::PairedResult parse = bench::RunPaired(
            rounds, [&] { return bench::TimeOnce([&] { (void)TJSONDocument::ParseInPlace(size.text); }); },
            [&] { return simdjsonParse(size.padded); });
        bench::ReportPaired(label + ": parse alone vs simdjson DOM", parse, 2.0, "ms", 1e3);
    }
    // Growth: the two sizes alternate too, so a change in the machine's load weighs on both.
    const bench::PairedResult growth =
        bench::RunPaired(rounds, [&] { return readUsers(sizes[1]); }, [&] { return readUsers(sizes[0]); });
    bench::ReportPaired("growth of parse + TUser::Load, 10,000 -> 100,000 users", growth, 11.0, "ms", 1e3);
    // The yardstick's own growth over the same sizes, for reference: how much of the growth is the
    // machine's (a 10,000-user text and its tree fit in the caches, a 100,000-user one does not).
    const bench::PairedResult ownGrowth = bench::RunPaired(
        rounds, [&] { return simdjsonParse(sizes[1].padded); }, [&] { return simdjsonParse(sizes[0].padded); });
    bench::ReportReference("growth of simdjson's DOM parse, same sizes", ownGrowth, "ms", 1e3);
    return 0;
}
