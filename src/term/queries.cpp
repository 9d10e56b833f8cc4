// The questions of the start-up burst.
#include "term/queries.h"

#include "term/graphics.h"

namespace quorvan::term {

std::string kittyGraphicsQuery() {
  // One pixel of 24-bit RGB (three zero bytes), transmitted directly.
  return kittyCommand("i=" + std::to_string(kKittyQueryID) + ",s=1,v=1,a=q,t=d,f=24", std::string(3, '\0'));
}

std::string startupQueries() {
  std::string out;
  out.append(kQueryBackground).append(kQueryCellPixels).append(kQueryWindowPixels);
  out.append(kittyGraphicsQuery());
  out.append(kQueryDeviceAttributes);
  return out;
}

}  // namespace quorvan::term
