/*
 * Encodes form fields as a multipart/form-data body and returns it with the content type that
 * names its boundary, ready for SendMessage to post.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "client/client.h"

namespace quorvan::client {

Result<MultipartBody> multipartForm(const std::map<std::string, std::string>& fields) {
  unsigned char random[30];
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on until all
  // 30 are there.
  for (std::size_t got = 0; got < sizeof random;) {
    ssize_t n = getrandom(random + got, sizeof random - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("getrandom: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (unsigned char b : random) {
    boundary += kHex[b >> 4];
    boundary += kHex[b & 15];
  }

  std::string body;
  bool first = true;
  for (const auto& [name, value] : fields) {
    std::string quoted;
    for (char c : name) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    // The line break before a delimiter belongs to the delimiter, not to the value before it; the
    // first delimiter needs none.
    body += first ? "--" : "\r\n--";
    body += boundary + "\r\nContent-Disposition: form-data; name=\"" + quoted + "\"\r\n\r\n" + value;
    first = false;
  }
  body += first ? "--" : "\r\n--";
  body += boundary + "--\r\n";
  return MultipartBody{std::move(body), "multipart/form-data; boundary=" + boundary};
}

}  // namespace quorvan::client
