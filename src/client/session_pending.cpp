// Placeholder bodies until the page readers and record decoders are in.
#include "client/client.h"

namespace quorvan::client {
namespace {
constexpr const char* kNotYet = "该功能暂不可用";
}

Result<std::vector<client::Topic>> Client::topicsPage(const Context&, const std::string&, std::int64_t) {
  return fail(kNotYet);
}

}  // namespace quorvan::client
