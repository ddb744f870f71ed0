#include "text/text_form.h"

namespace tikvor {

ValueRange commandFieldRange(const DemoLayout& layout, int index) {
    if (index == 3) return BYTE_RANGE;
    if (index == 2 && turnSize(layout) == 2) return SIGNED_TURN_RANGE;
    return SIGNED_BYTE_RANGE;
}

}  // namespace tikvor
