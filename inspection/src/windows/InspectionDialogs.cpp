#include "patrolcore/InspectionDialogs.h"

namespace ptrl {

} // namespace ptrl
