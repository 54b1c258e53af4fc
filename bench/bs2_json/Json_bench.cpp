// A user-list reply read into TUser records from memory, against simdjson's DOM parse of the same
// text (its parser reused, as simdjson is meant to run), alternating round by round, at 10,000 and
// 100,000 users. Goals: parse + TUser::Load at most 2x the simdjson parse at both sizes, and time
// growing linearly: at most 11x for 10x the users. The parse alone is shown beside its yardstick.
// Timed on our side is what a caller of getUsersList gets: the reply parsed (its tree freed, as
// the client frees it at its next request) and every user in a TUser. The caller freeing its
// users afterwards is timed apart and shown on its own line.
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

    double loadAt[2] = {0, 0};
    int index = 0;
    for (const int users : {10'000, 100'000}) {
        struct {
            std::string text;
            simdjson::padded_string padded;
        } size;
        size.text = bench::UserListReply(users);
        size.padded = simdjson::padded_string(size.text);
        const std::string label = std::to_string(users) + " users (" + std::to_string(size.text.size() / 1'000'000) + " MB)";

        std::vector<double> freeing;
        const auto readUsers = [&] {
            auto read = std::make_unique<TUsers>();
            const double seconds = bench::TimeOnce([&] {
                if (bench::ReadUsers(size.text, *read) != static_cast<std::size_t>(users))
                    throw std::runtime_error("wrong user count");
            });
            freeing.push_back(bench::TimeOnce([&] { read.reset(); }));
            return seconds;
        };
        readUsers();  // a first read, as every side's first run grows its buffers
        freeing.clear();
        const bench::PairedResult load = bench::RunPaired(rounds, readUsers, [&] { return simdjsonParse(size.padded); });
        bench::ReportPaired(label + ": parse + TUser::Load vs simdjson DOM", load, 2.0, "ms", 1e3);
        std::printf("%-58s %10.3f ms (not in the ratio)\n", (label + ": the caller freeing the users after").c_str(),
                    bench::Median(freeing) * 1e3);

        const bench::PairedResult parse = bench::RunPaired(
            rounds, [&] { return bench::TimeOnce([&] { (void)TJSONDocument::Parse(size.text); }); },
            [&] { return simdjsonParse(size.padded); });
        bench::ReportPaired(label + ": parse alone vs simdjson DOM", parse, 2.0, "ms", 1e3);
        loadAt[index++] = bench::Median(load.subject);
    }
    const double growth = loadAt[1] / loadAt[0];
    std::printf("%-58s %10.3f ms vs %10.3f ms  ratio %5.2fx  goal <= 11.00x  %s\n",
                "growth of parse + TUser::Load, 10,000 -> 100,000 users", loadAt[1] * 1e3, loadAt[0] * 1e3, growth,
                growth <= 11.0 ? "met" : "MISSED");
    return 0;
}
