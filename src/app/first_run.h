#pragma once
// The first run's setup: with no configuration file and no cookie from anywhere, the client
// asks for the site's address and the cookie header before the list, so that the session never
// has to go on the command line (where every user of the machine sees it in ps).
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "term/input_decoder.h"
#include "term/terminal_seam.h"

namespace quorvan::app {

struct SiteSetup {
  std::string baseURL;
  std::string cookie;  // empty: a guest
  bool operator==(const SiteSetup&) const = default;
};

// An address the client can use: http:// or https:// (any case) with a host, no blanks or
// control characters. Its trailing "/" is dropped.
std::optional<std::string> siteAddress(std::string_view typed);
// The cookie as the browser shows its request header: blanks around it and a leading
// "Cookie:" dropped, control characters (line breaks among them) removed.
std::string cookieHeader(std::string_view typed);

// The two questions on a terminal already taken over (the alternate screen, raw mode): the
// address, filled in with defaultURL (Enter keeps it; Backspace and Ctrl+U edit it), then the
// cookie, typed or pasted and never shown (Enter alone: a guest). Ctrl+C, or the end of the
// input, gives up: an error, and nothing is saved.
Result<SiteSetup> askSiteSetup(const term::Terminal& t, term::InputDecoder& input, std::string_view defaultURL);

// The same on the process's own terminal, taken over for the questions and given back after
// them; nullopt when standard input or output is no terminal (nothing is asked).
Result<std::optional<SiteSetup>> askSiteSetupOnTerminal(std::string_view defaultURL);

}  // namespace quorvan::app
