#include "standard_input.h"

namespace synlib {

// Standard input is read as bytes already.
void readStandardInputAsBytes() {}

}  // namespace synlib
