#include "content/driving/Driving.h"

namespace content::driving {

void BuildDeliveries() {}

}  // namespace content::driving
