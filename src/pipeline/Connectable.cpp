#include "pipeline/Connectable.h"

namespace pipeline
{
    // Out of line so that the virtual table has one home.
    Connectable::~Connectable() = default;
}
