// layer_check ROOT TABLE: checks every include of the source tree at ROOT against the layer table
// TABLE (layers.txt, written by the configuration); prints one line per include that breaks it
// and exits 1, else exits 0.

#include "tests/layers/IncludeLayers.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: layer_check ROOT TABLE\n";
        return 2;
    }
    try {
        const auto violations = CheckIncludes(argv[1], LoadLayerTable(argv[2]));
        for (const auto& v : violations) std::cout << FormatViolation(v) << "\n";
        if (!violations.empty()) {
            std::cout << violations.size() << " include(s) break the layer table\n";
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "layer_check: " << e.what() << "\n";
        return 2;
    }
}
