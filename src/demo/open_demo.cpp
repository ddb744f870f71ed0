#include "demo/open_demo.h"

namespace tikvor {

void closeDemo(OpenDemo& demo) {
    if (demo.file != nullptr) std::fclose(demo.file);
    demo.file = nullptr;
}

}  // namespace tikvor
