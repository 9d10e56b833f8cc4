/*
 * Names a refused option from libcurl's own option table, or by its number when the table does not
 * know it.
 */
#include "client/curl_calls.h"

#include <string>

namespace quorvan::client {

Error optionRefused(const CurlApi& api, CURLoption option, CURLcode rc) {
  const curl_easyoption* known = api.easyOptionByID(option);
  const std::string name = known ? std::string("CURLOPT_") + known->name : "选项 " + std::to_string(option);
  return Error{"libcurl 拒绝了 " + name + ": " + api.easyStrerror(rc)};
}

}  // namespace quorvan::client
