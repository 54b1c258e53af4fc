// layer_check ROOT: checks every include of the source tree at ROOT against the layer rules;
// prints one line per include that breaks them and exits 1, else exits 0.

#include "tests/layers/IncludeLayers.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: layer_check ROOT\n";
        return 2;
    }
    try {
        const auto violations = CheckIncludes(argv[1]);
        for (const auto& v : violations) std::cout << FormatViolation(v) << "\n";
        if (!violations.empty()) {
            std::cout << violations.size() << " include(s) break the layer rules\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "layer_check: " << e.what() << "\n";
        return 2;
    }
}
