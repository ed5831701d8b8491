#include "standard_input.h"

namespace synlibtool {

// Standard input is read as bytes already.
void readStandardInputAsBytes() {}

}  // namespace synlibtool
