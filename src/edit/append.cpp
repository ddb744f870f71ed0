#include "edit/append.h"

namespace tikvor {

Outcome appendDemo(OpenDemo&, const std::string&, const std::string&) { return proceed(); }

}  // namespace tikvor
